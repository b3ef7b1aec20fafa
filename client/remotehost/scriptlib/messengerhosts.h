#pragma once

namespace corvel::MessengerHosts {

// The messenger's hosts that its proxies deal with. The messenger proxies'
// scripts spell the same names; a test holds them to these.

// Serves the messenger's proxy secret and proxy configuration.
inline constexpr char kCoreHost[] = "core.telegram.org";
inline constexpr char kProxySecretPath[] = "/getProxySecret";
inline constexpr char kProxyConfigPath[] = "/getProxyConfig";

// The host of the messenger's web share links: https://<host>/proxy?... for
// MTProxy and Telemt, https://<host>/webproxy?... for TProxy.
inline constexpr char kWebLinkHost[] = "t.me";

} // namespace corvel::MessengerHosts
