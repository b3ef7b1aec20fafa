/*
 * Builds descriptions of Windows Filtering Platform filters and installs none of them. Each public
 * builder picks layers by direction (connect is outbound, accept is inbound) and by address
 * family, then passes its conditions through draft, which puts the filter into the baseline
 * sublayer. Weights come from the caller, and within one sublayer the higher weight is decided
 * first, so the caller's weights settle whether a permit or a block wins.
 */
#include "service/network/firewall/firewallfilters.h"

namespace corvel::firewall_filters {

namespace {

// The top of the 16-bit range, so these sublayers are evaluated ahead of those with lower weights.
constexpr quint16 kSublayerWeight = 0xFFFF;
constexpr quint32 kDhcpClientPort = 68;
constexpr quint32 kDhcpServerPort = 67;
constexpr quint32 kDhcpv6ClientPort = 546;
constexpr quint32 kDhcpv6ServerPort = 547;
const QHostAddress kBroadcast(QStringLiteral("255.255.255.255"));

bool isIpv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

// Anything that is not IPv4, the null address included, goes to the IPv6
// layers, as all zeros when it is no address at all.
QHostAddress asLayerValue(const QHostAddress &address)
{
    // Rebuilding from the raw number drops everything but the address itself, such as an IPv6
    // scope id.
    return isIpv4(address) ? QHostAddress(address.toIPv4Address()) : QHostAddress(address.toIPv6Address());
}

FilterLayer connectLayer(bool ipv4) { return ipv4 ? FilterLayer::ConnectV4 : FilterLayer::ConnectV6; }
FilterLayer acceptLayer(bool ipv4) { return ipv4 ? FilterLayer::AcceptV4 : FilterLayer::AcceptV6; }

// The one place where a filter is assembled. The sublayer is referred to by key only, so it has to
// be registered before the filter is added.
FilterDraft draft(FilterLayer layer, quint8 weight, FilterAction action, QList<FilterCondition> conditions,
                  const QString &description, bool clearActionRight = false)
{
    Filter filter;
    filter.layer = layer;
    filter.sublayer = baselineSublayer().key;
    filter.weight = weight;
    filter.action = action;
    filter.clearActionRight = clearActionRight;
    filter.conditions = std::move(conditions);
    return { filter, description };
}

// Conditions on different fields must all hold, while several on the same field are alternatives.
// That is why udp() and tcp() can stand side by side in one filter and match either protocol.
FilterCondition udp() { return FilterCondition::equals(ConditionField::IpProtocol, ip_protocol::kUdp); }
FilterCondition tcp() { return FilterCondition::equals(ConditionField::IpProtocol, ip_protocol::kTcp); }
FilterCondition localPort(quint32 port) { return FilterCondition::equals(ConditionField::LocalPort, port); }
FilterCondition remotePort(quint32 port) { return FilterCondition::equals(ConditionField::RemotePort, port); }

FilterCondition withinRange(const CidrAddress &range)
{
    return FilterCondition::between(ConditionField::RemoteAddress, asLayerValue(range.address),
                                    asLayerValue(range.lastAddress()));
}

// One filter per direction on the range's family, described as the lead
// with "to" (out) or "from" (in), then the tail.
QList<FilterDraft> rangeFilters(const CidrAddress &range, quint8 weight, FilterAction action, const QString &lead,
                                const QString &tail)
{
    // The range's own address decides the family for both filters; a range never yields filters
    // for the other one.
    const bool ipv4 = isIpv4(range.address);
    return { draft(connectLayer(ipv4), weight, action, { withinRange(range) }, lead.arg(u"to") + tail),
             draft(acceptLayer(ipv4), weight, action, { withinRange(range) }, lead.arg(u"from") + tail) };
}

} // namespace

// The fixed key ties the filters to this sublayer; draft reads it from here, so a change of key
// moves them all together.
Sublayer baselineSublayer()
{
    return { QUuid(QStringLiteral("{C78056FF-2BC1-4211-AADD-7F358DEF202D}")),
             QStringLiteral("Corvel-SplitTunnel-Sublayer"), QStringLiteral("Filters that enforce a good baseline"),
             kSublayerWeight };
}

// Weights are compared within a sublayer only, so a filter placed under this key does not compete
// by weight with the baseline's.
Sublayer dnsSublayer()
{
    return { QUuid(QStringLiteral("{60090787-CCA1-4937-AACE-51256EF481F3}")),
             QStringLiteral("Corvel-SplitTunnel-DNS-Sublayer"), QStringLiteral("DNS filters for split tunneling"),
             kSublayerWeight };
}

QList<FilterDraft> dhcpPermits(quint8 weight)
{
    // Only the outbound IPv4 filter asks for this address. A reply comes from the server's own
    // address, so the same condition on the inbound filter would match no answer.
    const FilterCondition toBroadcast = FilterCondition::equals(ConditionField::RemoteAddress, kBroadcast);
    return {
        draft(FilterLayer::ConnectV4, weight, FilterAction::Permit,
              { udp(), localPort(kDhcpClientPort), remotePort(kDhcpServerPort), toBroadcast },
              QStringLiteral("Allow Outbound DHCP")),
        draft(FilterLayer::AcceptV4, weight, FilterAction::Permit,
              { udp(), localPort(kDhcpClientPort), remotePort(kDhcpServerPort) }, QStringLiteral("Allow inbound DHCP")),
        // DHCPv6 clients talk from 546 to servers on 547.
        draft(FilterLayer::ConnectV6, weight, FilterAction::Permit,
              { udp(), localPort(kDhcpv6ClientPort), remotePort(kDhcpv6ServerPort) },
              QStringLiteral("Allow outbound DHCPv6")),
        draft(FilterLayer::AcceptV6, weight, FilterAction::Permit,
              { udp(), localPort(kDhcpv6ClientPort), remotePort(kDhcpv6ServerPort) },
              QStringLiteral("Allow inbound DHCPv6")),
    };
}

// One index condition is repeated on four layers because each layer sees a single family and
// direction; leaving one out would leave that traffic to the other filters.
QList<FilterDraft> adapterPermits(quint32 interfaceIndex, quint8 weight)
{
    const FilterCondition adapter = FilterCondition::equals(ConditionField::InterfaceIndex, interfaceIndex);
    const QString text = QStringLiteral("Allow %1 traffic on Adapter %2");
    const QString index = QString::number(interfaceIndex);
    return { draft(FilterLayer::ConnectV4, weight, FilterAction::Permit, { adapter }, text.arg(u"out", index)),
             draft(FilterLayer::AcceptV4, weight, FilterAction::Permit, { adapter }, text.arg(u"in", index)),
             draft(FilterLayer::ConnectV6, weight, FilterAction::Permit, { adapter }, text.arg(u"out", index)),
             draft(FilterLayer::AcceptV6, weight, FilterAction::Permit, { adapter }, text.arg(u"in", index)) };
}

QList<FilterDraft> rangePermits(const CidrAddress &range, quint8 weight)
{
    return rangeFilters(range, weight, FilterAction::Permit, QStringLiteral("Permit traffic %1 "), range.toString());
}

QList<FilterDraft> hostPortPermits(const QHostAddress &address, quint16 port, quint8 weight)
{
    const bool ipv4 = isIpv4(address);
    const QList<FilterCondition> conditions = { udp(), tcp(), remotePort(port),
                                                FilterCondition::equals(ConditionField::RemoteAddress,
                                                                        asLayerValue(address)) };
    // The three texts are filled in by one arg call, so a percent sign in an address, as in
    // fe80::1%2, is not taken for a placeholder.
    const QString text = QStringLiteral("Permit traffic %1 %2 on port %3");
    const QString addressText = address.toString(), portText = QString::number(port);
    // The final true sets clearActionRight, which asks that sublayers evaluated later not override
    // this permit. The other builders leave it off.
    return { draft(connectLayer(ipv4), weight, FilterAction::Permit, conditions,
                   text.arg(u"to", addressText, portText), true),
             draft(acceptLayer(ipv4), weight, FilterAction::Permit, conditions,
                   text.arg(u"from", addressText, portText), true) };
}

// Names no address, so it blocks the remote port on every host, in both families and both
// directions. Exceptions have to come from permits with a higher weight.
QList<FilterDraft> portBlocks(quint16 port, quint8 weight)
{
    const QList<FilterCondition> conditions = { udp(), tcp(), remotePort(port) };
    const QString text = QStringLiteral("Block %1 on Port %2");
    const QString portText = QString::number(port);
    return { draft(FilterLayer::ConnectV6, weight, FilterAction::Block, conditions, text.arg(u"outgoing v6", portText)),
             draft(FilterLayer::ConnectV4, weight, FilterAction::Block, conditions, text.arg(u"outgoing v4", portText)),
             draft(FilterLayer::AcceptV4, weight, FilterAction::Block, conditions, text.arg(u"incoming v4", portText)),
             draft(FilterLayer::AcceptV6, weight, FilterAction::Block, conditions, text.arg(u"incoming v6", portText)) };
}

QList<FilterDraft> rangeBlocks(const CidrAddress &range, quint8 weight)
{
    // The tail ends in a space, unlike that of rangePermits, so anything comparing descriptions
    // has to count it.
    return rangeFilters(range, weight, FilterAction::Block, QStringLiteral("Block traffic %1 "),
                        range.toString() + u' ');
}

} // namespace corvel::firewall_filters
