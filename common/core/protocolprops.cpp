/*
 * Answers questions about a protocol kind: its texts, default port, transport and service group.
 * The functions keep no state except the name table in protoToString, which is built once from
 * Qt's meta-object data. Several switches end in a default branch, so a newly added protocol
 * compiles without a warning and takes that branch's answer until it is listed.
 */
#include "common/core/protocolprops.h"

#include <QHash>
#include <QMetaEnum>
#include <QRandomGenerator>

namespace corvel {

namespace {

// Yields the enumerator's own name in lower case, so renaming an enumerator changes the text. A
// value without an enumerator gives an empty string.
QString lowerKey(const QMetaEnum &meta, int value)
{
    const char *key = meta.valueToKey(value);
    return key ? QString::fromLatin1(key).toLower() : QString();
}

} // namespace

// OpenVpn reads "openvpn". Unknown is kept out of the table and, like any value not in it, reads
// as an empty string.
QString ProtocolProps::protoToString(Proto proto)
{
    // Composed once: every container entry of a server list is read and
    // written under its protocol's text.
    static const QHash<int, QString> texts = [] {
        const QMetaEnum meta = QMetaEnum::fromType<Proto>();
        QHash<int, QString> table;
        for (int i = 0; i < meta.keyCount(); ++i) {
            if (Proto(meta.value(i)) != Proto::Unknown)
                table.insert(meta.value(i), lowerKey(meta, meta.value(i)));
        }
        return table;
    }();
    return texts.value(int(proto));
}

// OpenVpn gives "openvpn_config_data"; Unknown leaves just "_config_data", so rule it out
// beforehand.
QString ProtocolProps::protoConfigDataKey(Proto proto)
{
    return protoToString(proto) + QStringLiteral("_config_data");
}

// Built anew on each call, so the translated names follow the translator installed at that moment.
QMap<Proto, QString> ProtocolProps::protocolHumanNames()
{
    return {
        { Proto::OpenVpn, QStringLiteral("OpenVPN") },
        { Proto::WireGuard, QStringLiteral("WireGuard") },
        { Proto::Cwg, QStringLiteral("CorvelWG") },
        { Proto::Ikev2, QStringLiteral("IKEv2") },
        { Proto::Xray, QStringLiteral("XRay") },
        { Proto::SSXray, QStringLiteral("Shadowsocks") },
        { Proto::TorWebSite, QStringLiteral("Website in Tor network") },
        { Proto::Dns, QStringLiteral("DNS Service") },
        { Proto::Sftp, QObject::tr("SFTP service") },
        { Proto::Socks5Proxy, QObject::tr("SOCKS5 proxy server") },
        { Proto::MtProxy, QObject::tr("MTProxy (Telegram)") },
        { Proto::Telemt, QObject::tr("Telemt (Telegram)") },
        { Proto::TProxy, QObject::tr("TProxy (Telegram WEB)") },
    };
}

// Protocols not listed, such as Ikev2, SSXray and TorWebSite, give -1, which a caller has to test
// before using it as a port.
int ProtocolProps::defaultPort(Proto proto)
{
    using namespace protocols;
    switch (proto) {
    case Proto::OpenVpn: return QString::fromLatin1(kOpenVpnDefaultPort).toInt();
    case Proto::WireGuard: return QString::fromLatin1(kWireGuardDefaultPort).toInt();
    case Proto::Cwg: return QString::fromLatin1(kCwgDefaultPort).toInt();
    case Proto::Xray: return QString::fromLatin1(kXrayDefaultPort).toInt();
    case Proto::MtProxy: return QString::fromLatin1(kMtProxyDefaultPort).toInt();
    case Proto::Telemt: return QString::fromLatin1(kTelemtDefaultPort).toInt();
    case Proto::TProxy: return QString::fromLatin1(kTProxyDefaultPort).toInt();
    case Proto::Dns: return kDnsDefaultPort;
    case Proto::Sftp: return kSftpDefaultPort;
    case Proto::Socks5Proxy: return kSocks5ProxyDefaultPort;
    default: return -1;
    }
}

// Not the same set as the protocols with a default port: Dns has one, 53, yet answers false here.
bool ProtocolProps::defaultPortChangeable(Proto proto)
{
    switch (proto) {
    case Proto::OpenVpn:
    case Proto::WireGuard:
    case Proto::Cwg:
    case Proto::Xray:
    case Proto::Sftp:
    case Proto::Socks5Proxy:
    case Proto::MtProxy:
    case Proto::Telemt:
    case Proto::TProxy: return true;
    default: return false;
    }
}

// Unlisted kinds count as UDP, among them OpenVpn, WireGuard and Unknown.
TransportProto ProtocolProps::defaultTransportProto(Proto proto)
{
    switch (proto) {
    case Proto::Xray:
    case Proto::SSXray:
    case Proto::TorWebSite:
    case Proto::Sftp:
    case Proto::Socks5Proxy:
    case Proto::MtProxy:
    case Proto::Telemt:
    case Proto::TProxy: return TransportProto::Tcp;
    default: return TransportProto::Udp;
    }
}

bool ProtocolProps::defaultTransportProtoChangeable(Proto proto)
{
    return proto == Proto::OpenVpn;
}

int ProtocolProps::getPortForInstall(Proto proto)
{
    switch (proto) {
    case Proto::OpenVpn:
    case Proto::WireGuard:
    case Proto::Cwg:
    // bounded(20000) yields 0 to 19999, hence 30000 to 49999. Whether the port is free is not
    // looked at, and the caller has to keep the result because the next call draws another.
    case Proto::Socks5Proxy: return 30000 + int(QRandomGenerator::global()->bounded(20000));
    default: return defaultPort(proto);
    }
}

// SSXray belongs to no service although it has a human name, and kinds not listed fall under
// Other.
ServiceType ProtocolProps::protocolService(Proto proto)
{
    switch (proto) {
    case Proto::Unknown:
    case Proto::SSXray: return ServiceType::None;
    case Proto::OpenVpn:
    case Proto::WireGuard:
    case Proto::Cwg:
    case Proto::Ikev2:
    case Proto::Xray: return ServiceType::Vpn;
    default: return ServiceType::Other;
    }
}

// The protocol argument has no influence on the text.
QString ProtocolProps::transportProtoToString(TransportProto transport, Proto /*proto*/)
{
    return lowerKey(QMetaEnum::fromType<TransportProto>(), int(transport));
}

// Reads back what transportProtoToString writes, in any letter case. Unrecognised or empty text
// silently becomes UDP, so a caller that must notice bad input has to check it first.
TransportProto ProtocolProps::transportProtoFromString(const QString &text)
{
    const QMetaEnum meta = QMetaEnum::fromType<TransportProto>();
    const QString wanted = text.toLower();
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (QString::fromLatin1(meta.key(i)).toLower() == wanted)
            return TransportProto(meta.value(i));
    }
    return TransportProto::Udp;
}

} // namespace corvel
