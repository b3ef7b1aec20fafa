/*
 * Joins the controllers, repositories and models owned by CoreController through Qt signals, so
 * that they need not know one another. Objects are fetched through CoreController's getters,
 * mostly while connecting, so they must exist before connectAllHandlers() runs. A connection
 * attempt travels from prepareConfig to a validator and then to onConfigValidated or
 * onValidationFailed; m_validating marks the time in between. The tray is wired apart by
 * initNotificationHandler(), and the automatic connection may be decided again once the stored
 * servers are loaded.
 */
#include "client/ui/coresignalhandlers.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "client/account/controllers/apinewsuicontroller.h"
#include "client/account/models/apicountrymodel.h"
#include "client/base/pageloader.h"
#include "client/config/export/exportcontroller.h"
#include "client/config/import/importcontroller.h"
#include "client/connection/connectioncontroller.h"
#include "client/models/clientmanagementmodel.h"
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
#include "client/ui/controllers/subscriptionuicontroller.h"
#include "client/ui/corecontroller.h"
#include "client/ui/pagecontroller.h"
#include "client/ui/tray/notificationhandler.h"
#include "client/ui/tray/systemtraynotificationhandler.h"
#include "client/update/controllers/updateuicontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

namespace {
// When set, replaces both the arguments and the delay read by initAutoConnectAtStart().
std::optional<CoreSignalHandlers::StartOptions> s_startOptions;

CoreSignalHandlers::StartOptions startOptions()
{
    if (s_startOptions)
        return *s_startOptions;
    // Without an override the process's own arguments are used and the automatic connection waits
    // 1000 ms. QCoreApplication::arguments() needs the application object to exist already.
    return {QCoreApplication::arguments(), std::chrono::milliseconds(1000)};
}
} // namespace

// Has an effect on later reads alone, so it must come before connectAllHandlers(), which may arm
// the timer at once. Passing std::nullopt brings back the process's arguments and the 1000 ms.
void CoreSignalHandlers::overrideStartOptions(std::optional<StartOptions> options)
{
    s_startOptions = std::move(options);
}

// Keeps the pointer and connects nothing yet: the objects behind the getters may be created after
// this one.
CoreSignalHandlers::CoreSignalHandlers(CoreController *coreController, QObject *parent)
    : QObject(parent), m_core(coreController)
{
}

// Call it once, after the core, model and UI objects are created. These are plain connections
// without Qt::UniqueConnection, so a second call would make the handlers run twice for one signal.
// The order counts where two handlers listen to one signal, because Qt runs them in the order they
// were connected: initPageControllerHandler() comes before initConnectRoad(), so a validation
// error shows its banner before the state goes to Disconnected.
void CoreSignalHandlers::connectAllHandlers()
{
    initSettingsControllerHandler();
    initExportControllerHandler();

    SubscriptionUiController *subscription = m_core->subscriptionUiController();
    connect(subscription, &SubscriptionUiController::subscriptionRefreshNeeded, this, [this] {
        // The default server is looked up when the signal arrives, not when it is connected, so a
        // changed default is followed. Without a default server there is nothing to refresh.
        const QString serverId = m_core->serversController()->getDefaultServerId();
        if (!serverId.isEmpty())
            m_core->subscriptionUiController()->getAccountInfo(serverId, false);
    });

    initInstallControllerHandler();
    initTranslationHandler();
    initServersRepositoryHandler();
    initPageControllerHandler();

    // Users-controller work on the pool reaches the list queued, on this thread.
    connect(m_core->usersController(), &UsersController::clientsUpdated, m_core->clientManagementModel(),
            &ClientManagementModel::updateModel);
    connect(m_core->usersController(), &UsersController::clientRenamed, m_core->clientManagementModel(),
            &ClientManagementModel::updateClientName);
    // Closes the round begun in initExportControllerHandler(): the export controller asks for a
    // revocation, the users controller carries it out on the pool, and the result goes back to the
    // export controller.
    connect(m_core->usersController(), &UsersController::revokeFinished, m_core->exportController(),
            &ExportController::revokeFinished);

    initImportHandler();
    initConnectRoad();
    // Covers a server list that is already there. If it is still loading, the default id is empty,
    // no timer is made, and the storedServersLoaded handler asks again.
    initAutoConnectAtStart();
    initSplitTunnelingModelHandler();
}

// A key imported while no connection is up becomes the one to connect to and
// the one the pages show.
void CoreSignalHandlers::initImportHandler()
{
    connect(m_core->importController(), &ImportController::importFinished, this, [this] {
        // While connected, neither the default server nor the one shown by the pages changes, so
        // an import does not pull them away from the server in use.
        if (m_core->connectionUiController()->isConnected())
            return;
        ServersController *servers = m_core->serversController();
        // The imported server is taken to be the last row: with 3 servers after the import, the
        // index is 3 - 1 = 2. With an empty id the default stays as it was, but the processed id
        // below is still set, to empty.
        const QString serverId = servers->getServerId(servers->getServersCount() - 1);
        if (!serverId.isEmpty())
            servers->setDefaultServer(serverId);
        m_core->serversUiController()->setProcessedServerId(serverId);
    });

    connect(m_core->serversUiController(), &ServersUiController::updateApiCountryModel, this, [this] {
        const QString serverId = m_core->serversUiController()->getProcessedServerId();
        if (serverId.isEmpty())
            return;
        // Servers that are not of the gateway's second API kind have no countries to offer here,
        // so the model is left as it is.
        if (const auto gateway = m_core->serversRepository()->apiV2Server(serverId))
            m_core->apiCountryModel()->updateModel(gateway->apiConfig.availableCountries,
                                                   gateway->apiConfig.serverCountryCode);
    });
}

// Both validators report to the same slots, so the rest of the road does not depend on which one
// prepareConfig() picked. A further kind of validator has to report both its outcome and its
// errors here, or the attempt would stay in Preparing.
void CoreSignalHandlers::initConnectRoad()
{
    connect(m_core->connectionUiController(), &ConnectionUiController::prepareConfig, this,
            &CoreSignalHandlers::prepareConfig);
    connect(m_core->subscriptionUiController(), &SubscriptionUiController::configValidated, this,
            &CoreSignalHandlers::onConfigValidated);
    connect(m_core->installUiController(), &InstallUiController::configValidated, this,
            &CoreSignalHandlers::onConfigValidated);
    // A validation that fails with an error shows its banner elsewhere; the
    // attempt must not stay in Preparing.
    connect(m_core->installUiController(), &InstallUiController::installationErrorOccurred, this,
            &CoreSignalHandlers::onValidationFailed);
    connect(m_core->subscriptionUiController(), &SubscriptionUiController::errorOccurred, this,
            &CoreSignalHandlers::onValidationFailed);
}

void CoreSignalHandlers::prepareConfig()
{
    ConnectionController *connection = m_core->connectionController();
    // Set before the server is looked up, so that an attempt without a default server goes from
    // Preparing to Disconnected, and those who follow the state see it end.
    connection->setConnectionState(Vpn::ConnectionState::Preparing);
    const QString serverId = m_core->serversController()->getDefaultServerId();
    if (serverId.isEmpty()) {
        connection->setConnectionState(Vpn::ConnectionState::Disconnected);
        return;
    }
    const ServerConfigType type = m_core->serversRepository()->serverConfigType(serverId);
    // Must be set before validateConfig() is called: a validator may answer before it returns. Set
    // afterwards, the flag would stay true once the answer had cleared it, and a later, unrelated
    // error would be taken for a failed validation.
    m_validating = true;
    // Servers that come from an API, new or legacy, are checked by the subscription side; the rest
    // by the install side.
    if (isApiV2ConfigType(type) || isLegacyApiConfigType(type))
        m_core->subscriptionUiController()->validateConfig();
    else
        m_core->installUiController()->validateConfig();
}

void CoreSignalHandlers::onConfigValidated(bool isValid)
{
    // Cleared first, whatever the outcome, so that an error emitted while the connection is being
    // opened is no longer counted as a validation error.
    m_validating = false;
    ConnectionController *connection = m_core->connectionController();
    if (!isValid) {
        connection->setConnectionState(Vpn::ConnectionState::Disconnected);
        return;
    }
    // A connection refused without an error (not allowed now, a drawer
    // instead of a banner) must not leave the attempt in Preparing.
    bool requested = false;
    // Notes whether openConnection() really asked for a connection. The lambda writes to a local
    // variable by reference, so the watch must be removed before this method returns, and a
    // request emitted later than the call to openConnection() would not be noticed.
    const QMetaObject::Connection watch = connect(connection, &ConnectionController::openConnectionRequested, this,
                                                  [&requested] { requested = true; });
    m_core->connectionUiController()->openConnection();
    disconnect(watch);
    // For example, when openConnection() just asks for the unsupported-connection drawer,
    // requested stays false and the attempt is ended here. A refusal reported with an error is
    // ended by the handlers in initPageControllerHandler().
    if (!requested && m_core->connectionUiController()->isConnectionInProgress())
        connection->setConnectionState(Vpn::ConnectionState::Disconnected);
}

// Also receives errors that have nothing to do with a connection attempt, since its two signals
// are general error signals of their controllers.
void CoreSignalHandlers::onValidationFailed()
{
    // Without this check, an error from some other operation would set a running connection to
    // Disconnected.
    if (!m_validating)
        return;
    m_validating = false;
    m_core->connectionController()->setConnectionState(Vpn::ConnectionState::Disconnected);
}

// Decided once: never after the installer started the program, only with
// automatic connection on and a server to connect to.
void CoreSignalHandlers::initAutoConnectAtStart()
{
    // This method is reached from connectAllHandlers() and again from storedServersLoaded; a timer
    // that is already there keeps the second call from arming another.
    if (m_autoConnectTimer)
        return;
    const StartOptions options = startOptions();
    if (options.arguments.contains(QLatin1String(kInstallerLaunchArgument)))
        return;
    if (!m_core->settingsController()->isAutoConnectEnabled())
        return;
    // Returns without making a timer, so the decision stays open for a list that loads later.
    if (m_core->serversController()->getDefaultServerId().isEmpty())
        return;
    m_autoConnectTimer = new QTimer(this);
    m_autoConnectTimer->setSingleShot(true);
    m_autoConnectTimer->setInterval(options.autoConnectDelay);
    connect(m_autoConnectTimer, &QTimer::timeout, this, [this] {
        // The timer is still emitting its signal here, so it is deleted from the event loop and
        // not on the spot.
        m_autoConnectTimer->deleteLater();
        // The user asked for this connection in the settings: it passes the
        // window's gate (an update start-up still keeps it shut).
        ConnectionUiController *connection = m_core->connectionUiController();
        // Has to come before the toggle, which would otherwise meet a closed gate.
        connection->kyAllowConnection(true);
        connection->toggleConnection();
    });
    m_autoConnectTimer->start();
}

// Not called by connectAllHandlers(): the tray may be made later than the rest of the wiring. That
// is why the current state is given to the handler first and the signal is followed from then on.
// Further calls do nothing, as CoreController already holds the handler.
void CoreSignalHandlers::initNotificationHandler()
{
    if (m_core->notificationHandler())
        return;
    NotificationHandler *handler = NotificationHandler::create(m_core);
    // Stored at once, since this pointer is what the check at the top relies on.
    m_core->setNotificationHandler(handler);
    ConnectionUiController *connection = m_core->connectionUiController();
    // A connection may have begun before the icon was made.
    if (connection->isConnected())
        handler->setConnectionState(Vpn::ConnectionState::Connected);
    else if (connection->isConnectionInProgress())
        handler->setConnectionState(Vpn::ConnectionState::Connecting);
    connect(m_core->connectionController(), &ConnectionController::connectionStateChanged, handler,
            &NotificationHandler::setConnectionState);
    connect(handler, &NotificationHandler::raiseRequested, m_core->pageController(), &PageController::raiseMainWindow);
    connect(handler, &NotificationHandler::connectRequested, connection,
            &ConnectionUiController::kyTrayConnectRequested);
    connect(handler, &NotificationHandler::disconnectRequested, connection,
            &ConnectionUiController::kyTrayDisconnectRequested);
    connect(handler, &NotificationHandler::quitRequested, connection, &ConnectionUiController::kyTrayQuitRequested);
    // The handler's own texts have to change with the language too, so it listens to the same
    // signal as the window's controllers in initTranslationHandler().
    connect(m_core, &CoreController::translationsUpdated, handler, &NotificationHandler::onTranslationsUpdated);
    // The website address is passed on when create() returned the system tray kind; for another
    // kind of handler the cast gives null and the connection is left out.
    if (auto *tray = qobject_cast<SystemTrayNotificationHandler *>(handler))
        connect(m_core, &CoreController::websiteUrlChanged, tray, &SystemTrayNotificationHandler::updateWebsiteUrl);
}

// Here settings reach the core controllers. What the split tunnelling pages show is wired
// separately, in initSplitTunnelingModelHandler().
void CoreSignalHandlers::initSettingsControllerHandler()
{
    connect(m_core->settingsUiController(), &SettingsUiController::strictKillSwitchEnabledChanged,
            m_core->connectionController(), &ConnectionController::requestKillSwitchModeChange);
    connectSettingsToSplitTunneling(m_core->settingsController(), m_core->ipSplitTunnelingController(),
                                    m_core->appSplitTunnelingController(), this);
}

void CoreSignalHandlers::initSplitTunnelingModelHandler()
{
    connectSplitTunnelingModels(m_core->appSettingsRepository(), m_core->ipSplitTunnelingUiController(),
                                m_core->allowedDnsUiController(), m_core->appSplitTunnelingUiController());
}

// The export controller does not touch the client list itself: it emits a request and the users
// controller does the work. Because this object is the connections' context, the lambdas start on
// its thread, whichever thread emitted the request.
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
            [this, users](const QString &serverId, int row, DockerContainer container) {
                // The job gets its own copies of the id, row and container, so it does not depend
                // on the signal's arguments. The users controller is captured as a bare pointer
                // and has to outlive the job, whose future is handed to m_revocations.
                m_revocations.track(QtConcurrent::run([users, serverId, row, container] {
                    users->revokeClient(serverId, row, container);
                }));
            });
    // Unlike the revocation above, a rename runs on this object's thread, as appending and
    // updating do.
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
    // An ordinary connection: when emitted from a pool thread it is queued, and the UI controller
    // is reached on its own thread.
    connect(installer, &InstallController::serverIsBusy, installUi, &InstallUiController::serverIsBusy);
    connect(installUi, &InstallUiController::cancelInstallation, installer, &InstallController::requestCancel);
    // Direct: the installer may emit these on a pool thread and needs them
    // handled before it goes on.
    connect(
        installer, &InstallController::clientRevocationRequested, this,
        [users](const QString &serverId, const ContainerConfig &config, DockerContainer container) {
            // This overload takes the container's configuration, where the export road gives a row
            // number. It runs on the emitting thread, so the users controller may be called from
            // the pool here, and the emit returns after the revocation has ended.
            users->revokeClient(serverId, config, container);
        },
        Qt::DirectConnection);
    connect(
        installer, &InstallController::clientAppendRequested, this,
        [users](const QString &serverId, const QString &clientId, const QString &clientName,
                DockerContainer container) { users->appendClient(serverId, clientId, clientName, container); },
        Qt::DirectConnection);
    // Otherwise the installer would go on holding a cached profile after the admin configuration
    // had been revoked.
    connect(users, &UsersController::adminConfigRevoked, installer, &InstallController::clearCachedProfile);
    // A server chosen in the pages is not the one whose credentials were typed.
    connect(m_core->serversUiController(), &ServersUiController::processedServerIdChanged, installUi,
            [installUi](const QString &serverId) {
                // An empty id means that no server was chosen, as after an import that found none,
                // so the typed credentials are kept.
                if (!serverId.isEmpty())
                    installUi->clearProcessedServerCredentials();
            });
}

// A language change makes a round through the core: the language controller emits
// updateTranslations, CoreController swaps the translator and emits translationsUpdated, and that
// signal goes back to the language controller, to the connection texts and, once made, to the
// tray.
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
    // The reset is turned into an ordinary change to the system's language, so it takes the same
    // road as a choice made by the user.
    connect(settingsUi, &SettingsUiController::resetLanguageToSystem, language,
            [language] { language->changeLanguage(language->getSystemLanguageEnum()); });
    SettingsController *settings = m_core->settingsController();
    // Reads the language from the settings when the signal arrives, and so enters the same slot as
    // the repository's own signal above.
    connect(settingsUi, &SettingsUiController::appLanguageChanged, language,
            [language, settings] { language->onAppLanguageChanged(settings->getAppLanguage()); });
}

// The repository is the source and the pages' list follows it: adding, editing and removing a
// server refresh the whole list, while a new default server has its own slot.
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
    // Connected after the updateModel connection above, so on the same thread the list already
    // contains the new server when the news is requested. News is fetched here just for servers
    // the gateway provides.
    connect(servers, &SecureServersRepository::serverAdded, this, [this](const QString &serverId) {
        if (m_core->serversRepository()->apiV2Server(serverId))
            m_core->apiNewsUiController()->fetchNews(false);
    });
    // The list loaded once the credential store answered: what the start
    // would have done with it.
    connect(servers, &SecureServersRepository::storedServersLoaded, this, [this] {
        // The UI controller is refreshed before it is asked about gateway servers, so keep this
        // order.
        m_core->serversUiController()->updateModel();
        if (m_core->serversUiController()->hasServersFromGatewayApi())
            m_core->apiNewsUiController()->fetchNews(false);
        // At start the default server's id may have been empty because the list was not loaded
        // yet; now the decision can be made with the real list.
        initAutoConnectAtStart();
    });
    // These two outcomes just redraw the list; neither starts an automatic connection.
    connect(servers, &SecureServersRepository::storedServersRecovered, serversUi, &ServersUiController::updateModel);
    connect(servers, &SecureServersRepository::storedServersUnreadable, serversUi, &ServersUiController::updateModel);
    // A restored backup brings a whole new server list.
    connect(m_core->settingsUiController(), &SettingsUiController::restoreBackupFinished, this, [this] {
        // The same refresh as after loading, but without initAutoConnectAtStart(): restoring a
        // backup in a running program does not start a connection from here.
        m_core->serversUiController()->updateModel();
        if (m_core->serversUiController()->hasServersFromGatewayApi())
            m_core->apiNewsUiController()->fetchNews(false);
    });
}

// The window's popups and drawers show what the native side reports.
void CoreSignalHandlers::initPageControllerHandler()
{
    PageController *pages = m_core->pageController();
    ConnectionUiController *connection = m_core->connectionUiController();
    // A refused or failed connection shows its banner and is over.
    connect(connection, &ConnectionUiController::connectionErrorOccurred, this, [this](ErrorCode errorCode) {
        // Without an error there is no banner, and the connection state stays untouched.
        if (errorCode == ErrorCode::NoError)
            return;
        // A refused OpenVPN profile says which line is to blame.
        const QString refusal = errorCode == ErrorCode::OpenVpnProfileNotSupported
                                    ? m_core->connectionController()->lastProfileRefusalText()
                                    : QString();
        // The refusal text may be empty even for a refused profile; the general banner for the
        // error code is shown then, so the user is told in either case.
        if (refusal.isEmpty())
            emit m_core->pageController()->showErrorMessage(errorCode);
        else
            emit m_core->pageController()->showErrorMessage(PageController::errorBanner(errorCode, refusal));
        // Done for both kinds of banner. This is what takes an attempt out of the Preparing state
        // set by prepareConfig().
        m_core->connectionController()->setConnectionState(Vpn::ConnectionState::Disconnected);
    });
    connect(connection, &ConnectionUiController::connectionRefusedWithDetail, this,
            [this](ErrorCode errorCode, const QString &message) {
                // The detail comes with the signal, so the connection controller is not asked for
                // a refusal text as it is above.
                emit m_core->pageController()->showErrorMessage(PageController::errorBanner(errorCode, message));
                m_core->connectionController()->setConnectionState(Vpn::ConnectionState::Disconnected);
            });
    SubscriptionUiController *subscription = m_core->subscriptionUiController();
    // showErrorMessage has one form for an error code and another for a finished banner text, so
    // qOverload has to name the one meant.
    connect(subscription, &SubscriptionUiController::errorOccurred, pages,
            qOverload<ErrorCode>(&PageController::showErrorMessage));
    connect(subscription, &SubscriptionUiController::unsupportedConnectDrawerRequested, pages,
            &PageController::unsupportedConnectDrawerRequested);
    // Opening the drawer does not change the connection state. For an attempt that passed
    // validation, onConfigValidated() notices that no connection was requested and ends it.
    connect(connection, &ConnectionUiController::unsupportedConnectDrawerRequested, pages,
            &PageController::unsupportedConnectDrawerRequested);
    connect(connection, &ConnectionUiController::connectionNotice, pages, &PageController::showNotificationMessage);
    connect(m_core->installUiController(), &InstallUiController::installationErrorOccurred, pages,
            qOverload<ErrorCode>(&PageController::showErrorMessage));
    connect(m_core->settingsUiController(), &SettingsUiController::errorOccurred, pages,
            qOverload<ErrorCode>(&PageController::showErrorMessage));
    // The passphrase of an encrypted key is asked in a drawer while the
    // login check waits.
    connect(m_core->installUiController(), &InstallUiController::passphraseRequestStarted, pages,
            &PageController::showPassphraseRequestDrawer);
    // The answer to the waiting login check: closing the drawer hands its result to the install
    // controller, without which the check would not get its passphrase.
    connect(pages, &PageController::passphraseRequestDrawerClosed, m_core->installUiController(),
            &InstallUiController::setEncryptedPassphrase);
    connect(m_core->updateUiController(), &UpdateUiController::updateFound, this, [this] {
        emit m_core->pageController()->goToPage(PageLoader::PageUpdate, true);
    });
}

} // namespace corvel
