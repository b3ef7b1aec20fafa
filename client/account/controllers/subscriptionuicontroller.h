#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "common/core/errorcode.h"

namespace corvel {

class ApiAccountInfoModel;
class ApiBenefitsModel;
class ApiCountryModel;
class ApiDevicesModel;
class ApiServicesModel;
class ApiSubscriptionPlansModel;
class ConnectionController;
class ServersController;
class ServicesCatalogController;
class SettingsController;
class StoreController;
class SubscriptionController;

// The window's handle on the account's subscription and the servers the
// gateway issued. Until the gateway client is built it answers as a client
// whose backend is not there: account reads find nothing, and the check
// before connecting answers from the stored record alone.
class SubscriptionUiController : public QObject
{
    Q_OBJECT
public:
    SubscriptionUiController(ServersController *serversController, ApiServicesModel *apiServicesModel,
                             ServicesCatalogController *servicesCatalogController,
                             SubscriptionController *subscriptionController, StoreController *storeController,
                             ApiSubscriptionPlansModel *apiSubscriptionPlansModel, ApiBenefitsModel *apiBenefitsModel,
                             ApiAccountInfoModel *apiAccountInfoModel, ApiCountryModel *apiCountryModel,
                             ApiDevicesModel *apiDevicesModel, SettingsController *settingsController,
                             ConnectionController *connectionController, QObject *parent = nullptr);

    // The validation's answer; without one, whether the default server holds
    // a container configuration. Tests script it.
    void setStandInValidation(std::optional<bool> valid) { m_standInValidation = valid; }

public slots:
    // Answers configValidated later, on this object's thread.
    void validateConfig();
    void getAccountInfo(const QString &serverId, bool reload);
    void onCaptchaSolved(const QString &captchaId, const QString &solution);
    void onRefreshCaptchaRequested();

signals:
    void errorOccurred(corvel::ErrorCode errorCode);
    void subscriptionRefreshNeeded();
    void configValidated(bool isValid);
    void unsupportedConnectDrawerRequested();
    void captchaRequired(QString captchaId, QString captchaImageBase64, QString hint);
    void captchaFlowDismissRequested();
    void subscriptionExpiredOnServer();
    void renewalLinkReceived(QString url);

private:
    ServersController *m_serversController;
    ApiServicesModel *m_apiServicesModel;
    ServicesCatalogController *m_servicesCatalogController;
    SubscriptionController *m_subscriptionController;
    StoreController *m_storeController;
    ApiSubscriptionPlansModel *m_apiSubscriptionPlansModel;
    ApiBenefitsModel *m_apiBenefitsModel;
    ApiAccountInfoModel *m_apiAccountInfoModel;
    ApiCountryModel *m_apiCountryModel;
    ApiDevicesModel *m_apiDevicesModel;
    SettingsController *m_settingsController;
    ConnectionController *m_connectionController;
    std::optional<bool> m_standInValidation;
};

} // namespace corvel
