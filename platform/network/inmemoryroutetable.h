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
    // How a look-up or a write of one interface misbehaves.
    enum class Fault {
        None,
        Transient,     // LUID and row look-ups by GUID or LUID fail
        Mismatch,      // the row by LUID answers another interface's identity
        SetFails,      // writing the IPv4 metric setting fails
        SetIgnored,    // writing it reports success and changes nothing
    };

    void addInterface(const NetworkInterfaceRow &row, const Ipv4InterfaceRow &ipv4Row);
    void removeInterface(quint32 index);
    void addRoute(const Ipv4Route &route);
    void setRoutesReadable(bool readable) { m_routesReadable = readable; }
    void setInterfaceTableReadable(bool readable) { m_interfaceTableReadable = readable; }
    void failInterfaceRow(quint32 index) { m_failingInterfaceRows.insert(index); }
    void failIpv4InterfaceRow(quint32 index) { m_failingIpv4Rows.insert(index); }
    void setFault(InterfaceLuid luid, Fault fault) { m_faults.insert(luid, fault); }
    void setDnsServers(quint32 index, const QList<QHostAddress> &servers) { m_dnsServers.insert(index, servers); }
    void setIpv4Addresses(quint32 index, const QList<Ipv4AddressWithPrefix> &addresses) { m_addresses.insert(index, addresses); }
    int ipv4SetCount() const { return m_ipv4SetCount; }

    std::optional<QList<Ipv4Route>> ipv4Routes() const override;
    std::optional<NetworkInterfaceRow> interfaceRow(quint32 index) const override;
    std::optional<Ipv4InterfaceRow> ipv4InterfaceRow(quint32 index) const override;
    // Longest prefix first, then the lowest metric.
    std::optional<quint32> bestInterfaceFor(const QHostAddress &destination) const override;

    std::optional<InterfaceLuid> luidFromName(const QString &name) const override;
    std::optional<InterfaceLuid> luidFromGuid(const QUuid &guid) const override;
    std::optional<QString> nameFromLuid(InterfaceLuid luid) const override;
    std::optional<QUuid> guidFromLuid(InterfaceLuid luid) const override;
    std::optional<NetworkInterfaceRow> interfaceRowByLuid(InterfaceLuid luid) const override;
    std::optional<Ipv4InterfaceRow> ipv4InterfaceRowByLuid(InterfaceLuid luid) const override;
    std::optional<QList<NetworkInterfaceRow>> interfaceTable() const override;
    std::optional<QList<AdapterEntry>> adapterTable() const override;
    bool setIpv4InterfaceMetric(InterfaceLuid luid, bool automatic, quint32 metric) override;

private:
    const NetworkInterfaceRow *rowByLuid(InterfaceLuid luid) const;
    Fault faultOf(InterfaceLuid luid) const { return m_faults.value(luid, Fault::None); }

    QList<Ipv4Route> m_routes;
    QHash<quint32, NetworkInterfaceRow> m_interfaces;
    QHash<quint32, Ipv4InterfaceRow> m_ipv4Rows;
    QHash<quint32, QList<QHostAddress>> m_dnsServers;
    QHash<quint32, QList<Ipv4AddressWithPrefix>> m_addresses;
    QHash<InterfaceLuid, Fault> m_faults;
    QSet<quint32> m_failingInterfaceRows;
    QSet<quint32> m_failingIpv4Rows;
    bool m_routesReadable = true;
    bool m_interfaceTableReadable = true;
    int m_ipv4SetCount = 0;
};

} // namespace corvel
