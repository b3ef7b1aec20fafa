#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Credentials and port of the local SOCKS inbound, kept by the caller for
// the one process that may use the inbound.
struct InboundAuth
{
    QString user;
    QString password;
    int port = 0;
};

// Moves the first SOCKS inbound of an Xray configuration to a free loopback
// port and makes it require a user name and password. Throws
// std::runtime_error, leaving the configuration unchanged, when no loopback
// port can be bound.
InboundAuth EnsureInboundAuth(QJsonObject &config);

// 2n lowercase hex digits from n bytes of the system's secure random source.
QString randomHexString(int byteCount);

} // namespace corvel
