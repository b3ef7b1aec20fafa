#pragma once

#include <QString>

#include "common/model/openvpnprotocolconfig.h"

namespace corvel {

// Takes the settings an OpenVPN server.conf shows into the configuration:
// subnet, cipher, hash, and whether ncp-disable and tls-auth are in force.
// Only directives count: a commented-out line says nothing, and of a
// directive given twice the last one wins.
void applyOpenVpnServerConf(const QString &text, OpenVpnServerConfig &server);

} // namespace corvel
