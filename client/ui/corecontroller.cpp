/*
 * Builds the client's object graph and ties it to the window. The constructor creates the
 * repositories, then the controllers that work on them, then the models, and last the
 * window-facing controllers that join the two; publish() makes models and window-facing
 * controllers visible to QML by name. Signal handlers are connected once all of these exist. Work
 * that would delay the window is left to startAfterFirstFrame(), and setQmlRoot() has an effect
 * only after the engine has loaded its root object. The engine may be null, in which case the
 * objects exist but nothing is published.
 */
#include "client/ui/corecontroller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include "client/account/controllers/apinewsuicontroller.h"
#include "client/account/controllers/newscontroller.h"
#include "client/account/controllers/servicescatalogcontroller.h"
#include "client/account/controllers/servicescataloguicontroller.h"
#include "client/account/controllers/storecontroller.h"
#include "client/account/controllers/subscriptioncontroller.h"
#include "client/ui/controllers/subscriptionuicontroller.h"
#include "client/account/models/apiaccountinfomodel.h"
#include "client/account/models/apibenefitsmodel.h"
#include "client/account/models/apicountrymodel.h"
#include "client/account/models/apidevicesmodel.h"
#include "client/account/models/apiservicesmodel.h"
#include "client/account/models/apisubscriptionplansmodel.h"
#include "client/account/models/newsmodel.h"
#include "client/config/export/exportcontroller.h"
#include "client/config/import/importcontroller.h"
#include "client/connection/connectioncontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/models/alloweddnsmodel.h"
#include "client/models/appsplittunnelingmodel.h"
#include "client/models/clientmanagementmodel.h"
#include "client/models/containersmodel.h"
#include "client/models/cwgconfigmodel.h"
#include "client/models/ikev2configmodel.h"
#include "client/models/ipsplittunnelingmodel.h"
#include "client/models/languagemodel.h"
#include "client/models/mtproxyconfigmodel.h"
#include "client/models/openvpnconfigmodel.h"
#include "client/models/protocolsmodel.h"
#include "client/models/serversmodel.h"
#include "client/models/sftpconfigmodel.h"
#include "client/models/socks5proxyconfigmodel.h"
#include "client/models/telemtconfigmodel.h"
#include "client/models/torconfigmodel.h"
#include "client/models/tproxyconfigmodel.h"
#include "client/models/wireguardconfigmodel.h"
#include "client/models/xrayconfigmodel.h"
#include "client/models/xrayconfigsnapshotsmodel.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/servers/controllers/userscontroller.h"
#include "client/ui/controllers/alloweddnscontroller.h"
#include "client/ui/controllers/alloweddnsuicontroller.h"
#include "client/ui/controllers/appsplittunnelingcontroller.h"
#include "client/ui/controllers/appsplittunnelinguicontroller.h"
#include "client/ui/controllers/connectionuicontroller.h"
#include "client/ui/controllers/exportuicontroller.h"
#include "client/ui/controllers/focuscontroller.h"
#include "client/ui/controllers/importuicontroller.h"
#include "client/ui/controllers/installuicontroller.h"
#include "client/ui/controllers/ipsplittunnelingcontroller.h"
#include "client/ui/controllers/ipsplittunnelinguicontroller.h"
#include "client/ui/controllers/languageuicontroller.h"
#include "client/ui/controllers/networkreachabilitycontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/settingsuicontroller.h"
#include "client/ui/controllers/systemcontroller.h"
#include "client/ui/coresignalhandlers.h"
#include "client/ui/localetranslator.h"
#include "client/ui/pagecontroller.h"
#include "client/update/controllers/updatecontroller.h"
#include "client/update/controllers/updateuicontroller.h"
#include "common/logging/logger.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "resources/resourceroots.h"

namespace corvel {

// The order of the steps is a dependency chain: each creation step passes on pointers that the
// steps before it have set. Moving one up would hand null or unset pointers to constructors that
// store them.
CoreController::CoreController(const QSharedPointer<VpnConnection> &vpnConnection, SecureQSettings *settings,
                               QQmlApplicationEngine *engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_settings(settings), m_vpnConnection(vpnConnection)
{
    // A credential store that hangs holds up the list, never the window.
    m_serversRepository = new SecureServersRepository(settings, SecureServersRepository::InitialLoad::WhenKeyArrives, this);
    m_appSettingsRepository = new SecureAppSettingsRepository(settings, this);
    // The worker has had no request yet, so the direct call is safe.
    if (m_vpnConnection)
        m_vpnConnection->setRepositories(m_serversRepository, m_appSettingsRepository);

    // Models come before the window-facing controllers, which take them as constructor arguments,
    // and two of the models themselves need the settings repository created above.
    createCoreControllers();
    createModels();
    createUiControllers();

    // Connected after all the controllers and models exist, yet before the first model update, so
    // signals raised by that update already find their handlers.
    m_signalHandlers = new CoreSignalHandlers(this, this);
    m_signalHandlers->connectAllHandlers();

    m_serversUiController->updateModel();
    // News is requested at start only if the list already holds a server from the gateway; the
    // check therefore follows the model update.
    if (m_serversUiController->hasServersFromGatewayApi())
        m_apiNewsUiController->fetchNews(false);

    followLogSetting();

    // The translator must exist before updateTranslator(), which uses it without a null check. The
    // language controller exists by now too, so this first call also announces the site address.
    m_translator = new LocaleTranslator(resource_roots::translations, this);
    updateTranslator(m_appSettingsRepository->getAppLanguage());
}

// Members held by smart pointers are destroyed after this body but before the QObject children,
// which go in the base destructor. A child that borrowed such a pointer must therefore not use it
// in its own destructor.
CoreController::~CoreController()
{
    // Pool work uses the install and users controllers, children that go
    // after this body; the SSH layer's time-outs bound the wait.
    m_signalHandlers->waitForRevocations();
    m_installUiController->waitForPoolWork();
    // The call's own IPC client ends with its thread, while the application
    // still runs.
    if (m_serviceLogSettingCall)
        m_serviceLogSettingCall->wait();
}

// Ownership comes in two forms: controllers created with this object as parent are deleted as its
// children, while those made with make_unique have no parent and live in smart pointers. Later
// code borrows the second kind through get().
void CoreController::createCoreControllers()
{
    SecureServersRepository *servers = m_serversRepository;
    SecureAppSettingsRepository *settings = m_appSettingsRepository;
    m_serversController = new ServersController(servers, settings, this);
    m_appSplitTunnelingController = std::make_unique<AppSplitTunnelingController>(settings);
    m_usersController = new UsersController(servers, this);
    m_ipSplitTunnelingController = new IpSplitTunnelingController(settings, this);
    m_allowedDnsController = std::make_unique<AllowedDnsController>(settings);
    m_servicesCatalogController = std::make_unique<ServicesCatalogController>(settings);
    m_subscriptionController = std::make_unique<SubscriptionController>(servers, settings);
    m_storeController = std::make_unique<StoreController>(servers, settings);
    m_newsController = std::make_unique<NewsController>(settings, servers);
    m_updateController = new UpdateController(settings, this);
    m_installController = new InstallController(servers, settings, this);
    m_exportController = new ExportController(servers, settings, this);
    m_importController = new ImportController(servers, settings, this);
    // Receives the bare pointer, while the shared pointer stays in this class. It is null when the
    // constructor was given no connection, a case the constructor allows for.
    m_connectionController = new ConnectionController(servers, settings, m_vpnConnection.data(), this);
    m_settingsController = new SettingsController(servers, settings, this);
}

// Each publish() argument also assigns the member, so creation and publication happen in one
// expression. The creation runs even without an engine, because the argument is evaluated before
// publish() can return early. The quoted names are what QML looks up at run time, so the compiler
// will not notice a renamed one.
void CoreController::createModels()
{
    // Two separate instances of one class. ServersUiController later takes both, in this order,
    // and since their types are equal a swap would compile unnoticed.
    publish("ContainersModel", m_containersModel = new ContainersModel(this));
    publish("DefaultServerContainersModel", m_defaultServerContainersModel = new ContainersModel(this));
    publish("ServersModel", m_serversModel = new ServersModel(this));
    publish("LanguageModel", m_languageModel = new LanguageModel(this));
    publish("IpSplitTunnelingModel", m_ipSplitTunnelingModel = new IpSplitTunnelingModel(this));
    publish("AllowedDnsModel", m_allowedDnsModel = new AllowedDnsModel(this));
    publish("AppSplitTunnelingModel", m_appSplitTunnelingModel = new AppSplitTunnelingModel(this));
    publish("ProtocolsModel", m_protocolsModel = new ProtocolsModel(this));
    publish("OpenVpnConfigModel", m_openVpnConfigModel = new OpenVpnConfigModel(this));
    publish("WireGuardConfigModel", m_wireGuardConfigModel = new WireGuardConfigModel(this));
    publish("CwgConfigModel", m_cwgConfigModel = new CwgConfigModel(this));
    publish("XrayConfigModel", m_xrayConfigModel = new XrayConfigModel(this));
    // Takes the Xray model by pointer, so it has to stay below the line that creates that model.
    publish("XrayConfigSnapshotsModel", m_xrayConfigSnapshotsModel = new XrayConfigSnapshotsModel(
                                            m_appSettingsRepository, m_xrayConfigModel, this));
    publish("TorConfigModel", m_torConfigModel = new TorConfigModel(this));
    publish("Ikev2ConfigModel", m_ikev2ConfigModel = new Ikev2ConfigModel(this));
    publish("SftpConfigModel", m_sftpConfigModel = new SftpConfigModel(this));
    publish("Socks5ProxyConfigModel", m_socks5ProxyConfigModel = new Socks5ProxyConfigModel(this));
    publish("MtProxyConfigModel", m_mtProxyConfigModel = new MtProxyConfigModel(this));
    publish("TelemtConfigModel", m_telemtConfigModel = new TelemtConfigModel(this));
    publish("TProxyConfigModel", m_tproxyConfigModel = new TProxyConfigModel(this));
    publish("ClientManagementModel", m_clientManagementModel = new ClientManagementModel(this));
    publish("ApiServicesModel", m_apiServicesModel = new ApiServicesModel(this));
    publish("ApiCountryModel", m_apiCountryModel = new ApiCountryModel(this));
    publish("ApiSubscriptionPlansModel", m_apiSubscriptionPlansModel = new ApiSubscriptionPlansModel(this));
    publish("ApiBenefitsModel", m_apiBenefitsModel = new ApiBenefitsModel(this));
    publish("ApiAccountInfoModel", m_apiAccountInfoModel = new ApiAccountInfoModel(this));
    publish("ApiDevicesModel", m_apiDevicesModel = new ApiDevicesModel(this));
    publish("NewsModel", m_newsModel = new NewsModel(m_appSettingsRepository, this));
}

// Several objects are published under the plain name of a core controller: QML's
// "ConnectionController" is the ConnectionUiController, for example, and the core object of that
// name stays out of QML's reach.
void CoreController::createUiControllers()
{
    m_connectionUiController = new ConnectionUiController(m_connectionController, m_serversController, this);
    publish("ConnectionController", m_connectionUiController);

    // The focus controller works on the engine itself, so without one it is not created at all,
    // unlike the other controllers here.
    if (m_engine) {
        m_focusController = new FocusController(m_engine, this);
        publish("FocusController", m_focusController);
    }

    // Gets the same model instances that createModels() published, so this controller and the QML
    // pages work on shared objects rather than copies.
    m_installUiController = new InstallUiController(
        m_installController, m_serversController, m_settingsController, m_protocolsModel, m_usersController,
        m_cwgConfigModel, m_wireGuardConfigModel, m_openVpnConfigModel, m_xrayConfigModel, m_torConfigModel,
        m_ikev2ConfigModel, m_sftpConfigModel, m_socks5ProxyConfigModel, m_mtProxyConfigModel, m_telemtConfigModel,
        m_tproxyConfigModel, m_connectionController, this);
    publish("InstallController", m_installUiController);

    publish("ImportController", m_importUiController = new ImportUiController(m_importController, this));
    publish("ExportController", m_exportUiController = new ExportUiController(m_exportController, this));
    publish("LanguageUiController",
            m_languageUiController = new LanguageUiController(m_settingsController, m_languageModel, this));
    publish("SettingsController",
            m_settingsUiController = new SettingsUiController(m_settingsController, m_serversController, this));
    publish("PageController",
            m_pageController = new PageController(m_serversController, m_settingsController, this));
    // The constructor calls this controller right after the handlers are connected, to fill the
    // models passed here.
    publish("ServersUiController",
            m_serversUiController = new ServersUiController(m_serversController, m_settingsController, m_serversModel,
                                                            m_containersModel, m_defaultServerContainersModel, this));
    publish("IpSplitTunnelingController",
            m_ipSplitTunnelingUiController =
                new IpSplitTunnelingUiController(m_ipSplitTunnelingController, m_ipSplitTunnelingModel, this));
    // The get() pointer is only lent; the smart pointer made in createCoreControllers() remains
    // the owner.
    publish("AllowedDnsController", m_allowedDnsUiController = new AllowedDnsUiController(
                                        m_allowedDnsController.get(), m_allowedDnsModel, this));
    publish("AppSplitTunnelingController",
            m_appSplitTunnelingUiController = new AppSplitTunnelingUiController(
                m_appSplitTunnelingController.get(), m_appSplitTunnelingModel, this));
    // Starts without a root object, so getFileName() answers an empty path until setQmlRoot() has
    // passed one on.
    publish("SystemController", m_systemController = new SystemController(this));
    // Access until the system's network information is followed, after the
    // first frame.
    m_networkReachabilityController = new NetworkReachabilityController(nullptr, this);
    // One object under two names: QML code may use either and sees the same state.
    publish("NetworkReachabilityController", m_networkReachabilityController);
    publish("NetworkReachability", m_networkReachabilityController);
    publish("ServicesCatalogUiController",
            m_servicesCatalogUiController =
                new ServicesCatalogUiController(m_servicesCatalogController.get(), m_apiServicesModel, this));
    // Shares the services model with the catalogue controller above, so both act on one list. Five
    // more models and five controllers are passed by position, three of the controllers borrowed
    // from smart pointers.
    m_subscriptionUiController = new SubscriptionUiController(
        m_serversController, m_apiServicesModel, m_servicesCatalogController.get(), m_subscriptionController.get(),
        m_storeController.get(), m_apiSubscriptionPlansModel, m_apiBenefitsModel, m_apiAccountInfoModel,
        m_apiCountryModel, m_apiDevicesModel, m_settingsController, m_connectionController, this);
    publish("SubscriptionUiController", m_subscriptionUiController);
    publish("ApiNewsController",
            m_apiNewsUiController = new ApiNewsUiController(m_newsModel, m_newsController.get(), this));
    publish("UpdateController", m_updateUiController = new UpdateUiController(m_updateController, this));
}

// Sets a property on the root context, where all QML documents of this engine can see it, and
// records the name. The engine does not become the owner: the objects keep this controller as
// parent.
void CoreController::publish(const char *name, QObject *object)
{
    if (!m_engine)
        return;
    m_engine->rootContext()->setContextProperty(QString::fromLatin1(name), object);
    m_publishedNames.append(QString::fromLatin1(name));
}

// The logger is initialised only when the user's setting asks for it, as the second operand is
// skipped otherwise. A failure costs the log and a warning, while the start goes on.
void CoreController::followLogSetting()
{
    if (m_appSettingsRepository->isSaveLogs() && !Logger::init(false))
        qWarning("Initialization of debug subsystem failed");
}

// The service's log follows the client's setting at every start. Asking it
// waits up to a second while the service is down, so the call runs on a
// thread of its own (the IPC client is per thread), and only once the window
// is shown: it neither holds the window nor takes time from its first frame.
void CoreController::tellServiceLogSetting()
{
    // Read here, on the calling thread, and captured by value: the new thread gets a plain bool
    // and never touches the settings repository.
    const bool saveLogs = m_appSettingsRepository->isSaveLogs();
    // The thread object is kept so that the destructor can wait for it. Destroying a QThread that
    // is still running aborts the process, so this must not be replaced while a call is under way.
    m_serviceLogSettingCall.reset(QThread::create([saveLogs] { Logger::setServiceLogsEnabled(saveLogs); }));
    // Named before the start, because Qt takes the thread's system name from the object name at
    // that moment.
    m_serviceLogSettingCall->setObjectName(QStringLiteral("ServiceLogSetting"));
    m_serviceLogSettingCall->start();
}

// Turns the import controller's signals into a return value. The outcome begins as InternalError,
// so an import that reports nothing counts as failed; afterwards the last signal decides. The
// listener is a local object, so both connections end with this call and cannot write to a dead
// variable.
ErrorCode CoreController::importConfigFromData(const QString &data)
{
    qDebug("Importing the configuration given on the command line");
    // The import reports on the window's signals, each before its call returns.
    ErrorCode outcome = ErrorCode::InternalError;
    QObject listener;
    connect(m_importUiController, &ImportUiController::importFinished, &listener,
            [&outcome] { outcome = ErrorCode::NoError; });
    connect(m_importUiController, &ImportUiController::importErrorOccurred, &listener,
            [&outcome](ErrorCode error) { outcome = error; });
    // The import runs only if the data could be read as a configuration; otherwise the outcome is
    // whatever error the extraction reported.
    if (m_importUiController->extractConfigFromData(data))
        m_importUiController->importConfig();
    return outcome;
}

// Passes a command-line request through three checks in turn: the list has loaded, the window
// permits connections, and the position names a server. Failing the first postpones the request;
// failing either of the others drops it with a warning.
void CoreController::connectToServerByIndex(int index)
{
    // The list is still on its way from the credential store: the request
    // waits for it.
    if (m_serversRepository->isLoadingStoredList()) {
        qDebug("Server %d given on the command line waits for the server list", index);
        // Context object for both connections below. Whichever signal comes first schedules its
        // deletion, which removes the two connections together. As a child of this controller it
        // also goes if neither signal ever arrives.
        auto *waiting = new QObject(this);
        auto connectOnce = [this, index, waiting] {
            // Deferred rather than immediate, because this lambda is running on a connection that
            // belongs to the object. The repeated call then goes through all the checks afresh,
            // also when the stored list proved unreadable.
            waiting->deleteLater();
            connectToServerByIndex(index);
        };
        connect(m_serversRepository, &SecureServersRepository::storedServersLoaded, waiting, connectOnce);
        connect(m_serversRepository, &SecureServersRepository::storedServersUnreadable, waiting, connectOnce);
        return;
    }
    // The window opens the gate only for a connection it asked for itself.
    if (!m_connectionUiController->isConnectionAllowed()) {
        qWarning("--connect %d is ignored: this window connects only from its own connect button, once signed in",
                 index);
        return;
    }
    // An index without a server and a missing controller both end as an empty id, so one test
    // covers the two.
    const QString serverId = m_serversUiController ? m_serversUiController->getServerId(index) : QString();
    if (serverId.isEmpty()) {
        qWarning("--connect %d is ignored: there is no server at that position", index);
        return;
    }
    qDebug("Server %d given on the command line becomes the default", index);
    // toggleConnection() takes no server argument, so the choice has to be made beforehand through
    // the default server. The default stays changed afterwards.
    m_serversController->setDefaultServer(serverId);
    m_connectionUiController->toggleConnection();
}

// The flag makes repeated calls harmless for the steps below. A second run would, among other
// things, replace the log-setting thread while it might still be running.
void CoreController::startAfterFirstFrame()
{
    if (m_startedAfterFirstFrame)
        return;
    m_startedAfterFirstFrame = true;
    tellServiceLogSetting();
    m_networkReachabilityController->followSystem();
    m_signalHandlers->initNotificationHandler();
    m_updateController->startAutomaticChecks();
}

// Has to be called after the QML is loaded: before that, or when loading failed, the engine has no
// root objects and the system controller gets null. With several roots the first is taken.
void CoreController::setQmlRoot()
{
    if (!m_engine || !m_systemController)
        return;
    const QList<QObject *> roots = m_engine->rootObjects();
    m_systemController->setQmlRoot(roots.isEmpty() ? nullptr : roots.first());
}

// Switches the texts in a fixed order: first the translator, then the QML bindings, then the
// signals, so that listeners already find the new language in place. A locale without a
// translation is no error, and the remaining steps run all the same.
void CoreController::updateTranslator(const QLocale &locale)
{
    if (!m_translator->installFor(locale))
        qDebug() << "No translation for" << locale.name() << "- the texts stay in English";
    if (m_engine)
        m_engine->retranslate();
    emit translationsUpdated();
    // The site address is asked from the language controller again after each switch, so the
    // window can follow the language with its links.
    if (m_languageUiController)
        emit websiteUrlChanged(m_languageUiController->getCurrentSiteUrl(QString()));
}

} // namespace corvel
