#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace corvel {

class RouteTable;

// What the system's own tables say about the owned adapter: its index and the
// common next hop of the two half-default routes OpenVPN added on it. An
// index of 0 means the tunnel is not proven.
struct TunnelProof
{
    int vpnAdapterIndex = 0;
    QString vpnGateway;

    bool isProven() const { return vpnAdapterIndex > 0; }
    bool operator==(const TunnelProof &) const = default;
};

// One adapter of the table whose name is the expected link's, as the proof saw it.
struct TunnelProofAdapter
{
    QString name;
    QString localAddress; // the expected address when the adapter has it, else ""
    int index = 0;
    bool adapterUp = false;
    bool interfaceUp = false;
    QList<QHostAddress> dnsServers;
};

// One IPv4 route whose destination and next hop are both IPv4.
struct TunnelProofRoute
{
    int interfaceIndex = 0;
    QString destination;
    QString nextHop;
    int prefixLength = 0;
};

// The expected values of a proof; expectedGateway is the pushed gateway, "" when none was pushed.
struct TunnelProofExpectation
{
    QString link; // the owned adapter's link name
    QString localAddress;
    QString dnsServer;
    QString expectedGateway;
};

// The decision over the two snapshots: exactly one adapter of the link, up
// in both tables, holding the tunnel address and the profile's DNS server,
// and both half-default routes on it through one usable next hop (the pushed
// gateway when there is one).
TunnelProof evaluateTunnelProof(const TunnelProofExpectation &expected,
                                const QList<TunnelProofAdapter> &adapters,
                                const QList<TunnelProofRoute> &routes);

// Reads the adapter and route tables and decides; any failed read is no proof.
TunnelProof proveTunnelInTables(const RouteTable &table, const TunnelProofExpectation &expected);

} // namespace corvel
