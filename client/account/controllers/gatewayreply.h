#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "client/account/controllers/protocolkeydata.h"
#include "common/core/errorcode.h"

namespace corvel {

// A gateway reply is outside input: read as an object within the import's
// size and depth bounds, empty when it is not one or lies beyond them.
QJsonObject readGatewayReplyObject(const QByteArray &reply);

// The server configuration the reply's "config" carries (a "vpn://" key or
// its URL-safe Base64 body, compressed or plain). For "cwg" the client
// private key fills its placeholder and the CorvelWG interface values of
// "last_config" are copied into the protocol object. ApiConfigEmptyError
// for an empty, undecodable or oversized configuration and for a "cwg" one
// without containers.
ErrorCode decodeConfigFromReply(const QByteArray &reply, const QString &serviceProtocol,
                                const ProtocolKeyData &protocolData, QJsonObject &config);

// Sets the service's type, protocol and user country in the configuration's
// "api_config", and copies the reply's "service_info" into it for a
// configuration of version 2.
void fillApiConfig(QJsonObject &config, const QString &serviceType, const QString &serviceProtocol,
                   const QString &userCountryCode, const QByteArray &reply);

} // namespace corvel
