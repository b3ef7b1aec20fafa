#pragma once

#include <QHash>
#include <QSet>

#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "tests/doubles/platform/faults/failureschedule.h"
#include "platform/network/routetable.h"

namespace corvel {

// A route table held in memory, for tests: rows are added by hand and any
// read can be made to fail. Writes fail as the failure schedule says, by
// operation name ("createIpv4Route", "deleteIpv4Route", "createIpv6Route",
// "deleteIpv6Route", "ipv6Routes", "createUnicastAddress",
// "subscribeIpv4AddressChanges") and occurrence, with the errno it names;
// they fail as the kernel's do otherwise (EEXIST, ESRCH, EINVAL).
class InMemoryRouteTable : public RouteTable
{
public:
    // How a look-up or a write of one interface misbehaves.
    enum class Fault {
        None,
        Transient,     // the row look-ups by name and in the interface table fail
        Mismatch,      // the row by index answers another link's identity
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
    void setFault(quint32 index, Fault fault) { m_faults.insert(index, fault); }
    void setDnsServers(quint32 index, const QList<QHostAddress> &servers) { m_dnsServers.insert(index, servers); }
    void setIpv4Addresses(quint32 index, const QList<Ipv4AddressWithPrefix> &addresses) { m_addresses.insert(index, addresses); }
    int ipv4SetCount() const { return m_ipv4SetCount; }

    platform::FailureSchedule &failures() { return m_failures; }
    int calls(std::string_view operation) const;
    void addIpv6Route(const Ipv6Route &route) { m_ipv6Routes.append(route); }

    // How an address created here behaves: usable at once, or tentative until
    // a notification arrives late from another thread (or never).
    enum class NewAddress { UsableAtOnce, NotifiedLater, NeverNotified };
    void setNewAddressBehaviour(NewAddress behaviour) { m_newAddress = behaviour; }
    // Makes an address tentative or usable, as duplicate-address detection would.
    void setAddressState(quint32 interfaceIndex, const QHostAddress &address, const UnicastAddressState &state);
    // The address turns usable on this read of it (1-based), counted from now.
    void makeUsableOnRead(int read) { m_usableOnRead = read; m_addressReads = 0; }
    int addressReads() const { return m_addressReads; }
    // Waits for the late notifications sent so far; they ran on threads of their own.
    void finishNotifications();
    QList<std::thread::id> notificationThreads() const;

    platform::Result<QList<Ipv4Route>> ipv4Routes() const override;
    std::optional<NetworkInterfaceRow> interfaceRow(quint32 index) const override;
    std::optional<Ipv4InterfaceRow> ipv4InterfaceRow(quint32 index) const override;
    // Longest prefix first, then the lowest metric.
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
    std::optional<UnicastAddressState> unicastAddress(quint32 interfaceIndex, const QHostAddress &address) const override;
    platform::Result<std::unique_ptr<AddressChangeSubscription>>
    subscribeIpv4AddressChanges(AddressChangeCallback callback) override;
    platform::Status routeTunnelSource(const QHostAddress &source, quint32 interfaceIndex) override;
    platform::Status unrouteTunnelSource() override;
    platform::Status routeMarkedSockets(quint16 routingMark, quint32 interfaceIndex, const QHostAddress &gateway) override;
    platform::Status unrouteMarkedSockets(quint16 routingMark) override;
    // The rules in place: the tunnel source's interface (0 for none) and
    // each routing mark's interface and gateway.
    quint32 tunnelSourceInterface() const { return m_tunnelSourceInterface; }
    QHash<quint16, QPair<quint32, QHostAddress>> markedSocketRoutes() const { return m_markRoutes; }

    ~InMemoryRouteTable() override;

    struct Subscribers;

private:
    using RouteKey = std::tuple<quint32, quint8, quint32, quint32>;
    static RouteKey keyOf(const Ipv4Route &route);
    qsizetype ipv6RouteIndex(const Ipv6Route &route) const;
    // Counts the write; its failure when the schedule plans one.
    platform::Status write(std::string_view operation) const;
    Fault faultOf(quint32 index) const { return m_faults.value(index, Fault::None); }

    // In table order; the index finds a route by name without a scan.
    std::map<quint64, Ipv4Route> m_routes;
    std::map<RouteKey, quint64> m_routeIndex;
    quint64 m_nextRoute = 0;
    QList<Ipv6Route> m_ipv6Routes;
    QHash<QPair<quint32, quint32>, UnicastAddressState> m_unicastAddresses;
    NewAddress m_newAddress = NewAddress::UsableAtOnce;
    int m_usableOnRead = 0;
    mutable int m_addressReads = 0;
    std::shared_ptr<Subscribers> m_subscribers;
    // Shared by copies of the table, so that it stays copyable.
    std::shared_ptr<std::list<std::thread>> m_notifiers = std::make_shared<std::list<std::thread>>();
    mutable platform::FailureSchedule m_failures;
    // Every write, failing or not, for the tests that check a write was not made.
    mutable std::map<std::string, int, std::less<>> m_callCounts;
    QHash<quint32, NetworkInterfaceRow> m_interfaces;
    QHash<quint32, Ipv4InterfaceRow> m_ipv4Rows;
    QHash<quint32, QList<QHostAddress>> m_dnsServers;
    QHash<quint32, QList<Ipv4AddressWithPrefix>> m_addresses;
    QHash<quint32, Fault> m_faults;
    QSet<quint32> m_failingInterfaceRows;
    QSet<quint32> m_failingIpv4Rows;
    bool m_routesReadable = true;
    bool m_interfaceTableReadable = true;
    int m_ipv4SetCount = 0;
    quint32 m_tunnelSourceInterface = 0;
    QHash<quint16, QPair<quint32, QHostAddress>> m_markRoutes;
};

} // namespace corvel
