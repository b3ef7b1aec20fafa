#pragma once

#include <QHash>
#include <QList>

#include <optional>

#include "platform/firewall/filterengine.h"

namespace corvel {

enum class PacketDirection { Outbound, Inbound };
enum class PacketFamily { Ipv4, Ipv6, Layer2 };

// One packet as the engine sees it on its way through the machine.
struct Packet
{
    PacketDirection direction = PacketDirection::Outbound;
    PacketFamily family = PacketFamily::Ipv4;
    quint32 protocol = ip_protocol::kTcp;
    quint32 localPort = 0;
    quint32 remotePort = 0;
    QHostAddress remoteAddress;
    quint32 interfaceIndex = 0;
    QByteArray appId;
    quint32 l2Flags = 0;

    // An IP packet of the address's family to (outbound) or from (inbound) the address.
    static Packet ip(PacketDirection direction, const QHostAddress &remote, quint32 protocol, quint32 remotePort,
                     quint32 interfaceIndex);
    static Packet frame(PacketDirection direction, quint32 l2Flags, quint32 interfaceIndex);
    Packet withLocalPort(quint32 port) const;
    Packet fromApp(const QByteArray &id) const;
};

struct Decision
{
    FilterAction action = FilterAction::Permit;
    // The filter that decided; none when no filter matched.
    std::optional<InstalledFilter> decidingFilter;
};

// How the engine decides on a packet:
// - The layer: outbound IP packets meet the connect layer of their family,
//   inbound ones the accept layer, layer-2 frames the MAC-frame layer of
//   their direction. Filters of other layers take no part.
// - A filter matches when every condition field matches; conditions on one
//   field match when any of them does. An equality compares the value, a
//   range holds low to high, both included. Values of another kind (an IPv6
//   address against an IPv4 one) do not match.
// - Each sublayer picks one filter: the first matching one in the order the
//   engine asks them (platform/firewall/filterorder.h).
// - Sublayers are asked from the highest weight down: a block is final, and
//   so is a hard permit (clear action right); a plain permit stands unless a
//   lower sublayer blocks.
// - When nothing matches, the packet is permitted.
Decision decidePacket(const QList<InstalledFilter> &filters, const QHash<QUuid, quint16> &sublayerWeights,
                      const Packet &packet);

// The layer that a packet meets.
FilterLayer layerOf(const Packet &packet);

} // namespace corvel
