#include "client/account/controllers/servicescataloguicontroller.h"

#include "client/account/controllers/servicescatalogcontroller.h"

#include <QJsonObject>

namespace corvel {

ServicesCatalogUiController::ServicesCatalogUiController(ServicesCatalogController *servicesCatalogController,
                                                         ApiServicesModel *apiServicesModel, QObject *parent)
    : QObject(parent), m_servicesCatalogController(servicesCatalogController), m_apiServicesModel(apiServicesModel)
{
}

bool ServicesCatalogUiController::fillAvailableServices()
{
    QJsonObject services;
    const ErrorCode error = m_servicesCatalogController->fetchServices(services);
    if (error != ErrorCode::NoError) {
        emit errorOccurred(error);
        return false;
    }
    // The catalogue model shows no rows yet, whatever the gateway offers.
    Q_UNUSED(services);
    return true;
}

} // namespace corvel
