#pragma once

#include "common/openvpn/openvpnservers.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvel {

// The addresses a name resolves to, of either family, in the resolver's order.
using HostLookup = std::function<QList<QHostAddress>(const QString &host)>;

// The system's resolver (QHostInfo::fromName), blocking.
QList<QHostAddress> systemHostLookup(const QString &host);

// What the kill switch lets through for a profile: every IPv4 address of
// every server OpenVPN may try. The service takes IPv4 ranges only, and
// OpenVPN may fall back to any server and any of its A records.
struct OpenVpnServerAddresses
{
    QStringList ipv4;       // each address once, in the servers' order
    QString unresolvedHost; // the first name with no usable IPv4 address; empty when none
    bool complete() const { return unresolvedHost.isEmpty() && !ipv4.isEmpty(); }
};

// Literal addresses are taken as written; each name is looked up once, and
// of its answer only the addresses a server can have (isUsableServerIpv4Text).
OpenVpnServerAddresses resolveOpenVpnServerAddresses(const QList<OpenVpnServer> &servers,
                                                     const HostLookup &lookup = systemHostLookup);

// The most addresses taken; a resolver's answer beyond them is not.
inline constexpr qsizetype maxOpenVpnServerAddresses = 1024;

} // namespace corvel
