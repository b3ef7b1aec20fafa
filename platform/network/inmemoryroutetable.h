#pragma once

#include <QHash>
#include <QSet>

#include "platform/network/routetable.h"

namespace corvel {

// A route table held in memory, for tests: rows are added by hand and any
// read can be made to fail.
class InMemoryRouteTable : public RouteTable
{
public:
    void addInterface(const NetworkInterfaceRow &row, const Ipv4InterfaceRow &ipv4Row);
    void addRoute(const Ipv4Route &route);
    void setRoutesReadable(bool readable) { m_routesReadable = readable; }
    void failInterfaceRow(quint32 index) { m_failingInterfaceRows.insert(index); }
    void failIpv4InterfaceRow(quint32 index) { m_failingIpv4Rows.insert(index); }

    std::optional<QList<Ipv4Route>> ipv4Routes() const override;
    std::optional<NetworkInterfaceRow> interfaceRow(quint32 index) const override;
    std::optional<Ipv4InterfaceRow> ipv4InterfaceRow(quint32 index) const override;
    // Longest prefix first, then the lowest metric.
    std::optional<quint32> bestInterfaceFor(const QHostAddress &destination) const override;

private:
    QList<Ipv4Route> m_routes;
    QHash<quint32, NetworkInterfaceRow> m_interfaces;
    QHash<quint32, Ipv4InterfaceRow> m_ipv4Rows;
    QSet<quint32> m_failingInterfaceRows;
    QSet<quint32> m_failingIpv4Rows;
    bool m_routesReadable = true;
};

} // namespace corvel
