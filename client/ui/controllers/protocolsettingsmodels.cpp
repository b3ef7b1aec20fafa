/*
 * Moves a container's protocol settings between their stored form and the editable models. Both
 * directions pick the model in a switch on the protocol and leave the work to a template: build
 * reads the model out into a new ContainerConfig, load checks the stored type and fills the model.
 * The two switches have to name the same model for a protocol, or edits would be read back from a
 * model that was never filled.
 */
#include "client/ui/controllers/protocolsettingsmodels.h"

#include "client/models/cwgconfigmodel.h"
#include "client/models/ikev2configmodel.h"
#include "client/models/mtproxyconfigmodel.h"
#include "client/models/openvpnconfigmodel.h"
#include "client/models/sftpconfigmodel.h"
#include "client/models/socks5proxyconfigmodel.h"
#include "client/models/telemtconfigmodel.h"
#include "client/models/torconfigmodel.h"
#include "client/models/tproxyconfigmodel.h"
#include "client/models/wireguardconfigmodel.h"
#include "client/models/xrayconfigmodel.h"

namespace corvel {

namespace {

template<typename Model>
std::optional<ContainerConfig> built(DockerContainer container, Model *model)
{
    // A model pointer left null gives an empty result here, so the switch needs no test of its
    // own.
    if (!model)
        return std::nullopt;
    return ContainerConfig{container, ProtocolConfig(model->getProtocolConfig())};
}

template<typename Config, typename Model>
bool loaded(const ContainerConfig &stored, Model *model)
{
    // The caller has to name Config, as it appears in no argument. A null here means the container
    // holds another kind of configuration, and the model then keeps what it had.
    const Config *config = stored.protocolConfig.get<Config>();
    if (!model || !config)
        return false;
    model->updateModel(stored.container, *config);
    return true;
}

} // namespace

std::optional<ContainerConfig> ProtocolSettingsModels::build(DockerContainer container, Proto protocol) const
{
    switch (protocol) {
    case Proto::OpenVpn: return built(container, openVpn);
    case Proto::WireGuard: return built(container, wireGuard);
    case Proto::Cwg: return built(container, cwg);
    case Proto::Ikev2: return built(container, ikev2);
    // Both protocols share one model, and load expects an XrayProtocolConfig for either.
    case Proto::Xray:
    case Proto::SSXray: return built(container, xray);
    case Proto::TorWebSite: return built(container, tor);
    case Proto::Sftp: return built(container, sftp);
    case Proto::Socks5Proxy: return built(container, socks5Proxy);
    case Proto::MtProxy: return built(container, mtProxy);
    case Proto::Telemt: return built(container, telemt);
    case Proto::TProxy: return built(container, tproxy);
    default: return std::nullopt;
    }
}

bool ProtocolSettingsModels::load(const ContainerConfig &stored, Proto protocol) const
{
    switch (protocol) {
    case Proto::OpenVpn: return loaded<OpenVpnProtocolConfig>(stored, openVpn);
    case Proto::WireGuard: return loaded<WireGuardProtocolConfig>(stored, wireGuard);
    case Proto::Cwg: return loaded<CwgProtocolConfig>(stored, cwg);
    case Proto::Ikev2: return loaded<Ikev2ProtocolConfig>(stored, ikev2);
    case Proto::Xray:
    case Proto::SSXray: return loaded<XrayProtocolConfig>(stored, xray);
    case Proto::TorWebSite: return loaded<TorProtocolConfig>(stored, tor);
    case Proto::Sftp: return loaded<SftpProtocolConfig>(stored, sftp);
    case Proto::Socks5Proxy: return loaded<Socks5ProxyProtocolConfig>(stored, socks5Proxy);
    case Proto::MtProxy: return loaded<MtProxyProtocolConfig>(stored, mtProxy);
    case Proto::Telemt: return loaded<TelemtProtocolConfig>(stored, telemt);
    case Proto::TProxy: return loaded<TProxyProtocolConfig>(stored, tproxy);
    default: return false;
    }
}

} // namespace corvel
