#include "client/connection/openvpn/tunnelproof.h"

#include <QtEndian>

#include <optional>

#include "client/connection/openvpn/openvpnlines.h"
#include "platform/network/routetable.h"
#include "platform/network/tunnellink.h"

namespace corvel {

namespace {

// A half-default route's next hop must be a real neighbour: a usable address,
// not a mask written where an address belongs, not our own tunnel address.
bool isUsableNextHop(const QString &nextHop, const QString &localAddress)
{
    return isUsableIpv4Address(nextHop) && !isContiguousNetmask(nextHop) && nextHop != localAddress;
}

// The one next hop of a half, or nothing when it has none or several.
std::optional<QString> halfNextHop(const QList<TunnelProofRoute> &routes, int index, const QString &destination,
                                   const QString &localAddress, bool *refused)
{
    std::optional<QString> nextHop;
    for (const TunnelProofRoute &route : routes) {
        if (route.interfaceIndex != index || route.prefixLength != 1 || route.destination != destination)
            continue;
        if (!isUsableNextHop(route.nextHop, localAddress) || (nextHop && *nextHop != route.nextHop)) {
            *refused = true;
            return std::nullopt;
        }
        nextHop = route.nextHop;
    }
    return nextHop;
}

QString dotted(quint32 networkOrder)
{
    return QHostAddress(qFromBigEndian(networkOrder)).toString();
}

} // namespace

TunnelProof evaluateTunnelProof(const TunnelProofExpectation &expected,
                                const QList<TunnelProofAdapter> &adapters,
                                const QList<TunnelProofRoute> &routes)
{
    if (!isLinkName(expected.link) || !isUsableIpv4Address(expected.localAddress)
        || !isUsableIpv4Address(expected.dnsServer))
        return {};

    const TunnelProofAdapter *adapter = nullptr;
    for (const TunnelProofAdapter &candidate : adapters) {
        if (candidate.name != expected.link)
            continue;
        if (adapter)
            return {}; // two adapters claim the link: which one carries the tunnel is unknown
        adapter = &candidate;
    }
    if (!adapter || adapter->index <= 0 || !adapter->adapterUp || !adapter->interfaceUp
        || adapter->localAddress != expected.localAddress
        || !adapter->dnsServers.contains(QHostAddress(expected.dnsServer)))
        return {};

    bool refused = false;
    const std::optional<QString> low = halfNextHop(routes, adapter->index, QStringLiteral("0.0.0.0"),
                                                   expected.localAddress, &refused);
    const std::optional<QString> high = halfNextHop(routes, adapter->index, QStringLiteral("128.0.0.0"),
                                                    expected.localAddress, &refused);
    if (refused || !low || !high || *low != *high)
        return {};
    if (!expected.expectedGateway.isEmpty() && expected.expectedGateway != *low)
        return {};
    return { adapter->index, *low };
}

TunnelProof proveTunnelInTables(const RouteTable &table, const TunnelProofExpectation &expected)
{
    const std::optional<QList<AdapterEntry>> adapterTable = table.adapterTable();
    if (!adapterTable)
        return {};
    if (!isLinkName(expected.link))
        return {};

    QList<TunnelProofAdapter> adapters;
    for (const AdapterEntry &entry : *adapterTable) {
        if (entry.name != expected.link)
            continue;
        // The link's row must describe the very same link.
        const std::optional<NetworkInterfaceRow> row = entry.index == 0 ? std::nullopt : table.interfaceRow(entry.index);
        if (!row || entry.index != row->index || entry.name != row->name)
            return {};
        TunnelProofAdapter adapter;
        adapter.name = entry.name;
        for (const Ipv4AddressWithPrefix &address : entry.ipv4Addresses) {
            if (address.address.toString() == expected.localAddress)
                adapter.localAddress = expected.localAddress;
        }
        adapter.index = int(entry.index);
        adapter.adapterUp = entry.operationalUp;
        adapter.interfaceUp = row->operationalUp;
        adapter.dnsServers = entry.ipv4DnsServers;
        adapters.append(adapter);
    }
    // Only one adapter with an index can be proven, and only the routes on
    // it decide: the rest of a large table is not read ten times a second.
    if (adapters.size() != 1 || adapters.constFirst().index <= 0)
        return {};

    const platform::Result<QList<Ipv4Route>> routeTable = table.ipv4RoutesThrough(quint32(adapters.constFirst().index));
    if (!routeTable)
        return {};
    QList<TunnelProofRoute> routes;
    for (const Ipv4Route &route : *routeTable) {
        // Only the half-default routes decide, and only they become text.
        if (!route.nextHopIsIpv4 || route.prefixLength != 1)
            continue;
        routes.append({ int(route.interfaceIndex), dotted(route.destination), dotted(route.nextHop),
                        int(route.prefixLength) });
    }
    return evaluateTunnelProof(expected, adapters, routes);
}

} // namespace corvel
