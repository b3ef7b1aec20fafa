/*
 * Translates between the table's route and address records and rtnetlink messages, sending and
 * receiving nothing itself. A change is built from a fixed rtmsg plus attributes. Routes read back
 * are sifted by type, family and table first, then their attributes overwrite defaults, so an
 * attribute the kernel leaves out still has a meaning. Protocol tags and the IPv6 priority of
 * metric 0 are mapped in both directions, and the two sides must stay in step.
 */
#include "platform/network/routemessages.h"

#include "platform/netlink/netlinkreader.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvel::route_messages {

using platform::NetlinkAttribute;
using platform::NetlinkAttributes;
using platform::NetlinkRequest;

namespace {

// The kernel's priority of an IPv6 route added without one.
constexpr quint32 kDefaultIpv6Priority = 1024;
// The priority an IPv6 route of metric 0 is written with. Windows keeps a
// route per interface, so one of the same prefix on another link (OpenVPN's
// into its tunnel, say) stands beside it; the kernel keeps one route per
// prefix and priority, and refuses the second at the default priority. One
// step behind it both stand, and the other link's, as its lower interface
// metric makes it on Windows, is the one taken.
constexpr quint32 kMetricZeroIpv6Priority = kDefaultIpv6Priority + 1;

quint32 protocolOf(quint8 kernelProtocol)
{
    if (kernelProtocol == kOwnRouteProtocol)
        return routeprotocol::kNetworkManagement;
    return kernelProtocol == RTPROT_KERNEL ? routeprotocol::kLocal : routeprotocol::kOther;
}

// Only kNetworkManagement survives a write and a read back; kLocal and kOther both go out as
// RTPROT_STATIC and return as kOther.
quint8 kernelProtocolOf(quint32 protocol)
{
    return protocol == routeprotocol::kNetworkManagement ? kOwnRouteProtocol : RTPROT_STATIC;
}

rtmsg routeBody(int family, quint16 type, int prefixLength, quint32 protocol, bool onLink)
{
    rtmsg body {};
    body.rtm_family = quint8(family);
    body.rtm_dst_len = quint8(prefixLength);
    body.rtm_table = RT_TABLE_MAIN;
    // A delete matches any route of that name, whoever made it.
    const bool adding = type == RTM_NEWROUTE;
    // In a delete, the unspecified protocol and type and the scope NOWHERE act as wildcards; a
    // definite value would have to match the route.
    body.rtm_protocol = adding ? kernelProtocolOf(protocol) : RTPROT_UNSPEC;
    // IPv4 accepts a gateway only when it is reached in a narrower scope than the route's, hence
    // link scope for on-link routes and universe for those through a gateway.
    body.rtm_scope = !adding ? RT_SCOPE_NOWHERE : (onLink && family == AF_INET ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE);
    body.rtm_type = adding ? RTN_UNICAST : RTN_UNSPEC;
    return body;
}

// A route of the main table of that family, as far as its fixed part
// tells: its prefix and who made it. Its attributes tell the rest.
template<typename Route>
std::optional<Route> mainTableRoute(const nlmsghdr &message, int family)
{
    if (message.nlmsg_type != RTM_NEWROUTE)
        return std::nullopt;
    const std::optional<rtmsg> header = platform::fixedPartOf<rtmsg>(message);
    // rtm_table has only eight bits: the kernel shows tables above 255, such as the policy table
    // 19280, as RT_TABLE_COMPAT, so they drop out here too.
    if (!header || header->rtm_family != family || header->rtm_table != RT_TABLE_MAIN)
        return std::nullopt;
    Route route;
    route.prefixLength = header->rtm_dst_len;
    route.protocol = protocolOf(header->rtm_protocol);
    return route;
}

QHostAddress ipv6AddressOf(const NetlinkAttribute &attribute)
{
    Q_IPV6ADDR address {};
    if (!attribute.copyTo(&address, sizeof address))
        return QHostAddress(QStringLiteral("::"));
    return QHostAddress(address);
}

} // namespace

// A zero next hop means on-link and a zero interface means unnamed; neither is sent as an
// attribute.
NetlinkRequest ipv4RouteChange(quint16 type, quint16 flags, const Ipv4Route &route)
{
    NetlinkRequest request(type, flags, routeBody(AF_INET, type, route.prefixLength, route.protocol, route.nextHop == 0));
    request.add(RTA_DST, route.destination);
    if (route.nextHop != 0)
        request.add(RTA_GATEWAY, route.nextHop);
    if (route.interfaceIndex != 0)
        request.add(RTA_OIF, route.interfaceIndex);
    request.add(RTA_PRIORITY, route.metric);
    return request;
}

NetlinkRequest ipv6RouteChange(quint16 type, quint16 flags, const Ipv6Route &route)
{
    NetlinkRequest request(type, flags, routeBody(AF_INET6, type, route.prefixLength, route.protocol, true));
    const Q_IPV6ADDR destination = route.destination.toIPv6Address();
    request.add(RTA_DST, &destination, sizeof(destination));
    const Q_IPV6ADDR nextHop = route.nextHop.toIPv6Address();
    if (!route.nextHop.isNull() && route.nextHop != QHostAddress(QStringLiteral("::")))
        request.add(RTA_GATEWAY, &nextHop, sizeof(nextHop));
    if (route.interfaceIndex != 0)
        request.add(RTA_OIF, route.interfaceIndex);
    // Deletes take the same mapping: metric 0 goes out as 1025, so it names the route created here
    // and not another link's at 1024.
    request.add(RTA_PRIORITY, route.metric == 0 ? kMetricZeroIpv6Priority : route.metric);
    return request;
}

std::optional<Ipv4Route> ipv4RouteOf(const nlmsghdr &message)
{
    std::optional<Ipv4Route> found = mainTableRoute<Ipv4Route>(message, AF_INET);
    if (!found)
        return std::nullopt;
    // The kernel omits RTA_DST for a default route and RTA_GATEWAY for an on-link one; the
    // record's zeros then stand for them.
    Ipv4Route &route = *found;
    for (const NetlinkAttribute attribute : NetlinkAttributes::after(message, sizeof(rtmsg))) {
        switch (attribute.type()) {
        case RTA_DST: attribute.copyTo(&route.destination, sizeof(quint32)); break;
        case RTA_GATEWAY: attribute.copyTo(&route.nextHop, sizeof(quint32)); break;
        case RTA_OIF: attribute.copyTo(&route.interfaceIndex, sizeof(quint32)); break;
        case RTA_PRIORITY: attribute.copyTo(&route.metric, sizeof(quint32)); break;
        default: break;
        }
    }
    route.type = route.nextHop != 0 ? routetype::kIndirect : routetype::kDirect;
    // Blackhole and unreachable routes lead out of no interface.
    if (route.interfaceIndex == 0)
        return std::nullopt;
    return found;
}

std::optional<Ipv6Route> ipv6RouteOf(const nlmsghdr &message)
{
    std::optional<Ipv6Route> found = mainTableRoute<Ipv6Route>(message, AF_INET6);
    if (!found)
        return std::nullopt;
    Ipv6Route &route = *found;
    // Set before the loop, since a default or on-link route carries no such attribute and a null
    // QHostAddress does not equal "::".
    route.destination = QHostAddress(QStringLiteral("::"));
    route.nextHop = QHostAddress(QStringLiteral("::"));
    for (const NetlinkAttribute attribute : NetlinkAttributes::after(message, sizeof(rtmsg))) {
        switch (attribute.type()) {
        case RTA_DST: route.destination = ipv6AddressOf(attribute); break;
        case RTA_GATEWAY: route.nextHop = ipv6AddressOf(attribute); break;
        case RTA_OIF: attribute.copyTo(&route.interfaceIndex, sizeof(quint32)); break;
        case RTA_PRIORITY:
            // Undoes the mapping of ipv6RouteChange: 1025 reads as 0, while 1024 stays 1024. A
            // route written with metric 1025 therefore also reads back as 0.
            if (const std::optional<quint32> priority = attribute.u32())
                route.metric = *priority == kMetricZeroIpv6Priority ? 0 : *priority;
            break;
        case RTA_CACHEINFO: {
            // At 100 ticks a second, 180000 ticks give 1800 seconds. A negative expiry, a route
            // past its time but still listed, gives 0.
            rta_cacheinfo info {};
            // Expiry in clock ticks; none means the route never expires.
            if (attribute.copyTo(&info, sizeof info) && info.rta_expires != 0)
                route.validLifetime = info.rta_expires > 0 ? quint32(info.rta_expires) / quint32(sysconf(_SC_CLK_TCK)) : 0;
            break;
        }
        default: break;
        }
    }
    return found;
}

// Filters neither family nor table, so it also answers for a route taken from one of the policy
// tables.
quint32 outputInterfaceOf(const nlmsghdr &message)
{
    if (message.nlmsg_type != RTM_NEWROUTE)
        return 0;
    const std::optional<NetlinkAttribute> output = NetlinkAttributes::after(message, sizeof(rtmsg)).find(RTA_OIF);
    return output ? output->u32().value_or(0) : 0;
}

std::optional<UnicastAddressState> unicastAddressOf(const nlmsghdr &message, quint32 interfaceIndex, quint32 address)
{
    if (message.nlmsg_type != RTM_NEWADDR)
        return std::nullopt;
    const std::optional<ifaddrmsg> header = platform::fixedPartOf<ifaddrmsg>(message);
    if (!header || header->ifa_index != interfaceIndex)
        return std::nullopt;
    UnicastAddressState state;
    // The header holds only the low eight flag bits; IFA_FLAGS, when present, carries all 32 and
    // replaces them.
    quint32 flags = header->ifa_flags;
    bool matches = false;
    state.validLifetime = kInfiniteLifetime;
    for (const NetlinkAttribute attribute : NetlinkAttributes::after(message, sizeof(ifaddrmsg))) {
        if (attribute.type() == IFA_LOCAL) {
            // IFA_LOCAL is the interface's own address; on a point-to-point link IFA_ADDRESS would
            // be the peer's.
            matches = attribute.u32() == address;
        } else if (attribute.type() == IFA_CACHEINFO) {
            ifa_cacheinfo info {};
            if (attribute.copyTo(&info, sizeof info))
                state.validLifetime = info.ifa_valid;
        } else if (attribute.type() == IFA_FLAGS) {
            flags = attribute.u32().value_or(flags);
        }
    }
    if (!matches)
        return std::nullopt;
    // One of these flags is enough to rule the address out: 0x80 (permanent) is preferred, 0xC0
    // (permanent and tentative) is not.
    state.preferred = !(flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED));
    return state;
}

// Additions and removals give the same kind of entry, so a receiver that must know which it was
// has to read the address's state.
QList<UnicastAddressChange> addressChangesOf(const nlmsghdr &message)
{
    QList<UnicastAddressChange> changes;
    if (message.nlmsg_type != RTM_NEWADDR && message.nlmsg_type != RTM_DELADDR)
        return changes;
    const std::optional<ifaddrmsg> header = platform::fixedPartOf<ifaddrmsg>(message);
    if (!header || header->ifa_family != AF_INET)
        return changes;
    for (const NetlinkAttribute attribute : NetlinkAttributes::after(message, sizeof(ifaddrmsg))) {
        if (attribute.type() != IFA_LOCAL)
            continue;
        if (const std::optional<quint32> address = attribute.u32())
            changes.append(UnicastAddressChange { header->ifa_index, QHostAddress(ntohl(*address)) });
    }
    return changes;
}

} // namespace corvel::route_messages
