#pragma once

#include <optional>

#include "common/core/containers.h"
#include "common/model/containerconfig.h"

namespace corvel {

class CwgConfigModel;
class Ikev2ConfigModel;
class MtProxyConfigModel;
class OpenVpnConfigModel;
class SftpConfigModel;
class Socks5ProxyConfigModel;
class TelemtConfigModel;
class TorConfigModel;
class TProxyConfigModel;
class WireGuardConfigModel;
class XrayConfigModel;

// The settings model of each protocol, and the way a container's stored
// configuration moves into the model the settings page edits and back.
// A protocol without a model (Unknown, Dns, or a model not given) moves
// nothing.
struct ProtocolSettingsModels
{
    CwgConfigModel *cwg = nullptr;
    WireGuardConfigModel *wireGuard = nullptr;
    OpenVpnConfigModel *openVpn = nullptr;
    XrayConfigModel *xray = nullptr;
    TorConfigModel *tor = nullptr;
    Ikev2ConfigModel *ikev2 = nullptr;
    SftpConfigModel *sftp = nullptr;
    Socks5ProxyConfigModel *socks5Proxy = nullptr;
    MtProxyConfigModel *mtProxy = nullptr;
    TelemtConfigModel *telemt = nullptr;
    TProxyConfigModel *tproxy = nullptr;

    // The container with the edited configuration of the protocol's model.
    std::optional<ContainerConfig> build(DockerContainer container, Proto protocol) const;
    // Hands the stored configuration to the protocol's model when it holds
    // the configuration that model edits; false when nothing was loaded.
    bool load(const ContainerConfig &stored, Proto protocol) const;
};

} // namespace corvel
