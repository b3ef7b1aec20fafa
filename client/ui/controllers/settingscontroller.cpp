#include "client/ui/controllers/settingscontroller.h"

#include "client/ui/clientidentity.h"
#include "common/settings/secureappsettingsrepository.h"
#include "platform/autostart/autostartentry.h"
#include "platform/fileversion/fileversion.h"

namespace corvel {

namespace {
// What the window shows as the gateway while the development one is chosen.
const QString kDevEndpointText = QStringLiteral("Dev endpoint");
} // namespace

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
    return QStringLiteral("%1 (%2, %3)").arg(client_identity::version, client_identity::buildDate, QString());
}

QString SettingsController::getPrimaryDns() const { return m_appSettingsRepository->primaryDns(); }
void SettingsController::setPrimaryDns(const QString &dns) { m_appSettingsRepository->setPrimaryDns(dns); }
QString SettingsController::getSecondaryDns() const { return m_appSettingsRepository->secondaryDns(); }
void SettingsController::setSecondaryDns(const QString &dns) { m_appSettingsRepository->setSecondaryDns(dns); }
void SettingsController::toggleCorvelDns(bool enabled) { m_appSettingsRepository->setUseCorvelDns(enabled); }

bool SettingsController::isAutoConnectEnabled() const { return m_appSettingsRepository->isAutoConnect(); }
void SettingsController::toggleAutoConnect(bool enabled) { m_appSettingsRepository->setAutoConnect(enabled); }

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
void SettingsController::toggleStrictKillSwitch(bool enabled)
{
    m_appSettingsRepository->setStrictKillSwitchEnabled(enabled);
}

bool SettingsController::isAutoStartEnabled() const
{
    return platform::AutostartEntry().exists();
}

void SettingsController::toggleAutoStart(bool enabled)
{
    const platform::AutostartEntry entry;
    if (enabled) {
        if (!entry.write())
            qWarning("The autostart entry could not be written");
        return;
    }
    if (!entry.remove())
        qWarning("The autostart entry could not be removed");
    m_appSettingsRepository->setStartMinimized(false);
}

bool SettingsController::isStartMinimizedEnabled() const
{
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
    m_appSettingsRepository->toggleDevGatewayEnv(enabled);
    if (enabled)
        m_appSettingsRepository->setDevGatewayEndpoint();
    else
        m_appSettingsRepository->resetGatewayEndpoint();
}

QString SettingsController::getGatewayEndpoint() const
{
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

} // namespace corvel
