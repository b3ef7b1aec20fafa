#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

#include "common/core/errorcode.h"

namespace corvel {

// What a transport answers to one gateway request.
struct GatewayAnswer
{
    ErrorCode error = ErrorCode::ApiNotFoundError;
    QByteArray body;
};

// The one way a gateway request could leave the machine. The product installs
// none, so nothing is sent; tests install one that talks to a local stub.
class GatewayTransport
{
public:
    virtual ~GatewayTransport() = default;
    // `path` has its "%1" already replaced by the endpoint. Runs on the
    // calling thread and returns once answered or timed out.
    virtual GatewayAnswer post(const QString &path, const QJsonObject &payload, int timeoutMs) = 0;
};

// The transport every gateway controller of this process uses; null when
// none is installed (the product's state).
std::shared_ptr<GatewayTransport> installedGatewayTransport();
// Replaces it (null removes it); returns the one installed before.
std::shared_ptr<GatewayTransport> installGatewayTransport(std::shared_ptr<GatewayTransport> transport);

} // namespace corvel
