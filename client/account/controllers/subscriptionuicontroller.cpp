/*
 * Answers the window's subscription calls without contacting the gateway. validateConfig settles
 * its result at once, from a scripted value or the default server's containers, and delivers it
 * through the configValidated signal; the account and captcha slots change nothing.
 */
#include "client/account/controllers/subscriptionuicontroller.h"

#include <QDebug>
#include <QMetaObject>

#include "client/servers/controllers/serverscontroller.h"

namespace corvel {

// The controllers and models are kept as raw pointers and not deleted here, so they must outlive
// this object.
SubscriptionUiController::SubscriptionUiController(
    ServersController *serversController, ApiServicesModel *apiServicesModel,
    ServicesCatalogController *servicesCatalogController, SubscriptionController *subscriptionController,
    StoreController *storeController, ApiSubscriptionPlansModel *apiSubscriptionPlansModel,
    ApiBenefitsModel *apiBenefitsModel, ApiAccountInfoModel *apiAccountInfoModel, ApiCountryModel *apiCountryModel,
    ApiDevicesModel *apiDevicesModel, SettingsController *settingsController, ConnectionController *connectionController,
    QObject *parent)
    : QObject(parent),
      m_serversController(serversController),
      m_apiServicesModel(apiServicesModel),
      m_servicesCatalogController(servicesCatalogController),
      m_subscriptionController(subscriptionController),
      m_storeController(storeController),
      m_apiSubscriptionPlansModel(apiSubscriptionPlansModel),
      m_apiBenefitsModel(apiBenefitsModel),
      m_apiAccountInfoModel(apiAccountInfoModel),
      m_apiCountryModel(apiCountryModel),
      m_apiDevicesModel(apiDevicesModel),
      m_settingsController(settingsController),
      m_connectionController(connectionController)
{
}

void SubscriptionUiController::validateConfig()
{
    bool valid = false;
    // This tests whether an answer was set, not what it is: a scripted false is reported as false
    // even when the default server has containers.
    if (m_standInValidation)
        valid = *m_standInValidation;
    else
        valid = !m_serversController->getServerContainersMap(m_serversController->getDefaultServerId()).isEmpty();
    // Queued so that the signal comes after this call has returned, even for a caller on the same
    // thread. The result is captured by value, so later changes to the record do not alter it.
    QMetaObject::invokeMethod(this, [this, valid] { emit configValidated(valid); }, Qt::QueuedConnection);
}

void SubscriptionUiController::getAccountInfo(const QString &, bool)
{
    qDebug() << "SubscriptionUiController: no account information - the gateway is not available";
}

void SubscriptionUiController::onCaptchaSolved(const QString &, const QString &)
{
    // No request waits for a captcha.
}

void SubscriptionUiController::onRefreshCaptchaRequested()
{
    // No request waits for a captcha.
}

} // namespace corvel
