#pragma once

#include "platform/network/interfacednsstore.h"
#include "platform/network/routemessages.h"
#include "platform/network/routetable.h"

namespace corvel {

// The kernel's main IPv4 table and the links of the network namespace the
// calling thread is in, links by index and name. Linux has no IPv4
// metric per link: the settings written here live in a table of this
// backend's own, by link index and name. DNS servers come from the interface
// DNS store. An IPv6 route of the kernel's default priority reads as metric
// 0, and metric 0 is written so.
class LinuxRouteTable : public RouteTable
{
public:
    LinuxRouteTable();
    explicit LinuxRouteTable(const InterfaceDnsStore &dnsStore);

    platform::Result<QList<Ipv4Route>> ipv4Routes() const override;
    platform::Result<QList<Ipv4Route>> ipv4RoutesThrough(quint32 interfaceIndex) const override;
    std::optional<NetworkInterfaceRow> interfaceRow(quint32 index) const override;
    std::optional<Ipv4InterfaceRow> ipv4InterfaceRow(quint32 index) const override;
    std::optional<quint32> bestInterfaceFor(const QHostAddress &destination) const override;

    platform::Result<NetworkInterfaceRow> interfaceRowByName(const QString &name) const override;
    std::optional<QList<NetworkInterfaceRow>> interfaceTable() const override;
    std::optional<QList<AdapterEntry>> adapterTable() const override;
    platform::Status setIpv4InterfaceMetric(quint32 index, bool automatic, quint32 metric) override;
    platform::Status createIpv4Route(const Ipv4Route &route) override;
    platform::Status deleteIpv4Route(const Ipv4Route &route) override;
    platform::Result<QList<Ipv6Route>> ipv6Routes() const override;
    platform::Status createIpv6Route(const Ipv6Route &route) override;
    platform::Status deleteIpv6Route(const Ipv6Route &route) override;
    platform::Status createUnicastAddress(quint32 interfaceIndex, const QHostAddress &address) override;
    std::optional<quint32> bestInterfaceFrom(const QHostAddress &source, const QHostAddress &destination) const override;
    platform::Status routeTunnelSource(const QHostAddress &source, quint32 interfaceIndex) override;
    platform::Status unrouteTunnelSource() override;
    platform::Status routeMarkedSockets(quint16 routingMark, quint32 interfaceIndex, const QHostAddress &gateway) override;
    platform::Status unrouteMarkedSockets(quint16 routingMark) override;
    std::optional<UnicastAddressState> unicastAddress(quint32 interfaceIndex, const QHostAddress &address) const override;
    platform::Result<std::unique_ptr<AddressChangeSubscription>>
    subscribeIpv4AddressChanges(AddressChangeCallback callback) override;

    // The kernel's route-protocol tag of the routes set through this table.
    static constexpr quint8 kOwnRouteProtocol = route_messages::kOwnRouteProtocol;

private:
    InterfaceDnsStore m_dnsStore;
};

} // namespace corvel
