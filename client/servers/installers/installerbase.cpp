/*
 * Builds the starting configuration of a container from its kind, port and transport, and supplies
 * the read-back for kinds with nothing to read. The container's default protocol picks the type of
 * the settings record; its case sets the fields chosen here and leaves the rest as the type made
 * them. No server is contacted and no member state is touched, so the calls can come in any order.
 */
#include "client/servers/installers/installerbase.h"

#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/model/camouflagehost.h"

namespace corvel {

namespace {

const QString kDefaultSubnet = QStringLiteral("10.8.1.0");

// Shared by the Xray and SSXray cases, so both start from the same Reality settings over the raw
// transport.
XrayProtocolConfig defaultXray(const QString &port, const QString &transport)
{
    XrayProtocolConfig xray;
    XrayServerConfig &server = xray.serverConfig;
    server.port = port;
    server.transportProto = transport;
    server.site = QString::fromLatin1(kDefaultCamouflageHost);
    server.security = QStringLiteral("reality");
    server.flow = QStringLiteral("xtls-rprx-vision");
    server.fingerprint = QStringLiteral("chrome");
    // Copied from site, so this has to stay below the line that sets it.
    server.sni = server.site;
    server.alpn = QStringLiteral("h2");
    server.transport = QStringLiteral("raw");
    // The xhttp group keeps the defaults of its type; the mKCP sizes stay
    // empty with congestion control on.
    return xray;
}

} // namespace

InstallerBase::InstallerBase(QObject *parent) : QObject(parent) {}

ContainerConfig InstallerBase::createDefaultConfig(DockerContainer container, int port, TransportProto transportProto)
{
    ContainerConfig config;
    config.container = container;
    // This record stays in place when the switch stores nothing, as for Proto::Unknown; the result
    // then carries neither the given port nor the transport.
    config.protocolConfig = CwgProtocolConfig();

    const QString portText = QString::number(port);
    const QString transportText = ProtocolProps::transportProtoToString(transportProto);

    // There is no default label, so a compiler that checks switches over enums can report a
    // protocol added without a case.
    switch (ContainerProps::defaultProtocol(container)) {
    case Proto::OpenVpn: {
        OpenVpnProtocolConfig openVpn;
        openVpn.serverConfig.port = portText;
        openVpn.serverConfig.transportProto = transportText;
        openVpn.serverConfig.ncpDisable = false;
        openVpn.serverConfig.tlsAuth = true;
        config.protocolConfig = openVpn;
        break;
    }
    case Proto::WireGuard: {
        WireGuardProtocolConfig wireGuard;
        wireGuard.serverConfig.port = portText;
        wireGuard.serverConfig.transportProto = transportText;
        wireGuard.serverConfig.subnetAddress = kDefaultSubnet;
        config.protocolConfig = wireGuard;
        break;
    }
    case Proto::Cwg: {
        CwgProtocolConfig cwg;
        cwg.serverConfig.port = portText;
        cwg.serverConfig.transportProto = transportText;
        cwg.serverConfig.subnetAddress = kDefaultSubnet;
        config.protocolConfig = cwg;
        break;
    }
    case Proto::Ikev2:
        // IKEv2 listens on its fixed ports; none is stored.
        config.protocolConfig = Ikev2ProtocolConfig();
        break;
    case Proto::Xray:
    case Proto::SSXray:
        config.protocolConfig = defaultXray(portText, transportText);
        break;
    // Tor and DNS use neither the port nor the transport; both arguments are dropped.
    case Proto::TorWebSite:
        config.protocolConfig = TorProtocolConfig();
        break;
    case Proto::Dns:
        config.protocolConfig = DnsProtocolConfig();
        break;
    // Only the port is set; user name and password stay as the type leaves them, so an account has
    // to come from setGeneratedAccount or from a server's read-back.
    case Proto::Sftp: {
        SftpProtocolConfig sftp;
        sftp.port = portText;
        config.protocolConfig = sftp;
        break;
    }
    case Proto::Socks5Proxy: {
        Socks5ProxyProtocolConfig socks;
        socks.port = portText;
        config.protocolConfig = socks;
        break;
    }
    case Proto::MtProxy: {
        MtProxyProtocolConfig mtProxy;
        mtProxy.port = portText;
        mtProxy.isEnabled = true;
        mtProxy.natEnabled = false;
        config.protocolConfig = mtProxy;
        break;
    }
    case Proto::Telemt: {
        TelemtProtocolConfig telemt;
        telemt.port = portText;
        telemt.isEnabled = true;
        telemt.maskEnabled = true;
        telemt.tlsEmulation = false;
        telemt.useMiddleProxy = true;
        telemt.natEnabled = false;
        config.protocolConfig = telemt;
        break;
    }
    // This kind has two ports: the argument becomes port, while httpPort starts at 80 whatever the
    // caller passed.
    case Proto::TProxy: {
        TProxyProtocolConfig tproxy;
        tproxy.port = portText;
        tproxy.httpPort = QStringLiteral("80");
        tproxy.carrierMode = QStringLiteral("https");
        tproxy.workers = QStringLiteral("1");
        tproxy.isEnabled = true;
        config.protocolConfig = tproxy;
        break;
    }
    case Proto::Unknown:
        break;
    }
    return config;
}

// Success here means there was nothing to do, not that a server answered: the session is not used,
// and the configuration keeps its values.
ErrorCode InstallerBase::extractConfigFromContainer(DockerContainer, const ServerCredentials &, SshSession *,
                                                    ContainerConfig &)
{
    return ErrorCode::NoError;
}

} // namespace corvel
