#include "platform/network/inmemoryroutetable.h"

#include <QtEndian>

namespace corvel {

void InMemoryRouteTable::addInterface(const NetworkInterfaceRow &row, const Ipv4InterfaceRow &ipv4Row)
{
    m_interfaces.insert(row.index, row);
    m_ipv4Rows.insert(row.index, ipv4Row);
}

void InMemoryRouteTable::addRoute(const Ipv4Route &route)
{
    m_routes.append(route);
}

std::optional<QList<Ipv4Route>> InMemoryRouteTable::ipv4Routes() const
{
    if (!m_routesReadable)
        return std::nullopt;
    return m_routes;
}

std::optional<NetworkInterfaceRow> InMemoryRouteTable::interfaceRow(quint32 index) const
{
    if (m_failingInterfaceRows.contains(index) || !m_interfaces.contains(index))
        return std::nullopt;
    return m_interfaces.value(index);
}

std::optional<Ipv4InterfaceRow> InMemoryRouteTable::ipv4InterfaceRow(quint32 index) const
{
    if (m_failingIpv4Rows.contains(index) || !m_ipv4Rows.contains(index))
        return std::nullopt;
    return m_ipv4Rows.value(index);
}

std::optional<quint32> InMemoryRouteTable::bestInterfaceFor(const QHostAddress &destination) const
{
    if (destination.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const quint32 target = destination.toIPv4Address();
    const Ipv4Route *best = nullptr;
    for (const Ipv4Route &route : m_routes) {
        const quint32 mask = route.prefixLength == 0 ? 0 : ~quint32(0) << (32 - route.prefixLength);
        if ((target & mask) != (qFromBigEndian(route.destination) & mask))
            continue;
        if (!best || route.prefixLength > best->prefixLength
            || (route.prefixLength == best->prefixLength && route.metric < best->metric))
            best = &route;
    }
    if (!best)
        return std::nullopt;
    return best->interfaceIndex;
}

} // namespace corvel
