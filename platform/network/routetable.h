#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/faults/result.h"

namespace corvel {

// Who made a route, in this table's own numbers (the kernel's tags map onto
// them when a route is read or written).
namespace routeprotocol {
inline constexpr quint32 kOther = 1;
inline constexpr quint32 kLocal = 2;
// Routes that a program set, this service's among them.
inline constexpr quint32 kNetworkManagement = 3;
} // namespace routeprotocol

namespace routetype {
inline constexpr quint32 kDirect = 3;   // on-link
inline constexpr quint32 kIndirect = 4; // through a next hop
} // namespace routetype

inline constexpr quint32 kInfiniteLifetime = 0xFFFFFFFF;

// One IPv4 route of the machine's forwarding table.
struct Ipv4Route
{
    quint32 destination = 0; // network byte order
    quint8 prefixLength = 0;
    bool nextHopIsIpv4 = true;
    quint32 nextHop = 0; // network byte order
    quint32 interfaceIndex = 0;
    quint32 metric = 0;
    quint32 type = routetype::kDirect;
    quint32 protocol = routeprotocol::kOther;
};

// One IPv6 route; a next hop of "::" is on-link.
struct Ipv6Route
{
    quint32 interfaceIndex = 0;
    QHostAddress destination;
    int prefixLength = 0;
    QHostAddress nextHop;
    quint32 metric = 0;
    quint32 protocol = routeprotocol::kOther;
    quint32 validLifetime = kInfiniteLifetime; // seconds
};

// What a unicast address reads back as.
struct UnicastAddressState
{
    // Duplicate-address detection is done: the address can be used.
    bool preferred = false;
    quint32 validLifetime = 0; // seconds
};

// A unicast address that appeared, changed or went on an interface.
struct UnicastAddressChange
{
    quint32 interfaceIndex = 0;
    QHostAddress address;
};

// Address-change notifications last as long as this object; destroying it
// returns only once no callback runs any more.
class AddressChangeSubscription
{
public:
    virtual ~AddressChangeSubscription() = default;
};

// Runs on a thread of the table's own, never on the subscriber's.
using AddressChangeCallback = std::function<void(const UnicastAddressChange &)>;

// Link types in the interface MIB's numbers, which the link's ARP hardware
// type maps onto.
namespace iftype {
inline constexpr quint32 kOther = 1;
inline constexpr quint32 kEthernet = 6;
inline constexpr quint32 kSoftwareLoopback = 24;
inline constexpr quint32 kPropVirtual = 53;
inline constexpr quint32 kWireless = 71;
inline constexpr quint32 kTunnel = 131;
} // namespace iftype

// One link of the network namespace, named by its index and its name.
struct NetworkInterfaceRow
{
    quint32 index = 0;
    QString name;
    quint32 type = iftype::kOther;
    bool hardware = false;
    bool operationalUp = false;
    // Flagged as the loopback interface (its type may still say otherwise).
    bool loopback = false;
};

struct Ipv4InterfaceRow
{
    quint32 index = 0;
    quint32 metric = 0;
    bool connected = false;
    // The system chooses the metric; metric then reports its choice.
    bool automaticMetric = true;
};

struct Ipv4AddressWithPrefix
{
    QHostAddress address;
    int prefixLength = 32;
};

// One row of the adapter table: what the tunnel checks read of a link.
struct AdapterEntry
{
    QString name;
    quint32 index = 0;
    bool operationalUp = false;
    QList<Ipv4AddressWithPrefix> ipv4Addresses;
    QList<QHostAddress> ipv4DnsServers;
};

// The links, addresses and routes of the network namespace, as rtnetlink
// shows them: links by index and name. Every read can fail on its own;
// nullopt says it did, and the look-ups by name answer the failed call and
// its errno.
class RouteTable
{
public:
    virtual ~RouteTable() = default;

    virtual platform::Result<QList<Ipv4Route>> ipv4Routes() const = 0;
    // The IPv4 routes leading out of this interface: ipv4Routes() filtered,
    // which a system with thousands of routes may do more cheaply itself.
    virtual platform::Result<QList<Ipv4Route>> ipv4RoutesThrough(quint32 interfaceIndex) const;
    virtual std::optional<NetworkInterfaceRow> interfaceRow(quint32 index) const = 0;
    virtual std::optional<Ipv4InterfaceRow> ipv4InterfaceRow(quint32 index) const = 0;
    // Index of the interface the system would send a packet to this IPv4
    // address through.
    virtual std::optional<quint32> bestInterfaceFor(const QHostAddress &destination) const = 0;
    // The same for a packet that leaves from this source address, as the
    // system's rules choose by source; a table without such rules answers
    // as bestInterfaceFor.
    virtual std::optional<quint32> bestInterfaceFrom(const QHostAddress &source, const QHostAddress &destination) const;

    // The link of this name; ENODEV when there is none.
    virtual platform::Result<NetworkInterfaceRow> interfaceRowByName(const QString &name) const = 0;
    // Every interface, for checks that one is gone.
    virtual std::optional<QList<NetworkInterfaceRow>> interfaceTable() const = 0;
    virtual std::optional<QList<AdapterEntry>> adapterTable() const = 0;

    // Writes the IPv4 metric setting of a link: automatic, or the given
    // manual metric; ENODEV when there is no such link.
    virtual platform::Status setIpv4InterfaceMetric(quint32 index, bool automatic, quint32 metric) = 0;

    // The writes answer the failed call and its errno: EEXIST when the route
    // or address is there already, ESRCH or ENOENT when the route to delete
    // is not (see wasThereAlready, wasGoneAlready). A route is named by
    // destination, prefix, next hop and interface.
    virtual platform::Status createIpv4Route(const Ipv4Route &route) = 0;
    virtual platform::Status deleteIpv4Route(const Ipv4Route &route) = 0;
    virtual platform::Result<QList<Ipv6Route>> ipv6Routes() const = 0;
    virtual platform::Status createIpv6Route(const Ipv6Route &route) = 0;
    virtual platform::Status deleteIpv6Route(const Ipv6Route &route) = 0;

    // An IPv4 address with prefix 32 and infinite lifetimes.
    virtual platform::Status createUnicastAddress(quint32 interfaceIndex, const QHostAddress &address) = 0;
    virtual std::optional<UnicastAddressState> unicastAddress(quint32 interfaceIndex, const QHostAddress &address) const = 0;
    virtual platform::Result<std::unique_ptr<AddressChangeSubscription>>
    subscribeIpv4AddressChanges(AddressChangeCallback callback) = 0;

    // The service's own routing rules in front of the main table: whatever
    // leaves from the tunnel's address goes into the tunnel's interface, and
    // the sockets of the service's programs that carry a routing mark leave
    // through its interface. A system without such rules fails them with
    // EOPNOTSUPP.
    virtual platform::Status routeTunnelSource(const QHostAddress &source, quint32 interfaceIndex);
    virtual platform::Status unrouteTunnelSource();
    virtual platform::Status routeMarkedSockets(quint16 routingMark, quint32 interfaceIndex, const QHostAddress &gateway);
    virtual platform::Status unrouteMarkedSockets(quint16 routingMark);

    // The table of the machine this process runs on.
    static const RouteTable &system();
    static RouteTable &writableSystem();
};

// A write that failed only because the route or address to create stands
// there already.
bool wasThereAlready(const platform::Status &write);
// A write that failed only because the route, rule or address to delete was
// gone already.
bool wasGoneAlready(const platform::Status &write);

} // namespace corvel
