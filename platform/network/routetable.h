#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// One IPv4 route of the machine's forwarding table.
struct Ipv4Route
{
    quint32 destination = 0; // network byte order
    quint8 prefixLength = 0;
    bool nextHopIsIpv4 = true;
    quint32 nextHop = 0; // network byte order
    quint32 interfaceIndex = 0;
    quint32 metric = 0;
};

// Interface types as the interface MIB numbers them.
namespace iftype {
inline constexpr quint32 kOther = 1;
inline constexpr quint32 kEthernet = 6;
inline constexpr quint32 kSoftwareLoopback = 24;
inline constexpr quint32 kPropVirtual = 53;
inline constexpr quint32 kWireless = 71;
inline constexpr quint32 kTunnel = 131;
} // namespace iftype

// The 64-bit locally unique identifier of an interface. It carries the
// interface type in its top 16 bits and an index of its own below.
using InterfaceLuid = quint64;

struct NetworkInterfaceRow
{
    quint32 index = 0;
    QString name;
    quint32 type = iftype::kOther;
    bool hardware = false;
    bool operationalUp = false;
    InterfaceLuid luid = 0;
    QUuid guid;
};

struct Ipv4InterfaceRow
{
    quint32 index = 0;
    quint32 metric = 0;
    bool connected = false;
    InterfaceLuid luid = 0;
    // The system chooses the metric; metric then reports its choice.
    bool automaticMetric = true;
};

struct Ipv4AddressWithPrefix
{
    QHostAddress address;
    int prefixLength = 32;
};

// One row of the adapter table: what the tunnel checks read of an adapter.
struct AdapterEntry
{
    QString guidName; // the interface GUID in braces, lower case
    QString name;
    quint32 index = 0;
    InterfaceLuid luid = 0;
    bool operationalUp = false;
    QList<Ipv4AddressWithPrefix> ipv4Addresses;
    QList<QHostAddress> ipv4DnsServers;
};

// The routes and interface rows that the uplink choice and the route lookups
// read. Every read can fail on its own; nullopt says it did.
class RouteTable
{
public:
    virtual ~RouteTable() = default;

    virtual std::optional<QList<Ipv4Route>> ipv4Routes() const = 0;
    virtual std::optional<NetworkInterfaceRow> interfaceRow(quint32 index) const = 0;
    virtual std::optional<Ipv4InterfaceRow> ipv4InterfaceRow(quint32 index) const = 0;
    // Index of the interface the system would send a packet to this IPv4
    // address through.
    virtual std::optional<quint32> bestInterfaceFor(const QHostAddress &destination) const = 0;

    // Conversions between the three identities of an interface.
    virtual std::optional<InterfaceLuid> luidFromName(const QString &name) const = 0;
    virtual std::optional<InterfaceLuid> luidFromGuid(const QUuid &guid) const = 0;
    virtual std::optional<QString> nameFromLuid(InterfaceLuid luid) const = 0;
    virtual std::optional<QUuid> guidFromLuid(InterfaceLuid luid) const = 0;

    virtual std::optional<NetworkInterfaceRow> interfaceRowByLuid(InterfaceLuid luid) const = 0;
    virtual std::optional<Ipv4InterfaceRow> ipv4InterfaceRowByLuid(InterfaceLuid luid) const = 0;
    // Every interface, for checks that one is gone.
    virtual std::optional<QList<NetworkInterfaceRow>> interfaceTable() const = 0;
    virtual std::optional<QList<AdapterEntry>> adapterTable() const = 0;

    // Writes the IPv4 metric setting of an interface: automatic, or the given
    // manual metric.
    virtual bool setIpv4InterfaceMetric(InterfaceLuid luid, bool automatic, quint32 metric) = 0;

    // The table of the machine this process runs on.
    static const RouteTable &system();
    static RouteTable &writableSystem();
};

// "{xxxxxxxx-...}" in lower case; the form adapter names and the owned
// adapter's answers use.
QString bracedGuidText(const QUuid &guid);

} // namespace corvel
