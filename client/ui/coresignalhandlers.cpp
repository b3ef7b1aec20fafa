#include "client/ui/coresignalhandlers.h"

#include <QtConcurrent/QtConcurrentRun>

#include "client/account/controllers/apinewsuicontroller.h"
#include "client/account/controllers/subscriptionuicontroller.h"
#include "client/config/export/exportcontroller.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/servers/controllers/userscontroller.h"
#include "client/ui/controllers/appsplittunnelingcontroller.h"
#include "client/ui/controllers/connectionuicontroller.h"
#include "client/ui/controllers/installuicontroller.h"
#include "client/ui/controllers/ipsplittunnelingcontroller.h"
#include "client/ui/controllers/languageuicontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/settingsuicontroller.h"
#include "client/ui/controllers/splittunnelingwiring.h"
#include "client/ui/corecontroller.h"
#include "client/ui/pagecontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

CoreSignalHandlers::CoreSignalHandlers(CoreController *coreController, QObject *parent)
    : QObject(parent), m_core(coreController)
{
}

void CoreSignalHandlers::connectAllHandlers()
{
    initSettingsControllerHandler();
    initExportControllerHandler();

    SubscriptionUiController *subscription = m_core->subscriptionUiController();
    connect(subscription, &SubscriptionUiController::subscriptionRefreshNeeded, this, [this] {
        const QString serverId = m_core->serversController()->getDefaultServerId();
        if (!serverId.isEmpty())
            m_core->subscriptionUiController()->getAccountInfo(serverId, false);
    });

    initInstallControllerHandler();
    initTranslationHandler();
    initServersRepositoryHandler();
    initPageControllerHandler();

    connect(m_core->usersController(), &UsersController::revokeFinished, m_core->exportController(),
            &ExportController::revokeFinished);
    initSplitTunnelingModelHandler();
}

// A backup restore or a settings reset changes the split-tunnelling settings
// behind the controllers' backs: they take the new state over.
void CoreSignalHandlers::initSettingsControllerHandler()
{
    SettingsController *settings = m_core->settingsController();
    IpSplitTunnelingController *sites = m_core->ipSplitTunnelingController();
    AppSplitTunnelingController *apps = m_core->appSplitTunnelingController();
    connect(settings, &SettingsController::siteSplitTunnelingRouteModeChanged, this,
            [sites](RouteMode mode) { sites->setRouteMode(mode); });
    connect(settings, &SettingsController::siteSplitTunnelingToggled, this,
            [sites](bool enabled) { sites->toggleSplitTunneling(enabled); });
    connect(settings, &SettingsController::appSplitTunnelingRouteModeChanged, this,
            [apps](AppsRouteMode mode) { apps->setRouteMode(mode); });
    connect(settings, &SettingsController::appSplitTunnelingToggled, this,
            [apps](bool enabled) { apps->toggleSplitTunneling(enabled); });
    connect(settings, &SettingsController::appSplitTunnelingClearAppsList, this, [apps] { apps->clearAppsList(); });
}

void CoreSignalHandlers::initSplitTunnelingModelHandler()
{
    connectSplitTunnelingModels(m_core->appSettingsRepository(), m_core->ipSplitTunnelingUiController(),
                                m_core->allowedDnsUiController(), m_core->appSplitTunnelingUiController());
}

void CoreSignalHandlers::initExportControllerHandler()
{
    ExportController *exporter = m_core->exportController();
    UsersController *users = m_core->usersController();
    connect(exporter, &ExportController::appendClientRequested, this,
            [users](const QString &serverId, const QString &clientId, const QString &clientName,
                    DockerContainer container) { users->appendClient(serverId, clientId, clientName, container); });
    connect(exporter, &ExportController::updateClientsRequested, this,
            [users](const QString &serverId, DockerContainer container) { users->updateClients(serverId, container); });
    // Revoking works over SSH: it runs on the pool and reports through the
    // users controller's signals.
    connect(exporter, &ExportController::revokeClientRequested, this,
            [users](const QString &serverId, int row, DockerContainer container) {
                (void)QtConcurrent::run([users, serverId, row, container] {
                    users->revokeClient(serverId, row, container);
                });
            });
    connect(exporter, &ExportController::renameClientRequested, this,
            [users](const QString &serverId, int row, const QString &clientName, DockerContainer container) {
                users->renameClient(serverId, row, clientName, container, false);
            });
}

void CoreSignalHandlers::initInstallControllerHandler()
{
    InstallController *installer = m_core->installController();
    InstallUiController *installUi = m_core->installUiController();
    UsersController *users = m_core->usersController();
    connect(installer, &InstallController::serverIsBusy, installUi, &InstallUiController::serverIsBusy);
    connect(installUi, &InstallUiController::cancelInstallation, installer, &InstallController::requestCancel);
    // Direct: the installer may emit these on a pool thread and needs them
    // handled before it goes on.
    connect(
        installer, &InstallController::clientRevocationRequested, this,
        [users](const QString &serverId, const ContainerConfig &config, DockerContainer container) {
            users->revokeClient(serverId, config, container);
        },
        Qt::DirectConnection);
    connect(
        installer, &InstallController::clientAppendRequested, this,
        [users](const QString &serverId, const QString &clientId, const QString &clientName,
                DockerContainer container) { users->appendClient(serverId, clientId, clientName, container); },
        Qt::DirectConnection);
    connect(users, &UsersController::adminConfigRevoked, installer, &InstallController::clearCachedProfile);
}

void CoreSignalHandlers::initTranslationHandler()
{
    LanguageUiController *language = m_core->languageUiController();
    connect(language, &LanguageUiController::updateTranslations, m_core, &CoreController::updateTranslator);
    connect(m_core, &CoreController::translationsUpdated, language, &LanguageUiController::translationsUpdated);
    connect(m_core, &CoreController::translationsUpdated, m_core->connectionUiController(),
            &ConnectionUiController::onTranslationsUpdated);
    connect(m_core->appSettingsRepository(), &SecureAppSettingsRepository::appLanguageChanged, language,
            &LanguageUiController::onAppLanguageChanged);
    SettingsUiController *settingsUi = m_core->settingsUiController();
    connect(settingsUi, &SettingsUiController::resetLanguageToSystem, language,
            [language] { language->changeLanguage(language->getSystemLanguageEnum()); });
    SettingsController *settings = m_core->settingsController();
    connect(settingsUi, &SettingsUiController::appLanguageChanged, language,
            [language, settings] { language->onAppLanguageChanged(settings->getAppLanguage()); });
}

void CoreSignalHandlers::initServersRepositoryHandler()
{
    SecureServersRepository *servers = m_core->serversRepository();
    ServersUiController *serversUi = m_core->serversUiController();
    connect(servers, &SecureServersRepository::serverAdded, serversUi, &ServersUiController::updateModel);
    connect(servers, &SecureServersRepository::serverEdited, serversUi, &ServersUiController::updateModel);
    connect(servers, &SecureServersRepository::serverRemoved, serversUi, &ServersUiController::updateModel);
    connect(servers, &SecureServersRepository::defaultServerChanged, serversUi,
            &ServersUiController::onDefaultServerChanged);
    // The product's DNS changes what the descriptions say.
    connect(m_core->appSettingsRepository(), &SecureAppSettingsRepository::useCorvelDnsChanged, serversUi,
            &ServersUiController::updateModel);
    connect(servers, &SecureServersRepository::serverAdded, this, [this](const QString &serverId) {
        if (m_core->serversRepository()->apiV2Server(serverId))
            m_core->apiNewsUiController()->fetchNews(false);
    });
}

// The window's popups and drawers show what the native side reports.
void CoreSignalHandlers::initPageControllerHandler()
{
    PageController *pages = m_core->pageController();
    ConnectionUiController *connection = m_core->connectionUiController();
    connect(connection, &ConnectionUiController::connectionErrorOccurred, pages,
            qOverload<ErrorCode>(&PageController::showErrorMessage));
    connect(connection, &ConnectionUiController::unsupportedConnectDrawerRequested, pages,
            &PageController::unsupportedConnectDrawerRequested);
    connect(connection, &ConnectionUiController::connectionNotice, pages, &PageController::showNotificationMessage);
    connect(m_core->installUiController(), &InstallUiController::installationErrorOccurred, pages,
            qOverload<ErrorCode>(&PageController::showErrorMessage));
}

} // namespace corvel
