#pragma once

#include <QJsonObject>

#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

// The tunnel interface that a peer-traffic request of the client describes:
// DNS servers, gateway, server, the ranges of its split-tunnel type and what
// stays outside the tunnel.
InterfaceConfig peerTrafficInterfaceConfig(const QJsonObject &request);

// "killSwitchOption" asks for the per-peer filters: a text other than empty,
// "0" or "false".
bool peerTrafficWantsKillSwitch(const QJsonObject &request);

} // namespace corvel
