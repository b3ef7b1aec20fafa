#pragma once

#include <QMetaType>
#include <QObject>

namespace corvel {

namespace ContainerEnumNS {
Q_NAMESPACE

// One Docker container per VPN or proxy service on a server. The values are
// contiguous; their count comes from the meta data, never from a constant.
enum class DockerContainer {
    None = 0,
    Cwg = 1,
    Cwg2 = 2,
    WireGuard = 3,
    OpenVpn = 4,
    Cloak = 5,
    ShadowSocks = 6,
    Ipsec = 7,
    Xray = 8,
    SSXray = 9,
    TorWebSite = 10,
    Dns = 11,
    Sftp = 12,
    Socks5Proxy = 13,
    MtProxy = 14,
    Telemt = 15,
    TProxy = 16
};
Q_ENUM_NS(DockerContainer)
} // namespace ContainerEnumNS

namespace ProtocolEnumNS {
Q_NAMESPACE

enum class Proto {
    Unknown = 0,
    OpenVpn = 1,
    WireGuard = 2,
    Cwg = 3,
    Ikev2 = 4,
    Xray = 5,
    SSXray = 6,
    TorWebSite = 7,
    Dns = 8,
    Sftp = 9,
    Socks5Proxy = 10,
    MtProxy = 11,
    Telemt = 12,
    TProxy = 13
};
Q_ENUM_NS(Proto)

enum class TransportProto { Udp = 0, Tcp = 1, TcpAndUdp = 2 };
Q_ENUM_NS(TransportProto)

enum class ServiceType { None = 0, Vpn = 1, Other = 2 };
Q_ENUM_NS(ServiceType)
} // namespace ProtocolEnumNS

using DockerContainer = ContainerEnumNS::DockerContainer;
using Proto = ProtocolEnumNS::Proto;
using TransportProto = ProtocolEnumNS::TransportProto;
using ServiceType = ProtocolEnumNS::ServiceType;

} // namespace corvel

Q_DECLARE_METATYPE(corvel::DockerContainer)
Q_DECLARE_METATYPE(corvel::Proto)
Q_DECLARE_METATYPE(corvel::TransportProto)
Q_DECLARE_METATYPE(corvel::ServiceType)
