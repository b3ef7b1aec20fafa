#include "client/account/controllers/servicescatalogcontroller.h"

#include "client/account/controllers/gatewayreply.h"
#include "client/account/gateway/gatewaycontroller.h"
#include "client/account/gateway/gatewayrequestpayload.h"

namespace corvel {

ErrorCode ServicesCatalogController::fetchServices(QJsonObject &services)
{
    QByteArray reply;
    const ErrorCode code = gatewayControllerFor(m_appSettingsRepository, false)
                               ->sendRequest(QStringLiteral("%1v1/services"),
                                             gatewayRequestPayload(m_appSettingsRepository), reply);
    if (code != ErrorCode::NoError)
        return code;
    if (!reply.contains("services"))
        return ErrorCode::ApiServicesMissingError;
    // A reply that names "services" but is no object within the bounds of
    // outside input is no catalogue either.
    const QJsonObject catalogue = readGatewayReplyObject(reply);
    if (catalogue.isEmpty())
        return ErrorCode::ApiServicesMissingError;
    services = catalogue;
    return ErrorCode::NoError;
}

} // namespace corvel
