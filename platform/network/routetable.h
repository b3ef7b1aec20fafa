#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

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

struct NetworkInterfaceRow
{
    quint32 index = 0;
    QString name;
    quint32 type = iftype::kOther;
    bool hardware = false;
    bool operationalUp = false;
};

struct Ipv4InterfaceRow
{
    quint32 index = 0;
    quint32 metric = 0;
    bool connected = false;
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

    // The table of the machine this process runs on.
    static const RouteTable &system();
};

} // namespace corvel
