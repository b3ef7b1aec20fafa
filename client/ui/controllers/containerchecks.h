#pragma once

#include <QString>
#include <QStringList>

#include "common/core/containers.h"
#include "common/model/containerconfig.h"

namespace corvel {

// What the window asks of a stored container configuration without opening
// its settings.

// Allowed IPs that leave out part of the traffic: a list without
// "0.0.0.0/0", or, failing that, a client text whose AllowedIPs line is not
// the full route.
bool hasSplitTunnelingAllowedIps(const QStringList &allowedIps, const QString &clientConfigText);

// The client part of a CorvelWG, WireGuard or OpenVPN container routes only
// part of the traffic through the tunnel; false for every other container.
bool hasSplitTunneling(DockerContainer container, const ContainerConfig &config);

// A CorvelWG configuration whose server runs a protocol generation older than
// the current one; false for anything that is not CorvelWG.
bool isOutdatedCwg(const ContainerConfig &config);

// The short name the service lists show for a service container; empty for
// VPN containers.
QString serviceContainerName(DockerContainer container);

} // namespace corvel
