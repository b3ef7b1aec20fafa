#pragma once

#include <QLocale>
#include <QObject>
#include <QThread>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/core/errorcode.h"

class QQmlApplicationEngine;
class SecureAppSettingsRepository;
class SecureQSettings;
class SecureServersRepository;

namespace corvel {

class AllowedDnsController;
class AllowedDnsModel;
class AllowedDnsUiController;
class ApiAccountInfoModel;
class ApiBenefitsModel;
class ApiCountryModel;
class ApiDevicesModel;
class ApiNewsUiController;
class ApiServicesModel;
class ApiSubscriptionPlansModel;
class AppSplitTunnelingController;
class AppSplitTunnelingModel;
class AppSplitTunnelingUiController;
class ClientManagementModel;
class ConnectionController;
class ConnectionUiController;
class ContainersModel;
class CoreSignalHandlers;
class CwgConfigModel;
class ExportController;
class ExportUiController;
class FocusController;
class Ikev2ConfigModel;
class ImportController;
class ImportUiController;
class InstallController;
class InstallUiController;
class IpSplitTunnelingController;
class IpSplitTunnelingModel;
class IpSplitTunnelingUiController;
class LanguageModel;
class LanguageUiController;
class LocaleTranslator;
class MtProxyConfigModel;
class NetworkReachabilityController;
class NewsController;
class NewsModel;
class NotificationHandler;
class OpenVpnConfigModel;
class PageController;
class ProtocolsModel;
class ServersController;
class ServersModel;
class ServersUiController;
class ServicesCatalogController;
class ServicesCatalogUiController;
class SettingsController;
class SettingsUiController;
class SftpConfigModel;
class Socks5ProxyConfigModel;
class StoreController;
class SubscriptionController;
class SubscriptionUiController;
class SystemController;
class TelemtConfigModel;
class TorConfigModel;
class TProxyConfigModel;
class UpdateController;
class UpdateUiController;
class UsersController;
class VpnConnection;
class WireGuardConfigModel;
class XrayConfigModel;
class XrayConfigSnapshotsModel;

// Builds the client's whole object graph on the GUI thread over the settings
// store: the two repositories (handed to the VPN object before any request),
// the core controllers, the models and the UI controllers. With a window
// engine it publishes every model and UI controller to the window's root
// context, under the names the window uses; the wiring between them is made
// by CoreSignalHandlers. Everything is created in the three create steps and
// published through publish(), nowhere else.
class CoreController : public QObject
{
    Q_OBJECT
public:
    CoreController(const QSharedPointer<VpnConnection> &vpnConnection, SecureQSettings *settings,
                   QQmlApplicationEngine *engine, QObject *parent = nullptr);
    ~CoreController() override;

    // Imports a key, link or configuration text given on the command line
    // (this start's or a later one's); text that does not parse is left
    // alone (the import records why). NoError when the server was stored.
    ErrorCode importConfigFromData(const QString &data);
    // Makes the server of that row the default one and toggles the
    // connection. While the list is still loading it waits for it; with the
    // window's connection gate closed, or without a server at that row, it
    // says on the console that it does nothing.
    void connectToServerByIndex(int index);
    void setQmlRoot();
    // What the window's first frame does not need: called once it is shown
    // (or, starting hidden, once the event loop runs).
    void startAfterFirstFrame();
    PageController *pageController() const { return m_pageController; }

    // Installs the translation of the locale (none for English, or when no
    // file fits), retranslates the window and tells about it.
    void updateTranslator(const QLocale &locale);

    QQmlApplicationEngine *engine() const { return m_engine; }
    // The root-context names set so far, in the order they were set.
    QStringList publishedNames() const { return m_publishedNames; }
    SecureServersRepository *serversRepository() const { return m_serversRepository; }
    SecureAppSettingsRepository *appSettingsRepository() const { return m_appSettingsRepository; }

    // The objects the signal handlers wire together.
    ServersController *serversController() const { return m_serversController; }
    UsersController *usersController() const { return m_usersController; }
    InstallController *installController() const { return m_installController; }
    ExportController *exportController() const { return m_exportController; }
    ClientManagementModel *clientManagementModel() const { return m_clientManagementModel; }
    ImportController *importController() const { return m_importController; }
    ConnectionController *connectionController() const { return m_connectionController; }
    SettingsController *settingsController() const { return m_settingsController; }
    NewsController *newsController() const { return m_newsController.get(); }
    ServicesCatalogController *servicesCatalogController() const { return m_servicesCatalogController.get(); }
    ConnectionUiController *connectionUiController() const { return m_connectionUiController; }
    InstallUiController *installUiController() const { return m_installUiController; }
    LanguageUiController *languageUiController() const { return m_languageUiController; }
    SettingsUiController *settingsUiController() const { return m_settingsUiController; }
    ServersUiController *serversUiController() const { return m_serversUiController; }
    SubscriptionUiController *subscriptionUiController() const { return m_subscriptionUiController; }
    ApiNewsUiController *apiNewsUiController() const { return m_apiNewsUiController; }
    UpdateUiController *updateUiController() const { return m_updateUiController; }
    ApiCountryModel *apiCountryModel() const { return m_apiCountryModel; }
    CoreSignalHandlers *signalHandlers() const { return m_signalHandlers; }
    // The tray's handler, made by the signal handlers as this object's child.
    NotificationHandler *notificationHandler() const { return m_notificationHandler; }
    void setNotificationHandler(NotificationHandler *handler) { m_notificationHandler = handler; }

    // Split tunnelling and the DNS exceptions.
    AppSplitTunnelingController *appSplitTunnelingController() const { return m_appSplitTunnelingController.get(); }
    IpSplitTunnelingController *ipSplitTunnelingController() const { return m_ipSplitTunnelingController; }
    AppSplitTunnelingUiController *appSplitTunnelingUiController() const { return m_appSplitTunnelingUiController; }
    IpSplitTunnelingUiController *ipSplitTunnelingUiController() const { return m_ipSplitTunnelingUiController; }
    AllowedDnsUiController *allowedDnsUiController() const { return m_allowedDnsUiController; }

signals:
    void translationsUpdated();
    void websiteUrlChanged(QString newUrl);

private:
    void createCoreControllers();
    void createModels();
    void createUiControllers();
    // Sets the root-context property when there is a window engine.
    void publish(const char *name, QObject *object);
    void followLogSetting();
    void tellServiceLogSetting();

    QQmlApplicationEngine *m_engine = nullptr;
    // Tells the service to follow the log setting; may wait for the service.
    std::unique_ptr<QThread> m_serviceLogSettingCall;
    SecureQSettings *m_settings = nullptr;
    QSharedPointer<VpnConnection> m_vpnConnection;

    LocaleTranslator *m_translator = nullptr;
    SecureServersRepository *m_serversRepository = nullptr;
    SecureAppSettingsRepository *m_appSettingsRepository = nullptr;

    // Core controllers; the plain ones have no parent and go with this one.
    ServersController *m_serversController = nullptr;
    std::unique_ptr<AppSplitTunnelingController> m_appSplitTunnelingController;
    UsersController *m_usersController = nullptr;
    IpSplitTunnelingController *m_ipSplitTunnelingController = nullptr;
    std::unique_ptr<AllowedDnsController> m_allowedDnsController;
    std::unique_ptr<ServicesCatalogController> m_servicesCatalogController;
    std::unique_ptr<SubscriptionController> m_subscriptionController;
    std::unique_ptr<StoreController> m_storeController;
    std::unique_ptr<NewsController> m_newsController;
    UpdateController *m_updateController = nullptr;
    InstallController *m_installController = nullptr;
    ExportController *m_exportController = nullptr;
    ImportController *m_importController = nullptr;
    ConnectionController *m_connectionController = nullptr;
    SettingsController *m_settingsController = nullptr;

    // Models.
    ContainersModel *m_containersModel = nullptr;
    ContainersModel *m_defaultServerContainersModel = nullptr;
    ServersModel *m_serversModel = nullptr;
    LanguageModel *m_languageModel = nullptr;
    IpSplitTunnelingModel *m_ipSplitTunnelingModel = nullptr;
    AllowedDnsModel *m_allowedDnsModel = nullptr;
    AppSplitTunnelingModel *m_appSplitTunnelingModel = nullptr;
    ProtocolsModel *m_protocolsModel = nullptr;
    OpenVpnConfigModel *m_openVpnConfigModel = nullptr;
    WireGuardConfigModel *m_wireGuardConfigModel = nullptr;
    CwgConfigModel *m_cwgConfigModel = nullptr;
    XrayConfigModel *m_xrayConfigModel = nullptr;
    XrayConfigSnapshotsModel *m_xrayConfigSnapshotsModel = nullptr;
    TorConfigModel *m_torConfigModel = nullptr;
    Ikev2ConfigModel *m_ikev2ConfigModel = nullptr;
    SftpConfigModel *m_sftpConfigModel = nullptr;
    Socks5ProxyConfigModel *m_socks5ProxyConfigModel = nullptr;
    MtProxyConfigModel *m_mtProxyConfigModel = nullptr;
    TelemtConfigModel *m_telemtConfigModel = nullptr;
    TProxyConfigModel *m_tproxyConfigModel = nullptr;
    ClientManagementModel *m_clientManagementModel = nullptr;
    ApiServicesModel *m_apiServicesModel = nullptr;
    ApiCountryModel *m_apiCountryModel = nullptr;
    ApiSubscriptionPlansModel *m_apiSubscriptionPlansModel = nullptr;
    ApiBenefitsModel *m_apiBenefitsModel = nullptr;
    ApiAccountInfoModel *m_apiAccountInfoModel = nullptr;
    ApiDevicesModel *m_apiDevicesModel = nullptr;
    NewsModel *m_newsModel = nullptr;

    // UI controllers.
    ConnectionUiController *m_connectionUiController = nullptr;
    FocusController *m_focusController = nullptr;
    InstallUiController *m_installUiController = nullptr;
    ImportUiController *m_importUiController = nullptr;
    ExportUiController *m_exportUiController = nullptr;
    LanguageUiController *m_languageUiController = nullptr;
    SettingsUiController *m_settingsUiController = nullptr;
    PageController *m_pageController = nullptr;
    ServersUiController *m_serversUiController = nullptr;
    IpSplitTunnelingUiController *m_ipSplitTunnelingUiController = nullptr;
    AllowedDnsUiController *m_allowedDnsUiController = nullptr;
    AppSplitTunnelingUiController *m_appSplitTunnelingUiController = nullptr;
    SystemController *m_systemController = nullptr;
    NetworkReachabilityController *m_networkReachabilityController = nullptr;
    ServicesCatalogUiController *m_servicesCatalogUiController = nullptr;
    SubscriptionUiController *m_subscriptionUiController = nullptr;
    ApiNewsUiController *m_apiNewsUiController = nullptr;
    UpdateUiController *m_updateUiController = nullptr;

    CoreSignalHandlers *m_signalHandlers = nullptr;
    NotificationHandler *m_notificationHandler = nullptr;
    QStringList m_publishedNames;
    bool m_startedAfterFirstFrame = false;
};

} // namespace corvel
