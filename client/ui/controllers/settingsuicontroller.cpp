/*
 * Connects the settings pages to SettingsController: a change is made there first and, for many
 * settings, a signal follows, so a page that reads the value back gets the new one. Some toggles,
 * such as the one for auto-connect, emit nothing. Logs and backups also pass through here on their
 * way to and from files; a failed restore is reported by signal, a failed save only by a log line.
 * Wherever autostart may change, the start-minimised signal is sent as well, because that value
 * reads as false while autostart is off.
 */
#include "client/ui/controllers/settingsuicontroller.h"

#include <QFile>
#include <QSslSocket>
#include <QSysInfo>

#include "client/base/clientidentity.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/systemcontroller.h"
#include "common/logging/logger.h"
#include "common/settings/restorablebackup.h"

namespace corvel {

namespace {
// Shared by toggleLogging() and clearLogs(), so that a log that has just been opened or emptied
// names the system and processor it comes from.
void logPlatform()
{
    qInfo("%s (%s)", qPrintable(QSysInfo::prettyProductName()), qPrintable(QSysInfo::currentCpuArchitecture()));
}
} // namespace

SettingsUiController::SettingsUiController(SettingsController *settingsController, ServersController *serversController,
                                           QObject *parent)
    : QObject(parent), m_settingsController(settingsController), m_serversController(serversController)
{
    // The age of saved logging is checked here, once per construction. A replacement clock has to
    // be set on the settings controller before this object is built to count for this check.
    m_settingsController->checkIfNeedDisableLogs();
    // Called on the settings controller directly, without devModeEnabled: nothing can be connected
    // to this object's signals while it is still being constructed.
    if (m_settingsController->isDevGatewayEnv())
        m_settingsController->enableDevMode();
}

void SettingsUiController::toggleCorvelDns(bool enable)
{
    m_settingsController->toggleCorvelDns(enable);
    emit corvelDnsToggled(enable);
}

bool SettingsUiController::isCorvelDnsEnabled() const { return m_settingsController->isCorvelDnsEnabled(); }
QString SettingsUiController::getPrimaryDns() const { return m_settingsController->getPrimaryDns(); }

void SettingsUiController::setPrimaryDns(const QString &dns)
{
    m_settingsController->setPrimaryDns(dns);
    emit primaryDnsChanged();
}

QString SettingsUiController::getSecondaryDns() const { return m_settingsController->getSecondaryDns(); }

void SettingsUiController::setSecondaryDns(const QString &dns)
{
    m_settingsController->setSecondaryDns(dns);
    emit secondaryDnsChanged();
}

bool SettingsUiController::isLoggingEnabled() const { return m_settingsController->isLoggingEnabled(); }

void SettingsUiController::toggleLogging(bool enable)
{
    m_settingsController->toggleLogging(enable);
    if (enable) {
        // Written after the switch, since the log is only opened by it. Switching off writes no
        // such line.
        qInfo("Logging has enabled on %s version %s %s", qPrintable(client_identity::applicationName),
              qPrintable(client_identity::version), "");
        logPlatform();
    }
    emit loggingStateChanged();
}

void SettingsUiController::openLogsFolder() { Logger::openLogsFolder(false); }
void SettingsUiController::openServiceLogsFolder() { Logger::openLogsFolder(true); }

void SettingsUiController::exportLogsFile(const QString &fileName)
{
    // A cancelled and a failed save both come back as false and cannot be told apart here, so the
    // window gets no error signal. The service log export below works the same way.
    if (!SystemController::saveTextFile(fileName, Logger::getLogFile()))
        qInfo("SettingsUiController::exportLogsFile: save or share was cancelled or failed");
}

void SettingsUiController::exportServiceLogsFile(const QString &fileName)
{
    if (!SystemController::saveTextFile(fileName, Logger::getServiceLogFile()))
        qInfo("SettingsUiController::exportServiceLogsFile: save or share was cancelled or failed");
}

void SettingsUiController::clearLogs()
{
    m_settingsController->clearLogs();
    // Repeats the opening lines after the clearing, so that an emptied log still tells the
    // version, the system and the SSL library.
    qInfo("Started %s version %s %s", qPrintable(client_identity::applicationName),
          qPrintable(client_identity::version), "");
    logPlatform();
    qInfo("SSL backend: %s", qPrintable(QSslSocket::sslLibraryVersionString()));
}

void SettingsUiController::backupAppConfig(const QString &fileName)
{
    // The backup holds the servers' passwords and keys in readable form, hence the owner-only
    // access that the log exports do not ask for.
    if (!SystemController::saveFile(fileName, m_settingsController->backupAppConfig(), SystemController::FileAccess::OwnerOnly))
        qInfo("SettingsUiController::backupAppConfig: save or share was cancelled or failed");
}

void SettingsUiController::restoreAppConfig(const QString &fileName)
{
    QFile file(fileName);
    // Both failures before the restore leave the settings as they were: a file that cannot be
    // opened gives OpenError, one over the limit RestoreBackupInvalidError. A file of exactly the
    // limit is still accepted.
    if (!file.open(QIODevice::ReadOnly)) {
        emit errorOccurred(ErrorCode::OpenError);
        return;
    }
    // No backup is this large: refused before a byte of it is read.
    if (file.size() > restorablebackup::maxBackupBytes) {
        emit errorOccurred(ErrorCode::RestoreBackupInvalidError);
        return;
    }
    // The read is bounded as well, because the size seen above may not hold: the file can grow in
    // between. The one extra byte keeps oversized data longer than the limit, so it is not cut to
    // a length that looks acceptable.
    restoreAppConfigFromData(file.read(restorablebackup::maxBackupBytes + 1));
}

void SettingsUiController::restoreAppConfigFromData(const QByteArray &data)
{
    // The split tunneling signals are emitted by the settings controller inside this call, so they
    // come before those below.
    const ErrorCode result = m_settingsController->restoreAppConfigFromData(data);
    if (result != ErrorCode::NoError) {
        emit errorOccurred(result);
        return;
    }
    emit appLanguageChanged();
    // A fixed false, because isCorvelDnsEnabled() answers false whatever the backup contains.
    emit corvelDnsToggled(false);
    emit restoreBackupFinished();
    // The restore sets the sign-in entry from the backup, so both values that depend on it have to
    // be read again.
    emit autoStartChanged();
    emit startMinimizedChanged();
}

QString SettingsUiController::getAppVersion() const { return m_settingsController->getAppVersion(); }

void SettingsUiController::clearSettings()
{
    m_settingsController->clearSettings();
    emit autoStartChanged();
    emit startMinimizedChanged();
    // Sent before the message is built: if a slot changes the translator at once, tr() on the next
    // line already uses the reset language.
    emit resetLanguageToSystem();
    emit changeSettingsFinished(tr("All settings have been reset to default values"));
}

bool SettingsUiController::isAutoConnectEnabled() const { return m_settingsController->isAutoConnectEnabled(); }
void SettingsUiController::toggleAutoConnect(bool enable) { m_settingsController->toggleAutoConnect(enable); }
bool SettingsUiController::isAutoStartEnabled() const { return m_settingsController->isAutoStartEnabled(); }

void SettingsUiController::toggleAutoStart(bool enable)
{
    m_settingsController->toggleAutoStart(enable);
    // Neither signal carries a value, so listeners ask again and see the real entry, even when
    // writing or removing it failed.
    emit autoStartChanged();
    emit startMinimizedChanged();
}

bool SettingsUiController::isStartMinimizedEnabled() const { return m_settingsController->isStartMinimizedEnabled(); }

void SettingsUiController::toggleStartMinimized(bool enable)
{
    m_settingsController->toggleStartMinimized(enable);
    emit startMinimizedChanged();
}

bool SettingsUiController::isNewsNotificationsEnabled() const
{
    return m_settingsController->isNewsNotificationsEnabled();
}

void SettingsUiController::toggleNewsNotificationsEnabled(bool enable)
{
    m_settingsController->toggleNewsNotificationsEnabled(enable);
}

bool SettingsUiController::isAutoUpdateCheckEnabled() const { return m_settingsController->isAutoUpdateCheckEnabled(); }

void SettingsUiController::toggleAutoUpdateCheckEnabled(bool enable)
{
    m_settingsController->toggleAutoUpdateCheckEnabled(enable);
}

bool SettingsUiController::isScreenshotsEnabled() const { return m_settingsController->isScreenshotsEnabled(); }
void SettingsUiController::toggleScreenshotsEnabled(bool enable) { m_settingsController->toggleScreenshotsEnabled(enable); }
bool SettingsUiController::isKillSwitchEnabled() const { return m_settingsController->isKillSwitchEnabled(); }

// With strict stored as on, switching the kill switch off reports strict as false but leaves it
// stored; switching it on again reports true.
void SettingsUiController::toggleKillSwitch(bool enable)
{
    m_settingsController->toggleKillSwitch(enable);
    emit killSwitchEnabledChanged();
    // Without the kill switch there is nothing strict to keep, whatever stays stored.
    emit strictKillSwitchEnabledChanged(enable && m_settingsController->isStrictKillSwitchEnabled());
}

bool SettingsUiController::isStrictKillSwitchEnabled() const
{
    return m_settingsController->isStrictKillSwitchEnabled();
}

void SettingsUiController::toggleStrictKillSwitch(bool enable)
{
    m_settingsController->toggleStrictKillSwitch(enable);
    emit strictKillSwitchEnabledChanged(enable);
}

// Passing true lets this getter create the id when there is none, so a mere read may write to the
// settings.
QString SettingsUiController::getInstallationUuid() { return m_settingsController->getInstallationUuid(true); }

void SettingsUiController::enableDevMode()
{
    // There is no way back before the program ends, and devModeEnabled is sent on each call, also
    // when the mode was already on.
    m_settingsController->enableDevMode();
    emit devModeEnabled();
}

bool SettingsUiController::isDevModeEnabled() const { return m_settingsController->isDevModeEnabled(); }

void SettingsUiController::resetGatewayEndpoint()
{
    m_settingsController->resetGatewayEndpoint();
    // Read back instead of assumed: while the development gateway is chosen, the signal carries
    // its label and not an address.
    emit gatewayEndpointChanged(m_settingsController->getGatewayEndpoint());
}

void SettingsUiController::setGatewayEndpoint(const QString &endpoint)
{
    m_settingsController->setGatewayEndpoint(endpoint);
    emit gatewayEndpointChanged(endpoint);
}

QString SettingsUiController::getGatewayEndpoint() const { return m_settingsController->getGatewayEndpoint(); }
bool SettingsUiController::isDevGatewayEnv() const { return m_settingsController->isDevGatewayEnv(); }

void SettingsUiController::toggleDevGatewayEnv(bool enabled)
{
    m_settingsController->toggleDevGatewayEnv(enabled);
    // Read after the switch, so the text fits the new state: "Dev endpoint" when enabled, the
    // repository's endpoint when disabled. Listeners get this text before devGatewayEnvChanged.
    emit gatewayEndpointChanged(m_settingsController->getGatewayEndpoint());
    emit devGatewayEnvChanged(enabled);
}

bool SettingsUiController::isHomeAdLabelVisible() const { return m_settingsController->isHomeAdLabelVisible(); }

void SettingsUiController::disableHomeAdLabel()
{
    m_settingsController->disableHomeAdLabel();
    // The label can only be hidden through this class, so the signal carries a fixed false.
    emit isHomeAdLabelVisibleChanged(false);
}

} // namespace corvel
