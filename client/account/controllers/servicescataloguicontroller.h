#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include "common/core/errorcode.h"

namespace corvel {

class ApiServicesModel;
class ServicesCatalogController;

// Reads the gateway's catalogue into the model and selects its first row;
// on failure the model keeps what it showed.
ErrorCode fillServicesModel(ServicesCatalogController *servicesCatalogController, ApiServicesModel *apiServicesModel);

// Fills the service catalogue model from the gateway and tells the window
// about the selected service.
class ServicesCatalogUiController : public QObject
{
    Q_OBJECT
public:
    ServicesCatalogUiController(ServicesCatalogController *servicesCatalogController, ApiServicesModel *apiServicesModel,
                                QObject *parent = nullptr);

public slots:
    // False, with errorOccurred, when the catalogue could not be read.
    bool fillAvailableServices();

    QJsonObject getSelectedServiceInfo();
    QString getSelectedServiceType();
    QString getSelectedServiceProtocol();
    QString getSelectedServiceName();
    QJsonArray getSelectedServiceCountries();
    QString getCountryCode();
    QString getStoreEndpoint();
    QVariant getSelectedServiceData(const QString &roleString);

signals:
    void errorOccurred(corvel::ErrorCode errorCode);

private:
    ServicesCatalogController *m_servicesCatalogController;
    ApiServicesModel *m_apiServicesModel;
};

} // namespace corvel
