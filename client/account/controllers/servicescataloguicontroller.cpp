/*
 * Loads the service catalogue into the model and lets the window read the selected service from
 * there. fillServicesModel does the work without any signal, so it can be used outside the
 * QObject, and fillAvailableServices wraps it and turns a failure into errorOccurred. The getters
 * answer from the model, so a fill has to succeed before they can reflect the gateway's catalogue.
 */
#include "client/account/controllers/servicescataloguicontroller.h"

#include "client/account/controllers/servicescatalogcontroller.h"
#include "client/account/models/apiservicesmodel.h"

namespace corvel {

ErrorCode fillServicesModel(ServicesCatalogController *servicesCatalogController, ApiServicesModel *apiServicesModel)
{
    // The catalogue goes into a local object first, so the model is touched only after a
    // successful fetch.
    QJsonObject services;
    const ErrorCode error = servicesCatalogController->fetchServices(services);
    if (error != ErrorCode::NoError)
        return error;
    apiServicesModel->updateModel(services);
    // The selection follows the update because it refers to the new rows; a catalogue that yields
    // no rows selects nothing and is still a success.
    if (apiServicesModel->rowCount() > 0)
        apiServicesModel->setServiceIndex(0);
    return ErrorCode::NoError;
}

// Neither pointer is owned or tested for null here, so both objects must exist and outlive this
// one.
ServicesCatalogUiController::ServicesCatalogUiController(ServicesCatalogController *servicesCatalogController,
                                                         ApiServicesModel *apiServicesModel, QObject *parent)
    : QObject(parent), m_servicesCatalogController(servicesCatalogController), m_apiServicesModel(apiServicesModel)
{
}

bool ServicesCatalogUiController::fillAvailableServices()
{
    const ErrorCode error = fillServicesModel(m_servicesCatalogController, m_apiServicesModel);
    if (error != ErrorCode::NoError) {
        emit errorOccurred(error);
        return false;
    }
    return true;
}

// The getters keep no copy: each call asks the model again and so follows a changed selection.
QJsonObject ServicesCatalogUiController::getSelectedServiceInfo() { return m_apiServicesModel->getSelectedServiceInfo(); }
QString ServicesCatalogUiController::getSelectedServiceType() { return m_apiServicesModel->getSelectedServiceType(); }
QString ServicesCatalogUiController::getSelectedServiceProtocol()
{
    return m_apiServicesModel->getSelectedServiceProtocol();
}
QString ServicesCatalogUiController::getSelectedServiceName() { return m_apiServicesModel->getSelectedServiceName(); }
QJsonArray ServicesCatalogUiController::getSelectedServiceCountries()
{
    return m_apiServicesModel->getSelectedServiceCountries();
}
QString ServicesCatalogUiController::getCountryCode() { return m_apiServicesModel->getCountryCode(); }
QString ServicesCatalogUiController::getStoreEndpoint() { return m_apiServicesModel->getStoreEndpoint(); }
QVariant ServicesCatalogUiController::getSelectedServiceData(const QString &roleString)
{
    return m_apiServicesModel->getSelectedServiceData(roleString);
}

} // namespace corvel
