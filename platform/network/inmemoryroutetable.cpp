#include "platform/network/inmemoryroutetable.h"

#include <QtEndian>

namespace corvel {

void InMemoryRouteTable::addInterface(const NetworkInterfaceRow &row, const Ipv4InterfaceRow &ipv4Row)
{
    m_interfaces.insert(row.index, row);
    m_ipv4Rows.insert(row.index, ipv4Row);
}

void InMemoryRouteTable::removeInterface(quint32 index)
{
    m_interfaces.remove(index);
    m_ipv4Rows.remove(index);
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

const NetworkInterfaceRow *InMemoryRouteTable::rowByLuid(InterfaceLuid luid) const
{
    for (const NetworkInterfaceRow &row : m_interfaces) {
        if (luid != 0 && row.luid == luid)
            return &row;
    }
    return nullptr;
}

std::optional<InterfaceLuid> InMemoryRouteTable::luidFromName(const QString &name) const
{
    for (const NetworkInterfaceRow &row : m_interfaces) {
        if (row.name == name)
            return row.luid;
    }
    return std::nullopt;
}

std::optional<InterfaceLuid> InMemoryRouteTable::luidFromGuid(const QUuid &guid) const
{
    for (const NetworkInterfaceRow &row : m_interfaces) {
        if (!guid.isNull() && row.guid == guid && faultOf(row.luid) != Fault::Transient)
            return row.luid;
    }
    return std::nullopt;
}

std::optional<QString> InMemoryRouteTable::nameFromLuid(InterfaceLuid luid) const
{
    if (const NetworkInterfaceRow *row = rowByLuid(luid))
        return row->name;
    return std::nullopt;
}

std::optional<QUuid> InMemoryRouteTable::guidFromLuid(InterfaceLuid luid) const
{
    if (const NetworkInterfaceRow *row = rowByLuid(luid))
        return row->guid;
    return std::nullopt;
}

std::optional<NetworkInterfaceRow> InMemoryRouteTable::interfaceRowByLuid(InterfaceLuid luid) const
{
    const NetworkInterfaceRow *row = rowByLuid(luid);
    if (!row || faultOf(luid) == Fault::Transient || m_failingInterfaceRows.contains(row->index))
        return std::nullopt;
    NetworkInterfaceRow answer = *row;
    if (faultOf(luid) == Fault::Mismatch) {
        // Another adapter took the place between two look-ups.
        answer.guid = QUuid::createUuidV5(row->guid, QStringLiteral("other"));
        answer.luid = luid + 1;
    }
    return answer;
}

std::optional<Ipv4InterfaceRow> InMemoryRouteTable::ipv4InterfaceRowByLuid(InterfaceLuid luid) const
{
    const NetworkInterfaceRow *row = rowByLuid(luid);
    if (!row || faultOf(luid) == Fault::Transient)
        return std::nullopt;
    return ipv4InterfaceRow(row->index);
}

std::optional<QList<NetworkInterfaceRow>> InMemoryRouteTable::interfaceTable() const
{
    if (!m_interfaceTableReadable)
        return std::nullopt;
    return m_interfaces.values();
}

std::optional<QList<AdapterEntry>> InMemoryRouteTable::adapterTable() const
{
    if (!m_interfaceTableReadable)
        return std::nullopt;
    QList<AdapterEntry> adapters;
    for (const NetworkInterfaceRow &row : m_interfaces) {
        AdapterEntry adapter;
        adapter.guidName = bracedGuidText(row.guid);
        adapter.name = row.name;
        adapter.index = row.index;
        adapter.luid = row.luid;
        adapter.operationalUp = row.operationalUp;
        adapter.ipv4Addresses = m_addresses.value(row.index);
        adapter.ipv4DnsServers = m_dnsServers.value(row.index);
        adapters.append(adapter);
    }
    return adapters;
}

bool InMemoryRouteTable::setIpv4InterfaceMetric(InterfaceLuid luid, bool automatic, quint32 metric)
{
    ++m_ipv4SetCount;
    const NetworkInterfaceRow *row = rowByLuid(luid);
    if (!row || !m_ipv4Rows.contains(row->index) || faultOf(luid) == Fault::SetFails)
        return false;
    if (faultOf(luid) == Fault::SetIgnored)
        return true;
    Ipv4InterfaceRow &ipv4 = m_ipv4Rows[row->index];
    ipv4.automaticMetric = automatic;
    if (!automatic)
        ipv4.metric = metric;
    return true;
}

} // namespace corvel
