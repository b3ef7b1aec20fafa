#include "client/connection/protocol/vpnprotocol.h"

#include "client/connection/ikev2/ikev2protocol.h"
#include "client/connection/openvpn/openvpnprotocol.h"
#include "client/connection/smart/kyopenvpnsmartprotocol.h"
#include "client/connection/xrayprotocol/xrayprotocol.h"

namespace corvel {

// One row per container that has a tunnel protocol on this platform; every
// other container never gives one, so that such a connection ends in Error
// instead of pretending to connect.
VpnProtocol *VpnProtocol::factory(DockerContainer container, const QJsonObject &configuration)
{
    switch (container) {
    case DockerContainer::OpenVpn:
        if (KyOpenVpnSmartProtocol::isSmartTrafficModeRequested(configuration))
            return new KyOpenVpnSmartProtocol(configuration);
        return new OpenVpnProtocol(configuration);
    case DockerContainer::Xray:
    case DockerContainer::SSXray:
        return new XrayProtocol(configuration);
    case DockerContainer::Ipsec:
        return new Ikev2Protocol(configuration);
    default:
        return nullptr;
    }
}

} // namespace corvel
