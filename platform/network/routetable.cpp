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

} // namespace corvel
