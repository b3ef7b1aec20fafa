#pragma once

#include <QJsonObject>

#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

// The tunnel interface that a peer-traffic request of the client describes:
// DNS servers, gateway, server, the ranges of its split-tunnel type and what
// stays outside the tunnel. A site that is no IPv4 address or range is
// skipped with a warning, and a range's host bits are cleared, so that a
// broken entry never turns into a wide-open range.
InterfaceConfig peerTrafficInterfaceConfig(const QJsonObject &request);

// "killSwitchOption" asks for the per-peer filters: JSON true, or a text
// other than empty, "0" or "false" in any letter case.
bool peerTrafficWantsKillSwitch(const QJsonObject &request);

} // namespace corvel
