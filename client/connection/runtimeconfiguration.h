#pragma once

#include <QJsonObject>

#include "common/core/containers.h"

class SecureAppSettingsRepository;

namespace corvel {

// Cwg, Cwg2 and WireGuard: their routes are their own, and no tunnel of
// theirs runs on this platform.
bool isWireGuardFamily(DockerContainer container);

// The keys the worker thread adds to a connect request's configuration from
// the user's settings, just before the protocol is built. Without a settings
// repository the keys are skipped with a critical line; the connect goes on.

// "killSwitchOption" ("true"/"false" as text) and "allowedDnsServers".
void appendKillSwitchConfig(QJsonObject &configuration, const SecureAppSettingsRepository *settings);

// "splitTunnelType", "splitTunnelSites", "appSplitTunnelType" and
// "splitTunnelApps"; for the WireGuard family also the "allowed_ips" and
// "persistent_keep_alive" of its protocol part.
void appendSplitTunnelingConfig(QJsonObject &configuration, const SecureAppSettingsRepository *settings);

} // namespace corvel
