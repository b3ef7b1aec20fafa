#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "common/core/errorcode.h"

namespace corvel {

class ServersController;
class SettingsController;

// The settings pages' handle on the settings, published as
// "SettingsController": it forwards to the core settings controller, tells
// the window what changed, and turns backup, restore and log export into
// file operations. The order of signals and slots is what the pages rely on.
class SettingsUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString primaryDns READ getPrimaryDns WRITE setPrimaryDns NOTIFY primaryDnsChanged)
    Q_PROPERTY(QString secondaryDns READ getSecondaryDns WRITE setSecondaryDns NOTIFY secondaryDnsChanged)
    Q_PROPERTY(bool isLoggingEnabled READ isLoggingEnabled WRITE toggleLogging NOTIFY loggingStateChanged)
    Q_PROPERTY(bool isNotificationPermissionGranted READ isNotificationPermissionGranted
                   NOTIFY onNotificationStateChanged)
    Q_PROPERTY(bool isKillSwitchEnabled READ isKillSwitchEnabled WRITE toggleKillSwitch NOTIFY killSwitchEnabledChanged)
    Q_PROPERTY(bool strictKillSwitchEnabled READ isStrictKillSwitchEnabled WRITE toggleStrictKillSwitch
                   NOTIFY strictKillSwitchEnabledChanged)
    Q_PROPERTY(bool isDevModeEnabled READ isDevModeEnabled NOTIFY devModeEnabled)
    Q_PROPERTY(QString gatewayEndpoint READ getGatewayEndpoint WRITE setGatewayEndpoint NOTIFY gatewayEndpointChanged)
    Q_PROPERTY(bool isDevGatewayEnv READ isDevGatewayEnv WRITE toggleDevGatewayEnv NOTIFY devGatewayEnvChanged)
    Q_PROPERTY(bool isHomeAdLabelVisible READ isHomeAdLabelVisible NOTIFY isHomeAdLabelVisibleChanged)
    Q_PROPERTY(bool autoStartEnabled READ isAutoStartEnabled NOTIFY autoStartChanged)
    Q_PROPERTY(bool startMinimized READ isStartMinimizedEnabled NOTIFY startMinimizedChanged)

public:
    // Runs the 14-day logging watch once, and keeps the developer mode on
    // while the development gateway is chosen.
    SettingsUiController(SettingsController *settingsController, ServersController *serversController,
                         QObject *parent = nullptr);

signals:
    void primaryDnsChanged();
    void secondaryDnsChanged();
    void loggingStateChanged();
    void killSwitchEnabledChanged();
    void strictKillSwitchEnabledChanged(bool enabled);
    void restoreBackupFinished();
    void changeSettingsFinished(const QString &finishedMessage);
    void errorOccurred(corvel::ErrorCode errorCode);
    // Declared for the pages, which emit and handle the next two themselves.
    void saveFile(const QString &fileName, const QString &data);
    void importBackupFromOutside(const QString &filePath);
    void corvelDnsToggled(bool enable);
    void loggingDisableByWatcher();
    // After a restore: the stored language may be another one.
    void appLanguageChanged();
    // After a settings reset: the language follows the system again.
    void resetLanguageToSystem();
    void onNotificationStateChanged();
    void devModeEnabled();
    void gatewayEndpointChanged(const QString &endpoint);
    void devGatewayEnvChanged(bool enabled);
    // The window listens for these on mobile platforms; nothing emits them here.
    void activityPaused();
    void activityResumed();
    void isHomeAdLabelVisibleChanged(bool visible);
    void autoStartChanged();
    void startMinimizedChanged();

public slots:
    void toggleCorvelDns(bool enable);
    bool isCorvelDnsEnabled() const;
    QString getPrimaryDns() const;
    void setPrimaryDns(const QString &dns);
    QString getSecondaryDns() const;
    void setSecondaryDns(const QString &dns);
    bool isLoggingEnabled() const;
    void toggleLogging(bool enable);
    void openLogsFolder();
    void openServiceLogsFolder();
    void exportLogsFile(const QString &fileName);
    void exportServiceLogsFile(const QString &fileName);
    void clearLogs();
    // The file holds every server password and key: it is written whole or
    // not at all, readable by the user alone.
    void backupAppConfig(const QString &fileName);
    void restoreAppConfig(const QString &fileName);
    void restoreAppConfigFromData(const QByteArray &data);
    QString getAppVersion() const;
    void clearSettings();
    bool isAutoConnectEnabled() const;
    void toggleAutoConnect(bool enable);
    bool isAutoStartEnabled() const;
    void toggleAutoStart(bool enable);
    bool isStartMinimizedEnabled() const;
    void toggleStartMinimized(bool enable);
    bool isNewsNotificationsEnabled() const;
    void toggleNewsNotificationsEnabled(bool enable);
    bool isAutoUpdateCheckEnabled() const;
    void toggleAutoUpdateCheckEnabled(bool enable);
    bool isScreenshotsEnabled() const;
    void toggleScreenshotsEnabled(bool enable);
    bool isCameraPresent() const { return false; }
    bool isKillSwitchEnabled() const;
    void toggleKillSwitch(bool enable);
    bool isStrictKillSwitchEnabled() const;
    void toggleStrictKillSwitch(bool enable);
    bool isNotificationPermissionGranted() const { return true; }
    void requestNotificationPermission() {}
    QString getInstallationUuid();
    void enableDevMode();
    bool isDevModeEnabled() const;
    void resetGatewayEndpoint();
    void setGatewayEndpoint(const QString &endpoint);
    QString getGatewayEndpoint() const;
    bool isDevGatewayEnv() const;
    void toggleDevGatewayEnv(bool enabled);
    bool isOnTv() const { return false; }
    bool isHomeAdLabelVisible() const;
    void disableHomeAdLabel();

private:
    SettingsController *m_settingsController;
    ServersController *m_serversController;
};

} // namespace corvel
