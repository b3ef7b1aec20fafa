/*
 * Ties a container type to the settings of the protocol it runs. The container decides the
 * protocol, and the protocol decides the JSON key and the parser, while the typed accessors reach
 * the settings held in protocolConfig. Callers test the returned pointer to learn whether the
 * settings are of the type they asked for.
 */
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaType>

#include "common/core/containers.h"
#include "common/model/protocolconfig.h"

namespace corvel {

// The configuration of one installed container: one element of a server
// record's "containers" array.
struct ContainerConfig
{
    DockerContainer container = DockerContainer::None;
    // fromJson() fills this to match the container. Code that assigns either field by hand has to
    // keep the two in step, because toJson() takes the key from the container and the contents
    // from here.
    ProtocolConfig protocolConfig;

    static ContainerConfig fromJson(const QJsonObject &object);
    // {"container": id, <protocol text>: protocol object}; nothing else.
    QJsonObject toJson() const;

    // Worked out from the container, not from the alternative that protocolConfig holds.
    Proto protocol() const;

    // Views of the active alternative for in-place edits; null for another one.
    // Not on temporaries: the pointer would outlive the configuration.
    CwgProtocolConfig *getCwgProtocolConfig() & { return protocolConfig.get<CwgProtocolConfig>(); }
    WireGuardProtocolConfig *getWireGuardProtocolConfig() & { return protocolConfig.get<WireGuardProtocolConfig>(); }
    OpenVpnProtocolConfig *getOpenVpnProtocolConfig() & { return protocolConfig.get<OpenVpnProtocolConfig>(); }
    XrayProtocolConfig *getXrayProtocolConfig() & { return protocolConfig.get<XrayProtocolConfig>(); }
    SftpProtocolConfig *getSftpProtocolConfig() & { return protocolConfig.get<SftpProtocolConfig>(); }
    Socks5ProxyProtocolConfig *getSocks5ProxyProtocolConfig() & { return protocolConfig.get<Socks5ProxyProtocolConfig>(); }
    MtProxyProtocolConfig *getMtProxyProtocolConfig() & { return protocolConfig.get<MtProxyProtocolConfig>(); }
    TelemtProtocolConfig *getTelemtProtocolConfig() & { return protocolConfig.get<TelemtProtocolConfig>(); }
    TProxyProtocolConfig *getTProxyProtocolConfig() & { return protocolConfig.get<TProxyProtocolConfig>(); }
    Ikev2ProtocolConfig *getIkev2ProtocolConfig() & { return protocolConfig.get<Ikev2ProtocolConfig>(); }
    TorProtocolConfig *getTorProtocolConfig() & { return protocolConfig.get<TorProtocolConfig>(); }

    // Read-only counterparts for a const configuration. The pointer reaches into protocolConfig,
    // so fetch it again after that member is replaced. A further protocol type needs its accessor
    // for edits, its const one and the deleted overload.
    const CwgProtocolConfig *getCwgProtocolConfig() const & { return protocolConfig.get<CwgProtocolConfig>(); }
    // A const & method can also be called on a temporary, which the & versions above already
    // refuse. This overload is the better match there, so
    // ContainerConfig::fromJson(object).getCwgProtocolConfig() fails to compile instead of
    // returning a pointer into a destroyed object.
    const CwgProtocolConfig *getCwgProtocolConfig() const && = delete;
    const WireGuardProtocolConfig *getWireGuardProtocolConfig() const & { return protocolConfig.get<WireGuardProtocolConfig>(); }
    const WireGuardProtocolConfig *getWireGuardProtocolConfig() const && = delete;
    const OpenVpnProtocolConfig *getOpenVpnProtocolConfig() const & { return protocolConfig.get<OpenVpnProtocolConfig>(); }
    const OpenVpnProtocolConfig *getOpenVpnProtocolConfig() const && = delete;
    const XrayProtocolConfig *getXrayProtocolConfig() const & { return protocolConfig.get<XrayProtocolConfig>(); }
    const XrayProtocolConfig *getXrayProtocolConfig() const && = delete;
    const SftpProtocolConfig *getSftpProtocolConfig() const & { return protocolConfig.get<SftpProtocolConfig>(); }
    const SftpProtocolConfig *getSftpProtocolConfig() const && = delete;
    const Socks5ProxyProtocolConfig *getSocks5ProxyProtocolConfig() const & { return protocolConfig.get<Socks5ProxyProtocolConfig>(); }
    const Socks5ProxyProtocolConfig *getSocks5ProxyProtocolConfig() const && = delete;
    const MtProxyProtocolConfig *getMtProxyProtocolConfig() const & { return protocolConfig.get<MtProxyProtocolConfig>(); }
    const MtProxyProtocolConfig *getMtProxyProtocolConfig() const && = delete;
    const TelemtProtocolConfig *getTelemtProtocolConfig() const & { return protocolConfig.get<TelemtProtocolConfig>(); }
    const TelemtProtocolConfig *getTelemtProtocolConfig() const && = delete;
    const TProxyProtocolConfig *getTProxyProtocolConfig() const & { return protocolConfig.get<TProxyProtocolConfig>(); }
    const TProxyProtocolConfig *getTProxyProtocolConfig() const && = delete;
    const Ikev2ProtocolConfig *getIkev2ProtocolConfig() const & { return protocolConfig.get<Ikev2ProtocolConfig>(); }
    const Ikev2ProtocolConfig *getIkev2ProtocolConfig() const && = delete;
    const TorProtocolConfig *getTorProtocolConfig() const & { return protocolConfig.get<TorProtocolConfig>(); }
    const TorProtocolConfig *getTorProtocolConfig() const && = delete;

    // Compares the container and then the protocol settings; a member added to the struct joins
    // the comparison by itself.
    friend bool operator==(const ContainerConfig &, const ContainerConfig &) = default;
};

using ContainerConfigs = QMap<DockerContainer, ContainerConfig>;

} // namespace corvel

// Lets a QVariant carry the type. The macro specializes a Qt template, so it has to stand outside
// the namespace and use the qualified name.
Q_DECLARE_METATYPE(corvel::ContainerConfig)
