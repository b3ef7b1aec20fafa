#pragma once

#include <QString>
#include <QStringList>

// Process-wide words that the share-link parsers share with the start-up
// constants of the client. Kept here, private to this library, until the
// client's common constants carry them.
namespace corvel::linkdefaults {

// Address and protocol of the local inbound through which the client's own
// traffic enters the proxy core.
inline QString localAddress() { return QStringLiteral("127.0.0.1"); }
inline QString inboundProtocol() { return QStringLiteral("socks"); }
constexpr int localInboundPort = 10808;

// Display name of one server of an ssd:// group: group, remarks, rate.
inline QString ssdServerNamePattern() { return QStringLiteral("%1 - %2 (rate %3)"); }

// Values of a vmess:// "allowInsecure" item that keep certificate checks on.
inline QStringList falsyWords()
{
    return {QStringLiteral("false"), QStringLiteral("False"), QStringLiteral("No"), QStringLiteral("Off"),
            QStringLiteral("0")};
}

// Transports that a vmess:// URI may name.
inline QStringList streamNetworks()
{
    return {QStringLiteral("tcp"), QStringLiteral("http"), QStringLiteral("ws"),
            QStringLiteral("kcp"), QStringLiteral("quic"), QStringLiteral("grpc")};
}

} // namespace corvel::linkdefaults
