#pragma once

#include "common/core/routemode.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class SecureQSettings;

namespace corvel {
// A host's stored address list as texts, without empty texts and repeats
// (the first of each kept). Every reader of a site list cleans it this way.
QStringList stringListFromVariant(const QVariant &stored);
} // namespace corvel

// Typed access to the client's application settings in the settings store,
// with a fixed default per key and change signals. All state lives in the
// store; a change signal follows only a change the store took. Safe to call from any thread; edits of a site list are atomic.
class SecureAppSettingsRepository : public QObject
{
    Q_OBJECT

public:
    explicit SecureAppSettingsRepository(SecureQSettings *settings, QObject *parent = nullptr);

    bool isAutoConnect() const;
    void setAutoConnect(bool enabled);
    bool isAutoUpdateCheckEnabled() const;
    void setAutoUpdateCheck(bool enabled);
    bool isStartMinimized() const;
    void setStartMinimized(bool enabled);
    bool isKillSwitchEnabled() const;
    void setKillSwitchEnabled(bool enabled);
    bool isStrictKillSwitchEnabled() const;
    void setStrictKillSwitchEnabled(bool enabled);

    bool useCorvelDns() const;
    void setUseCorvelDns(bool enabled);
    QString primaryDns() const;
    // Only IPv4 address texts are stored; anything else answers false.
    bool setPrimaryDns(const QString &address);
    QString secondaryDns() const;
    bool setSecondaryDns(const QString &address);
    QStringList getAllowedDnsServers() const;
    void setAllowedDnsServers(const QStringList &servers);

    corvel::RouteMode routeMode() const;
    void setRouteMode(corvel::RouteMode mode);
    bool isSitesSplitTunnelingEnabled() const;
    void setSitesSplitTunnelingEnabled(bool enabled);
    QVariantMap vpnSites(corvel::RouteMode mode) const;
    void setVpnSites(corvel::RouteMode mode, const QVariantMap &sites);
    bool addVpnSite(corvel::RouteMode mode, const QString &host, const QStringList &addresses);
    void addVpnSites(corvel::RouteMode mode, const QMap<QString, QStringList> &sites);
    void removeVpnSite(corvel::RouteMode mode, const QString &host);
    void removeAllVpnSites(corvel::RouteMode mode);

    corvel::AppsRouteMode appsRouteMode() const;
    void setAppsRouteMode(corvel::AppsRouteMode mode);
    bool isAppsSplitTunnelingEnabled() const;
    void setAppsSplitTunnelingEnabled(bool enabled);
    QList<corvel::InstalledAppInfo> vpnApps(corvel::AppsRouteMode mode) const;
    void setVpnApps(corvel::AppsRouteMode mode, const QList<corvel::InstalledAppInfo> &apps);

    QLocale getAppLanguage() const;
    void setAppLanguage(const QLocale &locale);
    bool isSaveLogs() const;
    void setSaveLogs(bool enabled);
    QDateTime getLogEnableDate() const;
    void setLogEnableDate(const QDateTime &date);
    bool isNewsNotificationsEnabled() const;
    void setNewsNotifications(bool enabled);
    bool isScreenshotsEnabled() const;
    void setScreenshotsEnabled(bool enabled);
    bool isHomeAdLabelVisible() const;
    void disableHomeAdLabel();

    QString getGatewayEndpoint(bool flag) const;
    void setGatewayEndpoint(const QString &endpoint);
    void resetGatewayEndpoint();
    void setDevGatewayEndpoint();
    bool isDevGatewayEnv(bool force) const;
    void toggleDevGatewayEnv(bool enabled);

    QString getInstallationUuid(bool createIfMissing);
    QStringList getReadNewsIds() const;
    void setReadNewsIds(const QStringList &ids);
    QByteArray xraySavedConfigs() const;
    void setXraySavedConfigs(const QByteArray &configs);

    QByteArray backupAppConfig() const;
    // Takes only this client's known settings, each in its stored type
    // (restorableSettings). False for anything that is not a backup, for a
    // backup larger than restorablebackup::maxBackupBytes or with nothing
    // known in it, and when the store did not take it (then also
    // saveFailed); nothing is written then.
    bool restoreAppConfig(const QByteArray &backup);
    void clearSettings();

signals:
    void appLanguageChanged(QLocale locale);
    void allowedDnsServersChanged(QStringList servers);
    void sitesChanged(corvel::RouteMode mode);
    void appsChanged(corvel::AppsRouteMode mode);
    void routeModeChanged(corvel::RouteMode mode);
    void appsRouteModeChanged(corvel::AppsRouteMode mode);
    void sitesSplitTunnelingEnabledChanged(bool enabled);
    void appsSplitTunnelingEnabledChanged(bool enabled);
    void useCorvelDnsChanged(bool enabled);
    void saveLogsChanged(bool enabled);
    void screenshotsEnabledChanged(bool enabled);
    void settingsCleared();
    // A setting could not be stored (the settings file did not take it); the
    // stored value, and what the getters answer, stay as they were, and no
    // change signal follows.
    void saveFailed();

private:
    QVariant read(const QString &key, const QVariant &defaultValue) const;
    bool write(const QString &key, const QVariant &value);
    bool writeDnsAddress(const QString &key, const QString &address);
    static bool isRestorableBackup(const QByteArray &backup);
    QVariantMap storedSites(corvel::RouteMode mode) const;
    bool editSites(corvel::RouteMode mode, const std::function<bool(QVariantMap &)> &edit);
    QString installationUuidLocked(bool createIfMissing);

    SecureQSettings *m_settings;
    // Serialises the read-modify-write operations (site lists, the installation id).
    QMutex m_editMutex;
};
