#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>

#include <optional>

#include "platform/network/routetable.h"

namespace corvel {

// Keeps IPv6 from leaving outside an IPv4 tunnel: the unique-local and
// global unicast prefixes are routed to the loopback interface. A route is
// one of ours by interface, on-link next hop, metric 0, the network
// management protocol and one of the prefixes.
class Ipv6Block
{
public:
    explicit Ipv6Block(RouteTable &routes);

    // All three routes or none.
    bool install();
    // Removes every route of ours; what cannot be removed stays and the
    // answer is false.
    bool lift();

private:
    std::optional<NetworkInterfaceRow> firstLoopback() const;
    std::optional<QList<Ipv6Route>> blockRoutes(quint32 loopbackIndex) const;
    bool isOurs(const Ipv6Route &route, quint32 loopbackIndex) const;
    bool isOneOfThePrefixes(const Ipv6Route &route) const;
    bool allInstalled(const QList<Ipv6Route> &wanted, quint32 loopbackIndex) const;
    void rollBack(const QList<Ipv6Route> &created);

    RouteTable &m_routes;
    QList<QPair<QHostAddress, int>> m_prefixes;
};

} // namespace corvel
