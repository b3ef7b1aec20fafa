/*
 * Builds a connection request only from input that passes every check: read() puts the server
 * through isServer(), bounds the other two values, and returns a whole request or nothing, without
 * telling which check failed.
 */
#include "common/ikev2/ikev2connectionrequest.h"

#include <QHostAddress>

#include <algorithm>

#include "common/vless/hostname.h"
#include "platform/strongswan/ikeconnectionprofile.h"

namespace corvel {

bool Ikev2ConnectionRequest::isServer(const QString &server)
{
    if (std::any_of(server.cbegin(), server.cend(), [](QChar c) { return c.isSpace() || c.isNull(); })
        || isNonCanonicalIpv4Host(server) || !platform::IkeConnectionProfile::isServerAddress(server))
        return false;
    // This parses and looks nothing up, so a null address means a host name, which the address
    // rules below do not concern. Tolerant comparison also catches mapped forms such as
    // ::ffff:0.0.0.0.
    const QHostAddress address(server);
    if (address.isNull())
        return true;
    // charon reads an unspecified address as "any peer".
    return !address.isEqual(QHostAddress::AnyIPv4, QHostAddress::TolerantConversion)
        && !address.isEqual(QHostAddress::AnyIPv6, QHostAddress::TolerantConversion) && !address.isMulticast()
        && !address.isBroadcast();
}

std::optional<Ikev2ConnectionRequest> Ikev2ConnectionRequest::read(const QString &server,
                                                                    const QByteArray &certificate,
                                                                    const QString &password)
{
    // An empty password passes. Its size counts UTF-16 units, not bytes: 1024 pass, 1025 do not.
    if (!isServer(server) || certificate.isEmpty() || certificate.size() > kMaxCertificateBytes
        || password.size() > kMaxPasswordLength || password.contains(QChar(0)))
        return std::nullopt;
    return Ikev2ConnectionRequest { server, certificate, password };
}

} // namespace corvel
