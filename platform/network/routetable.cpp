#include "platform/network/routetable.h"

namespace corvel {

QString bracedGuidText(const QUuid &guid)
{
    return guid.toString(QUuid::WithBraces).toLower();
}

std::optional<QList<Ipv4Route>> RouteTable::ipv4RoutesThrough(quint32 interfaceIndex) const
{
    std::optional<QList<Ipv4Route>> routes = ipv4Routes();
    if (routes)
        routes->removeIf([interfaceIndex](const Ipv4Route &route) { return route.interfaceIndex != interfaceIndex; });
    return routes;
}

std::optional<quint32> RouteTable::bestInterfaceFrom(const QHostAddress &, const QHostAddress &destination) const
{
    return bestInterfaceFor(destination);
}

quint32 RouteTable::routeTunnelSource(const QHostAddress &, quint32)
{
    return platform::system_error::NotSupported;
}

quint32 RouteTable::unrouteTunnelSource()
{
    return platform::system_error::NotSupported;
}

quint32 RouteTable::routeMarkedSockets(quint16, quint32, const QHostAddress &)
{
    return platform::system_error::NotSupported;
}

quint32 RouteTable::unrouteMarkedSockets(quint16)
{
    return platform::system_error::NotSupported;
}

} // namespace corvel
