/*
 * Classifies text by looking for marker substrings without parsing it, so the order of the tests
 * decides when several match.
 */
#include "client/config/import/configformat.h"

namespace corvel {

ConfigFormat checkConfigFormat(const QString &text)
{
    const auto has = [&text](const char *needle) { return text.contains(QLatin1String(needle)); };

    if (has("Servers/serversList"))
        return ConfigFormat::Backup;
    // A text with "containers" as well as "inbounds" and "outbounds" is therefore Corvel, not
    // Xray.
    if (has("containers") || has("api_key") || has("auth_data"))
        return ConfigFormat::Corvel;
    if (has("hostName") && has("userName") && has("password"))
        return ConfigFormat::Corvel;
    if (has("[Interface]") && has("[Peer]"))
        return ConfigFormat::WireGuard;
    if (has("inbounds") && has("outbounds"))
        return ConfigFormat::Xray;
    if (has("client") && (has("dev tun") || has("dev tap")))
        return ConfigFormat::OpenVpn;
    return ConfigFormat::Invalid;
}

} // namespace corvel
