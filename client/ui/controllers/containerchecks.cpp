/*
 * Answers questions about a stored container configuration by reading its fields and, where
 * needed, searching the client's configuration text. The split tunnelling check picks the protocol
 * part by container type. The two WireGuard-like protocols share one template that feeds the
 * allowed IPs test, while OpenVPN is judged by its text alone. Nothing here keeps state or changes
 * the configuration.
 */
#include "client/ui/controllers/containerchecks.h"

namespace corvel {

namespace {

const QString kFullRoute = QStringLiteral("0.0.0.0/0");
const QString kCurrentCwgVersion = QStringLiteral("3.1");

template<typename Protocol>
bool wireGuardFamilyHasSplitTunneling(const Protocol *protocol)
{
    // Either part may be absent, and without a client part there are no routes to judge, so the
    // answer is false.
    if (!protocol || !protocol->clientConfig)
        return false;
    return hasSplitTunnelingAllowedIps(protocol->clientConfig->allowedIps, protocol->clientConfig->nativeConfig);
}

} // namespace

bool hasSplitTunnelingAllowedIps(const QStringList &allowedIps, const QString &clientConfigText)
{
    if (!allowedIps.isEmpty() && !allowedIps.contains(kFullRoute))
        return true;
    if (clientConfigText.isEmpty() || !clientConfigText.contains(QLatin1String("AllowedIPs")))
        return false;
    // The comparison is literal, so the code that writes this text must keep this spacing and
    // order for a full route to be recognised.
    return !clientConfigText.contains(QLatin1String("AllowedIPs = 0.0.0.0/0, ::/0"));
}

bool hasSplitTunneling(DockerContainer container, const ContainerConfig &config)
{
    switch (container) {
    case DockerContainer::Cwg: return wireGuardFamilyHasSplitTunneling(config.getCwgProtocolConfig());
    case DockerContainer::WireGuard: return wireGuardFamilyHasSplitTunneling(config.getWireGuardProtocolConfig());
    case DockerContainer::OpenVpn: {
        const OpenVpnProtocolConfig *openVpn = config.getOpenVpnProtocolConfig();
        if (!openVpn || !openVpn->clientConfig || openVpn->clientConfig->nativeConfig.isEmpty())
            return false;
        // OpenVPN sends all traffic through the tunnel when redirect-gateway is set; without it
        // only particular routes go there.
        return !openVpn->clientConfig->nativeConfig.contains(QLatin1String("redirect-gateway"));
    }
    default:
        // The second CorvelWG generation included: its clients always take
        // the whole route.
        return false;
    }
}

bool isOutdatedCwg(const ContainerConfig &config)
{
    const CwgProtocolConfig *cwg = config.getCwgProtocolConfig();
    return cwg && cwg->serverConfig.protocolVersion != kCurrentCwgVersion;
}

QString serviceContainerName(DockerContainer container)
{
    switch (container) {
    case DockerContainer::TorWebSite: return QStringLiteral("TOR");
    case DockerContainer::Dns: return QStringLiteral("DNS");
    case DockerContainer::Sftp: return QStringLiteral("SFTP");
    case DockerContainer::Socks5Proxy: return QStringLiteral("SOCKS5");
    case DockerContainer::MtProxy: return QStringLiteral("MTProxy");
    case DockerContainer::Telemt: return QStringLiteral("Telemt");
    case DockerContainer::TProxy: return QStringLiteral("TProxy");
    default: return {};
    }
}

} // namespace corvel
