#pragma once

#include "platform/netlink/netlinkrequest.h"
#include "platform/network/routetable.h"

#include <optional>

struct nlmsghdr;

namespace corvel::route_messages {

// The kernel's route-protocol tag of the routes that a program sets
// through the table (network management on the target): ours, so that
// routes made with `ip` never pass for them.
inline constexpr quint8 kOwnRouteProtocol = 77;

// A change of one route of the main table (RTM_NEWROUTE, RTM_DELROUTE),
// named as the system names it.
platform::NetlinkRequest ipv4RouteChange(quint16 type, quint16 flags, const Ipv4Route &route);
platform::NetlinkRequest ipv6RouteChange(quint16 type, quint16 flags, const Ipv6Route &route);

// One route of a dump of the main table; null for another family or table,
// and for an IPv4 route that leads out of no interface (blackhole,
// unreachable).
std::optional<Ipv4Route> ipv4RouteOf(const nlmsghdr &message);
std::optional<Ipv6Route> ipv6RouteOf(const nlmsghdr &message);
// The interface a route leads out of; 0 for none.
quint32 outputInterfaceOf(const nlmsghdr &message);

// The state of the IPv4 address of a dump or notification, when it is this
// one (network byte order) on this interface.
std::optional<UnicastAddressState> unicastAddressOf(const nlmsghdr &message, quint32 interfaceIndex,
                                                   quint32 address);
// The IPv4 addresses an address notification (RTM_NEWADDR, RTM_DELADDR) is about.
QList<UnicastAddressChange> addressChangesOf(const nlmsghdr &message);

} // namespace corvel::route_messages
