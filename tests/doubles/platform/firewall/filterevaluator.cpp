/*
 * Works out what a list of installed filters does with one packet. decidePacket takes the packet's
 * layer from layerOf, groups that layer's filters by sublayer and looks for the first match in
 * each, heaviest sublayer first. A match is tested by filterMatches, which compares each condition
 * with the value packetValue draws from the packet. Nothing is kept between calls, so the same
 * filters, weights and packet can be asked about repeatedly.
 */
#include "tests/doubles/platform/firewall/filterevaluator.h"

#include <algorithm>
#include <cstring>

#include "platform/firewall/filterorder.h"

namespace corvel {

namespace {

// The kind of value returned follows the field: an address for RemoteAddress, bytes for AppId, a
// number for the others. A condition must hold the same kind to match.
ConditionValue packetValue(const Packet &packet, ConditionField field)
{
    switch (field) {
    case ConditionField::IpProtocol: return packet.protocol;
    case ConditionField::LocalPort: return packet.localPort;
    case ConditionField::RemotePort: return packet.remotePort;
    case ConditionField::RemoteAddress: return packet.remoteAddress;
    case ConditionField::InterfaceIndex: return packet.interfaceIndex;
    case ConditionField::AppId: return packet.appId;
    case ConditionField::L2Flags: return packet.l2Flags;
    }
    return quint32(0);
}

// Negative, zero or positive as a is below, equal to or above b; nothing when
// the two cannot be compared.
std::optional<int> compareAddresses(const QHostAddress &a, const QHostAddress &b)
{
    // An IPv4-mapped IPv6 address counts as IPv6 here and is not compared with its plain IPv4
    // form.
    if (a.protocol() != b.protocol())
        return std::nullopt;
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 x = a.toIPv4Address(), y = b.toIPv4Address();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR x = a.toIPv6Address(), y = b.toIPv6Address();
        // The bytes are in network order, most significant first, so a bytewise comparison orders
        // the addresses. Only the sign of the result has a meaning.
        return std::memcmp(x.c, y.c, sizeof(x.c));
    }
    // An unset address ends here, even against another unset one, so a packet without a remote
    // address meets no address condition.
    return std::nullopt;
}

std::optional<int> compareValues(const ConditionValue &a, const ConditionValue &b)
{
    // Past this check both hold the same alternative, which is what keeps the std::get calls below
    // from throwing.
    if (a.index() != b.index())
        return std::nullopt;
    if (const auto *x = std::get_if<quint32>(&a)) {
        const quint32 y = std::get<quint32>(b);
        return *x < y ? -1 : (*x > y ? 1 : 0);
    }
    if (const auto *x = std::get_if<QHostAddress>(&a))
        return compareAddresses(*x, std::get<QHostAddress>(b));
    // Blobs are ids: equal or not, no order.
    return std::get<QByteArray>(a) == std::get<QByteArray>(b) ? std::optional<int>(0) : std::nullopt;
}

quint32 fieldBit(ConditionField field)
{
    // Needs field values that differ and stay below 32, the width of the mask.
    return 1u << quint32(field);
}

bool conditionMatches(const FilterCondition &condition, const ConditionValue &value)
{
    const std::optional<int> fromLow = compareValues(value, condition.low);
    if (!fromLow)
        return false;
    if (!condition.isRange())
        return *fromLow == 0;
    const std::optional<int> fromHigh = compareValues(value, *condition.high);
    // For a range of 1000 to 2000, the value 2000 gives 1 against low and 0 against high and
    // matches. fromHigh is empty when high holds another kind of value than low.
    return *fromLow >= 0 && fromHigh && *fromHigh <= 0;
}

bool filterMatches(const Filter &filter, const Packet &packet)
{
    // Fields are ANDed, conditions on one field ORed.
    quint32 fieldsSeen = 0, fieldsMatched = 0;
    // With conditions on remote port 80, remote port 443 and protocol 6, a TCP packet to port 443
    // sets both field bits in both masks and matches; to port 22 the port bit is missing from
    // fieldsMatched. A filter without conditions leaves both masks at 0 and matches every packet
    // of its layer.
    for (const FilterCondition &condition : filter.conditions) {
        fieldsSeen |= fieldBit(condition.field);
        if (conditionMatches(condition, packetValue(packet, condition.field)))
            fieldsMatched |= fieldBit(condition.field);
    }
    return fieldsSeen == fieldsMatched;
}

} // namespace

Packet Packet::ip(PacketDirection direction, const QHostAddress &remote, quint32 protocol, quint32 remotePort,
                  quint32 interfaceIndex)
{
    Packet packet;
    packet.direction = direction;
    // Anything but an IPv4 address, an unset one included, makes an IPv6 packet.
    packet.family = remote.protocol() == QAbstractSocket::IPv4Protocol ? PacketFamily::Ipv4 : PacketFamily::Ipv6;
    packet.protocol = protocol;
    // A fixed port keeps decisions repeatable; withLocalPort() replaces it where a filter looks at
    // the local port.
    packet.localPort = 50000;
    packet.remotePort = remotePort;
    packet.remoteAddress = remote;
    packet.interfaceIndex = interfaceIndex;
    return packet;
}

Packet Packet::frame(PacketDirection direction, quint32 l2Flags, quint32 interfaceIndex)
{
    Packet packet;
    packet.direction = direction;
    packet.family = PacketFamily::Layer2;
    packet.l2Flags = l2Flags;
    packet.interfaceIndex = interfaceIndex;
    return packet;
}

Packet Packet::withLocalPort(quint32 port) const
{
    Packet packet = *this;
    packet.localPort = port;
    return packet;
}

Packet Packet::fromApp(const QByteArray &id) const
{
    Packet packet = *this;
    packet.appId = id;
    return packet;
}

FilterLayer layerOf(const Packet &packet)
{
    const bool outbound = packet.direction == PacketDirection::Outbound;
    switch (packet.family) {
    case PacketFamily::Ipv4: return outbound ? FilterLayer::ConnectV4 : FilterLayer::AcceptV4;
    case PacketFamily::Ipv6: return outbound ? FilterLayer::ConnectV6 : FilterLayer::AcceptV6;
    case PacketFamily::Layer2: return outbound ? FilterLayer::OutboundMacFrame : FilterLayer::InboundMacFrame;
    }
    return FilterLayer::ConnectV4;
}

Decision decidePacket(const QList<InstalledFilter> &filters, const QHash<QUuid, quint16> &sublayerWeights,
                      const Packet &packet)
{
    const FilterLayer layer = layerOf(packet);
    QHash<QUuid, QList<const InstalledFilter *>> bySublayer;
    for (const InstalledFilter &installed : filters) {
        // The groups point into the caller's list, which stays unchanged during the call; the
        // decision returned holds a copy.
        if (installed.filter.layer == layer)
            bySublayer[installed.filter.sublayer].append(&installed);
    }

    QList<QUuid> sublayers = bySublayer.keys();
    std::sort(sublayers.begin(), sublayers.end(), [&](const QUuid &a, const QUuid &b) {
        // A sublayer without a known weight counts as 0 and is asked last. Equal weights fall back
        // to key order, so the result does not depend on the hash's order.
        const quint16 wa = sublayerWeights.value(a), wb = sublayerWeights.value(b);
        return wa != wb ? wa > wb : a < b;
    });

    Decision decision;
    for (const QUuid &sublayer : sublayers) {
        QList<const InstalledFilter *> ordered = bySublayer.value(sublayer);
        std::sort(ordered.begin(), ordered.end(),
                  [](const InstalledFilter *a, const InstalledFilter *b) { return askedBefore(*a, *b); });
        // Only the first match speaks for its sublayer: a block behind a matching permit in the
        // same sublayer has no effect.
        const auto match = std::find_if(ordered.cbegin(), ordered.cend(),
                                        [&](const InstalledFilter *f) { return filterMatches(f->filter, packet); });
        if (match == ordered.cend())
            continue;
        const Filter &filter = (*match)->filter;
        if (filter.action == FilterAction::Block || filter.clearActionRight)
            return { filter.action, **match };
        // The first plain permit is kept and the loop goes on. With a permit at weight 200 and a
        // block at weight 100, the block wins; with permits at both, the one at 200 is reported.
        if (!decision.decidingFilter)
            decision = { FilterAction::Permit, **match };
    }
    return decision;
}

} // namespace corvel
