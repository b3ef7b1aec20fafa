/*
 * Default behaviour for route tables that lack a cheaper filter or source and mark rules, and the
 * reading of write failures. Callers use the two predicates to treat a repeated create or delete
 * as done.
 */
#include "platform/network/routetable.h"

#include <cerrno>

namespace corvel {

platform::Result<QList<Ipv4Route>> RouteTable::ipv4RoutesThrough(quint32 interfaceIndex) const
{
    platform::Result<QList<Ipv4Route>> routes = ipv4Routes();
    // A failed read skips the filter and is returned with its failure intact.
    if (routes)
        routes->removeIf([interfaceIndex](const Ipv4Route &route) { return route.interfaceIndex != interfaceIndex; });
    return routes;
}

std::optional<quint32> RouteTable::bestInterfaceFrom(const QHostAddress &, const QHostAddress &destination) const
{
    // Without rules by source, the source address cannot change the choice.
    return bestInterfaceFor(destination);
}

platform::Status RouteTable::routeTunnelSource(const QHostAddress &, quint32)
{
    // wasGoneAlready and wasThereAlready both reject EOPNOTSUPP, so a missing feature is not
    // mistaken for finished work.
    return platform::Failure::system("routeTunnelSource", EOPNOTSUPP);
}

platform::Status RouteTable::unrouteTunnelSource()
{
    return platform::Failure::system("unrouteTunnelSource", EOPNOTSUPP);
}

platform::Status RouteTable::routeMarkedSockets(quint16, quint32, const QHostAddress &)
{
    return platform::Failure::system("routeMarkedSockets", EOPNOTSUPP);
}

platform::Status RouteTable::unrouteMarkedSockets(quint16)
{
    return platform::Failure::system("unrouteMarkedSockets", EOPNOTSUPP);
}

bool wasThereAlready(const platform::Status &write)
{
    // A write that succeeded answers false: it created the entry itself.
    return !write && write.failure().is(EEXIST);
}

bool wasGoneAlready(const platform::Status &write)
{
    // The kernel says ESRCH for a route, ENOENT for a rule and EADDRNOTAVAIL
    // for an address.
    if (write)
        return false;
    const platform::Failure &failure = write.failure();
    return failure.is(ESRCH) || failure.is(ENOENT) || failure.is(EADDRNOTAVAIL);
}

} // namespace corvel
