#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>

#include "common/core/errorcode.h"
#include "common/core/routemode.h"

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// The application settings behind the settings pages: plain values kept by
// the settings repository, the start at sign-in, the language, the developer
// switches and the version text. Everything runs on the GUI thread.
class SettingsController : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    SettingsController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository,
                       QObject *parent = nullptr);

    // What "now" is for the logging watch; the local time unless replaced.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The file version of the executable when it has one, else the build's
    // version, date and an empty third part.
    QString getAppVersion() const { return m_appVersion; }

    QString getPrimaryDns() const;
    void setPrimaryDns(const QString &dns);
    QString getSecondaryDns() const;
    void setSecondaryDns(const QString &dns);
    // The product's DNS is not offered: always false, whatever is stored.
    bool isCorvelDnsEnabled() const { return false; }
    void toggleCorvelDns(bool enabled);

    bool isAutoConnectEnabled() const;
    void toggleAutoConnect(bool enabled);
    bool isAutoUpdateCheckEnabled() const;
    void toggleAutoUpdateCheckEnabled(bool enabled);
    bool isNewsNotificationsEnabled() const;
    void toggleNewsNotificationsEnabled(bool enabled);
    bool isScreenshotsEnabled() const;
    void toggleScreenshotsEnabled(bool enabled);
    bool isKillSwitchEnabled() const;
    void toggleKillSwitch(bool enabled);
    bool isStrictKillSwitchEnabled() const;
    void toggleStrictKillSwitch(bool enabled);

    // On exactly when the sign-in entry exists, whatever it holds.
    bool isAutoStartEnabled() const;
    // Switching it off also switches starting minimised off.
    void toggleAutoStart(bool enabled);
    // False whenever autostart is off.
    bool isStartMinimizedEnabled() const;
    void toggleStartMinimized(bool enabled);

    QString getInstallationUuid(bool createIfMissing);
    QLocale getAppLanguage() const;
    void changeAppLanguage(const QLocale &locale);

    bool isDevModeEnabled() const { return m_devMode; }
    // Stays on until the program ends.
    void enableDevMode() { m_devMode = true; }
    bool isDevGatewayEnv() const;
    void toggleDevGatewayEnv(bool enabled);
    QString getGatewayEndpoint() const;
    void setGatewayEndpoint(const QString &endpoint);
    void resetGatewayEndpoint();

    bool isHomeAdLabelVisible() const;
    void disableHomeAdLabel();

    bool isLoggingEnabled() const;
    // Opens or closes the client's log and switches the service's log; the
    // service calls give up after the IPC client's wait.
    void toggleLogging(bool enabled);
    void clearLogs();
    // Saved logging switches itself off 14 days after it was switched on,
    // and both logs are emptied then.
    void checkIfNeedDisableLogs();

    // The stored settings and servers, decrypted, with the platform, the
    // autostart entry and the effective kill-switch settings: it holds every
    // password and key of the user's servers.
    QByteArray backupAppConfig() const;
    // RestoreBackupInvalidError, with nothing changed, for data that is not
    // a backup this client can take.
    ErrorCode restoreAppConfigFromData(const QByteArray &data);
    // Everything but the installation id goes back to its default.
    void clearSettings();

signals:
    void siteSplitTunnelingRouteModeChanged(corvel::RouteMode mode);
    void siteSplitTunnelingToggled(bool enabled);
    void appSplitTunnelingRouteModeChanged(corvel::AppsRouteMode mode);
    void appSplitTunnelingToggled(bool enabled);
    void appSplitTunnelingClearAppsList();

private:
    static QString applicationVersion();
    void emitRestoredSplitTunneling(const QJsonObject &backup);

    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    const QString m_appVersion;
    QDateTime m_loggingDisableDate;
    bool m_devMode = false;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
};

} // namespace corvel
