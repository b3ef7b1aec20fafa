/*
 * Most calls here go straight to the settings repository, while a few reach further: to the
 * sign-in entry, to the client's and the service's logs, and to a backup of the whole
 * configuration. Little is kept in the object itself, so getters such as the DNS and kill-switch
 * ones answer with what the repository holds at that moment. Restoring and clearing change the
 * stores first and emit the split tunneling signals afterwards, so a slot that reads a setting
 * back finds the new state. Plain setters emit nothing; telling the window is left to the caller.
 */
#include "client/ui/controllers/settingscontroller.h"

#include <QJsonDocument>

#include "client/base/clientidentity.h"
#include "common/logging/logger.h"
#include "common/settings/restorablebackup.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "platform/autostart/autostartentry.h"
#include "platform/fileversion/fileversion.h"

namespace corvel {

namespace {
// What the window shows as the gateway while the development one is chosen.
const QString kDevEndpointText = QStringLiteral("Dev endpoint");
// Written by backupAppConfig() and read back by restoreAppConfigFromData(): with another text
// here, backups made earlier would restore with autostart off.
const QString kAutoStartKey = QStringLiteral("Conf/autoStart");
// Counted from the stored switch-on time: logging enabled on day 1 at 10:00 survives a check on
// day 15 at 09:59 and is ended by one at 10:00 or later.
constexpr int kLoggingDays = 14;

// A backup's flag is on only for the bool true or a text reading "true" in
// any case: other platforms write it either way.
bool backupFlag(const QJsonObject &backup, const QString &key)
{
    // Going through a variant turns the bool true into the text "true", so one comparison serves
    // both forms. A missing key gives an empty text and a number 1 gives "1"; both count as off.
    return backup.value(key).toVariant().toString().toLower() == QStringLiteral("true");
}

// Shared by the application and the site modes, whose accepted values are both 0 to 2.
template<typename Mode>
Mode backupRouteMode(const QJsonObject &backup, const QString &key)
{
    // A number and a numeric text both work: 2 and "2" give 2. A missing key or a text that is no
    // number gives 0.
    const int mode = backup.value(key).toVariant().toInt();
    // The range is checked before the cast, so a backup holding 7 or -1 yields mode 0 instead of
    // an enum value that no code expects.
    return Mode(mode >= 0 && mode <= 2 ? mode : 0);
}
} // namespace

// The settings repository is read during construction, so it must be ready by then. Neither
// repository is owned here, and both have to outlive this object. Developer mode starts on when
// the development gateway is already chosen.
SettingsController::SettingsController(SecureServersRepository *serversRepository,
                                       SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent),
      m_serversRepository(serversRepository),
      m_appSettingsRepository(appSettingsRepository),
      m_appVersion(applicationVersion()),
      m_devMode(appSettingsRepository->isDevGatewayEnv(false))
{
}

QString SettingsController::applicationVersion()
{
    const QString fileVersion = platform::applicationFileVersion();
    if (!fileVersion.isEmpty())
        return fileVersion;
    // No commit is recorded in the build: the text names the build day alone
    // rather than show an empty place for it.
    return QStringLiteral("%1 (%2)").arg(client_identity::version, client_identity::buildDate);
}

QString SettingsController::getPrimaryDns() const { return m_appSettingsRepository->primaryDns(); }
void SettingsController::setPrimaryDns(const QString &dns) { m_appSettingsRepository->setPrimaryDns(dns); }
QString SettingsController::getSecondaryDns() const { return m_appSettingsRepository->secondaryDns(); }
void SettingsController::setSecondaryDns(const QString &dns) { m_appSettingsRepository->setSecondaryDns(dns); }
void SettingsController::toggleCorvelDns(bool enabled) { m_appSettingsRepository->setUseCorvelDns(enabled); }

bool SettingsController::isAutoConnectEnabled() const { return m_appSettingsRepository->isAutoConnect(); }
// The window turns it off at every start: only a change is written, so the
// first frame does not wait on the disk.
void SettingsController::toggleAutoConnect(bool enabled)
{
    // The comparison reads the current value first; equal values end here without a write.
    if (m_appSettingsRepository->isAutoConnect() != enabled)
        m_appSettingsRepository->setAutoConnect(enabled);
}

bool SettingsController::isAutoUpdateCheckEnabled() const
{
    return m_appSettingsRepository->isAutoUpdateCheckEnabled();
}
void SettingsController::toggleAutoUpdateCheckEnabled(bool enabled)
{
    m_appSettingsRepository->setAutoUpdateCheck(enabled);
}

bool SettingsController::isNewsNotificationsEnabled() const
{
    return m_appSettingsRepository->isNewsNotificationsEnabled();
}
void SettingsController::toggleNewsNotificationsEnabled(bool enabled)
{
    m_appSettingsRepository->setNewsNotifications(enabled);
}

bool SettingsController::isScreenshotsEnabled() const { return m_appSettingsRepository->isScreenshotsEnabled(); }
void SettingsController::toggleScreenshotsEnabled(bool enabled)
{
    m_appSettingsRepository->setScreenshotsEnabled(enabled);
}

bool SettingsController::isKillSwitchEnabled() const { return m_appSettingsRepository->isKillSwitchEnabled(); }
void SettingsController::toggleKillSwitch(bool enabled) { m_appSettingsRepository->setKillSwitchEnabled(enabled); }

bool SettingsController::isStrictKillSwitchEnabled() const
{
    return m_appSettingsRepository->isStrictKillSwitchEnabled();
}
// Independent of toggleKillSwitch(): neither setter touches the other's stored value, so strict
// can stay stored as on while the kill switch is off.
void SettingsController::toggleStrictKillSwitch(bool enabled)
{
    m_appSettingsRepository->setStrictKillSwitchEnabled(enabled);
}

bool SettingsController::isAutoStartEnabled() const
{
    // Looked up anew on each call, so an entry removed outside the client shows at the next read.
    return platform::AutostartEntry().exists();
}

void SettingsController::toggleAutoStart(bool enabled)
{
    const platform::AutostartEntry entry;
    if (enabled) {
        // A failed write is only logged. A caller that needs the outcome has to ask
        // isAutoStartEnabled() afterwards.
        if (const platform::Status written = entry.write(); !written)
            qWarning().noquote() << "The autostart entry could not be written:"
                                 << QString::fromStdString(written.failure().text());
        // Switching on leaves the stored start-minimised flag as it is.
        return;
    }
    if (const platform::Status removed = entry.remove(); !removed)
        qWarning().noquote() << "The autostart entry could not be removed:"
                             << QString::fromStdString(removed.failure().text());
    // Cleared in the store too, because isStartMinimizedEnabled() merely masks the flag: left on,
    // it would come back with the next switch to autostart. This also runs after a failed removal.
    m_appSettingsRepository->setStartMinimized(false);
}

bool SettingsController::isStartMinimizedEnabled() const
{
    // With autostart off, toggleStartMinimized(true) stores the flag but this still answers false;
    // once autostart is switched on, the same flag reads as true.
    return isAutoStartEnabled() && m_appSettingsRepository->isStartMinimized();
}

void SettingsController::toggleStartMinimized(bool enabled)
{
    m_appSettingsRepository->setStartMinimized(enabled);
}

QString SettingsController::getInstallationUuid(bool createIfMissing)
{
    return m_appSettingsRepository->getInstallationUuid(createIfMissing);
}

QLocale SettingsController::getAppLanguage() const { return m_appSettingsRepository->getAppLanguage(); }
void SettingsController::changeAppLanguage(const QLocale &locale) { m_appSettingsRepository->setAppLanguage(locale); }

bool SettingsController::isDevGatewayEnv() const { return m_appSettingsRepository->isDevGatewayEnv(false); }

void SettingsController::toggleDevGatewayEnv(bool enabled)
{
    // The switch and the endpoint are separate stored values, so both are changed together here.
    m_appSettingsRepository->toggleDevGatewayEnv(enabled);
    if (enabled)
        m_appSettingsRepository->setDevGatewayEndpoint();
    else
        m_appSettingsRepository->resetGatewayEndpoint();
}

QString SettingsController::getGatewayEndpoint() const
{
    // A label for display and not an address: it must not be passed back to setGatewayEndpoint().
    if (isDevGatewayEnv())
        return kDevEndpointText;
    return m_appSettingsRepository->getGatewayEndpoint(false);
}

void SettingsController::setGatewayEndpoint(const QString &endpoint)
{
    m_appSettingsRepository->setGatewayEndpoint(endpoint);
}

void SettingsController::resetGatewayEndpoint() { m_appSettingsRepository->resetGatewayEndpoint(); }

bool SettingsController::isHomeAdLabelVisible() const { return m_appSettingsRepository->isHomeAdLabelVisible(); }
void SettingsController::disableHomeAdLabel() { m_appSettingsRepository->disableHomeAdLabel(); }

bool SettingsController::isLoggingEnabled() const { return m_appSettingsRepository->isSaveLogs(); }

void SettingsController::toggleLogging(bool enabled)
{
    m_appSettingsRepository->setSaveLogs(enabled);
    if (!enabled) {
        Logger::deInit();
        Logger::setServiceLogsEnabled(false);
        return;
    }
    // A client log that does not open is no reason to stop: the service's log is still switched on
    // and the date is still stored.
    if (!Logger::init(false))
        qWarning("Initialization of debug subsystem failed");
    Logger::setServiceLogsEnabled(true);
    // Starts the 14 days that checkIfNeedDisableLogs() measures; enabling again while logging is
    // on starts them anew.
    m_appSettingsRepository->setLogEnableDate(m_clock());
}

void SettingsController::clearLogs()
{
    Logger::clearLogs(false);
    Logger::clearServiceLogs();
}

void SettingsController::checkIfNeedDisableLogs()
{
    if (!m_appSettingsRepository->isSaveLogs())
        return;
    // Adding days to an invalid date leaves it invalid, which the test below relies on.
    m_loggingDisableDate = m_appSettingsRepository->getLogEnableDate().addDays(kLoggingDays);
    // A date that cannot be read counts as long past: logging never stays on
    // for good by accident.
    if (m_loggingDisableDate.isValid() && m_loggingDisableDate > m_clock())
        return;
    // The same three steps as toggleLogging(false), then both logs are emptied. They are closed
    // before they are cleared.
    m_appSettingsRepository->setSaveLogs(false);
    Logger::deInit();
    Logger::setServiceLogsEnabled(false);
    Logger::clearLogs(false);
    Logger::clearServiceLogs();
}

QByteArray SettingsController::backupAppConfig() const
{
    // Each insert below replaces a key of the same name, so the values this class reports win over
    // those the repository supplied.
    QJsonObject backup = QJsonDocument::fromJson(m_appSettingsRepository->backupAppConfig()).object();
    backup.insert(restorablebackup::platformKey, restorablebackup::thisPlatform);
    backup.insert(kAutoStartKey, isAutoStartEnabled());
    backup.insert(QStringLiteral("Conf/killSwitchEnabled"), isKillSwitchEnabled());
    backup.insert(QStringLiteral("Conf/strictKillSwitchEnabled"), isStrictKillSwitchEnabled());
    backup.insert(QStringLiteral("Conf/useCorvelDns"), isCorvelDnsEnabled());
    return QJsonDocument(backup).toJson(QJsonDocument::Indented);
}

ErrorCode SettingsController::restoreAppConfigFromData(const QByteArray &data)
{
    // The repository decides whether the data is acceptable. Nothing after this line may run on a
    // refusal, or a rejected file would still change the sign-in entry and the split tunneling.
    if (!m_appSettingsRepository->restoreAppConfig(data))
        return ErrorCode::RestoreBackupInvalidError;
    // The restore went through the other repository, so the servers repository has to drop what it
    // cached before.
    m_serversRepository->invalidateCache();

    const QJsonObject backup = QJsonDocument::fromJson(data).object();
    // Must follow the restore, because switching off also clears the start-minimised flag in the
    // store. A backup without the key counts as off and removes the entry of this machine.
    toggleAutoStart(backup.value(kAutoStartKey).toBool(false));
    emitRestoredSplitTunneling(backup);
    return ErrorCode::NoError;
}

void SettingsController::emitRestoredSplitTunneling(const QJsonObject &backup)
{
    // Two application mode signals follow: the backup's own mode, then the fixed one. A listener
    // that keeps the latest value ends with VpnAllExceptApps whatever the backup says.
    const auto appsMode = backupRouteMode<AppsRouteMode>(backup, QStringLiteral("Conf/appsRouteMode"));
    const bool appsEnabled = backupFlag(backup, QStringLiteral("Conf/appsSplitTunnelingEnabled"));
    emit appSplitTunnelingRouteModeChanged(appsMode);
    // Only the "all except" list is offered on this platform.
    emit appSplitTunnelingRouteModeChanged(AppsRouteMode::VpnAllExceptApps);
    // Application paths of another platform mean nothing here.
    if (!backupAppsAreThisPlatforms(backup))
        emit appSplitTunnelingClearAppsList();
    // Last of the application signals, so that directly connected listeners have the mode and the
    // cleared list before the switch arrives.
    emit appSplitTunnelingToggled(appsEnabled);

    // Sites keep the mode from the backup, unlike applications.
    const auto siteMode = backupRouteMode<RouteMode>(backup, QStringLiteral("Conf/routeMode"));
    emit siteSplitTunnelingRouteModeChanged(siteMode);
    emit siteSplitTunnelingToggled(backupFlag(backup, QStringLiteral("Conf/sitesSplitTunnelingEnabled")));
}

void SettingsController::clearSettings()
{
    m_appSettingsRepository->clearSettings();
    m_serversRepository->clearServers();
    emit siteSplitTunnelingRouteModeChanged(RouteMode::VpnOnlyForwardSites);
    emit siteSplitTunnelingToggled(false);
    emit appSplitTunnelingRouteModeChanged(AppsRouteMode::VpnAllExceptApps);
    emit appSplitTunnelingToggled(false);
    // The sign-in entry lives outside the settings repository, so clearing that does not remove
    // it.
    toggleAutoStart(false);
}

} // namespace corvel
