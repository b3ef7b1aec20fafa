#pragma once

#include <QJsonObject>

#include <optional>

#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

// The tunnel interface that a peer-traffic request of the client describes:
// DNS servers, gateway, server, the ranges of its split-tunnel type and what
// stays outside the tunnel. A site that is no IPv4 address or range is
// skipped with a warning, and a range's host bits are cleared, so that a
// broken entry never turns into a wide-open range.
// A request the service acts on: "vpnServer" is exactly one unicast IPv4
// host (bare or /32), "splitTunnelType" is absent or one of the three types,
// no site is wider than a /8, and every DNS server it names ("dns1", "dns2",
// "allowedDnsServers") is one unicast IPv4 address written plainly. Anything
// else is refused as a whole.
bool isValidPeerTrafficRequest(const QJsonObject &request);

// "splitTunnelType": 0 when absent, the type when it is 0, 1 or 2; none for
// any other value, a text included.
std::optional<int> peerTrafficSplitTunnelType(const QJsonObject &request);

InterfaceConfig peerTrafficInterfaceConfig(const QJsonObject &request);

// "killSwitchOption" asks for the per-peer filters: JSON true, or a text
// other than empty, "0" or "false" in any letter case.
bool peerTrafficWantsKillSwitch(const QJsonObject &request);

} // namespace corvel
