#pragma once

#include <QObject>

#include "common/core/errorcode.h"

namespace corvel {

class ApiServicesModel;
class ServicesCatalogController;

// Fills the service catalogue model from the gateway for the window.
class ServicesCatalogUiController : public QObject
{
    Q_OBJECT
public:
    ServicesCatalogUiController(ServicesCatalogController *servicesCatalogController, ApiServicesModel *apiServicesModel,
                                QObject *parent = nullptr);

public slots:
    // False, with errorOccurred, when the catalogue could not be read.
    bool fillAvailableServices();

signals:
    void errorOccurred(corvel::ErrorCode errorCode);

private:
    ServicesCatalogController *m_servicesCatalogController;
    ApiServicesModel *m_apiServicesModel;
};

} // namespace corvel
