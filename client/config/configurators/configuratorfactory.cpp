/*
 * Maps a protocol to a newly made configurator that works over the given SSH session; protocols
 * outside the switch give null, so callers must check the result.
 */
#include "client/config/configurators/configuratorfactory.h"

#include "client/config/configurators/ikev2configurator.h"
#include "client/config/configurators/openvpnconfigurator.h"
#include "client/config/configurators/xrayconfigurator.h"

namespace corvel {

std::unique_ptr<ConfiguratorBase> createConfigurator(Proto proto, SshSession *sshSession)
{
    switch (proto) {
    case Proto::OpenVpn:
        return std::make_unique<OpenVpnConfigurator>(sshSession);
    case Proto::Ikev2:
        return std::make_unique<Ikev2Configurator>(sshSession);
    // Both kinds share one configurator.
    case Proto::Xray:
    case Proto::SSXray:
        return std::make_unique<XrayConfigurator>(sshSession);
    default:
        return nullptr;
    }
}

} // namespace corvel
