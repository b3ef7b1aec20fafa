/*
 * Answers questions about a container kind: its id, its names and texts, its protocol and service,
 * and its place in the setup order. Ids are composed from the enum's meta data, with a few written
 * out, and kept in one table that serves both directions; the text maps are built again on each
 * call, so they follow the language in use. Protocol questions pass through defaultProtocol, whose
 * answer ProtocolProps turns into a string or a service. A new enumerator gets an id by itself,
 * but the switches and text maps need an entry for it.
 */
#include "common/core/containerprops.h"

#include <QHash>
#include <QMetaEnum>

#include "common/core/protocolprops.h"

namespace corvel {

namespace {

QMetaEnum containerMeta()
{
    return QMetaEnum::fromType<DockerContainer>();
}

// valueToKey gives null for a number that is no enumerator, and the result is then an empty
// string. SSXray, for example, becomes "ssxray".
QString lowerKey(DockerContainer container)
{
    const char *key = containerMeta().valueToKey(int(container));
    return key ? QString::fromLatin1(key).toLower() : QString();
}

// The ids are used in JSON and as Docker names, so a changed id, or a renamed enumerator under the
// default branch, stops matching what already exists. Cloak has to be written out because the
// default would give "corvel-cloak"; TorWebSite takes the default and becomes "corvel-torwebsite".
QString composeId(DockerContainer container)
{
    switch (container) {
    case DockerContainer::None: return QStringLiteral("none");
    case DockerContainer::Cloak: return QStringLiteral("corvel-openvpn-cloak");
    case DockerContainer::Cwg: return QStringLiteral("corvel-cwg");
    case DockerContainer::Cwg2: return QStringLiteral("corvel-cwg2");
    default: {
        const QString key = lowerKey(container);
        // Without this check an unknown number would get the bare prefix "corvel-" as its id.
        return key.isEmpty() ? QString() : QStringLiteral("corvel-") + key;
    }
    }
}

// The ids both ways, composed once: reading a server list looks up the id of
// every container entry.
struct ContainerIds
{
    QHash<int, QString> byContainer;
    QHash<QString, DockerContainer> byId;
};

// The static is filled on the first call, and C++ runs that initialisation once even when several
// threads arrive together. Nothing changes the table afterwards, so the returned reference may be
// kept and read without a lock.
const ContainerIds &containerIds()
{
    static const ContainerIds ids = [] {
        ContainerIds table;
        for (int i = 0; i < containerMeta().keyCount(); ++i) {
            const auto container = DockerContainer(containerMeta().value(i));
            const QString id = composeId(container);
            table.byContainer.insert(int(container), id);
            // insert would replace an existing entry, so the check lets the earlier enumerator
            // keep an id that two share. With the present enum no two ids are equal.
            if (!table.byId.contains(id))
                table.byId.insert(id, container);
        }
        return table;
    }();
    return ids;
}

} // namespace

// In the order of declaration, None first and the unsupported kinds included; a caller that wants
// only usable containers has to filter.
QList<DockerContainer> ContainerProps::allContainers()
{
    QList<DockerContainer> all;
    for (int i = 0; i < containerCount(); ++i)
        all.append(DockerContainer(containerMeta().value(i)));
    return all;
}

// Counts None too: the enum's values 0 to 16 give 17.
int ContainerProps::containerCount()
{
    return containerMeta().keyCount();
}

QString ContainerProps::containerToString(DockerContainer container)
{
    return containerIds().byContainer.value(int(container));
}

// The match is exact, case included. An unknown or empty id gives None, the same answer as "none",
// so the result alone does not tell a bad id from a real "none".
DockerContainer ContainerProps::containerFromString(const QString &id)
{
    return containerIds().byId.value(id, DockerContainer::None);
}

// The type is coarser than the id: both Cwg kinds give "cwg", so it cannot be turned back into one
// container. Ipsec is named after its protocol, and the others use the lowered key, so Cloak gives
// "cloak".
QString ContainerProps::containerTypeToString(DockerContainer container)
{
    switch (container) {
    case DockerContainer::None: return QStringLiteral("none");
    case DockerContainer::Ipsec: return QStringLiteral("ikev2");
    case DockerContainer::Cwg:
    case DockerContainer::Cwg2: return QStringLiteral("cwg");
    default: return lowerKey(container);
    }
}

// None is answered first because defaultProtocol has no protocol for it and would return Unknown.
// Cloak and ShadowSocks do reach that call and give whatever ProtocolProps has for Unknown.
QString ContainerProps::containerTypeToProtocolString(DockerContainer container)
{
    if (container == DockerContainer::None)
        return QStringLiteral("none");
    return ProtocolProps::protoToString(defaultProtocol(container));
}

// Has an entry for each enumerator. Cwg and Cwg2 share one name, so a name does not identify a
// container, and QMap orders the entries by enum value, not by the order written here.
QMap<DockerContainer, QString> ContainerProps::containerHumanNames()
{
    return {
        { DockerContainer::None, QStringLiteral("Not installed") },
        { DockerContainer::Cwg, QStringLiteral("CorvelWG") },
        { DockerContainer::Cwg2, QStringLiteral("CorvelWG") },
        { DockerContainer::WireGuard, QStringLiteral("WireGuard") },
        { DockerContainer::OpenVpn, QStringLiteral("OpenVPN") },
        { DockerContainer::Cloak, QStringLiteral("OpenVPN over Cloak") },
        { DockerContainer::ShadowSocks, QStringLiteral("OpenVPN over SS") },
        { DockerContainer::Ipsec, QObject::tr("IPsec") },
        { DockerContainer::Xray, QStringLiteral("XRay") },
        { DockerContainer::SSXray, QStringLiteral("Shadowsocks") },
        { DockerContainer::TorWebSite, QObject::tr("Website in Tor network") },
        { DockerContainer::Dns, QObject::tr("CorvelDNS") },
        { DockerContainer::Sftp, QObject::tr("SFTP file sharing service") },
        { DockerContainer::Socks5Proxy, QObject::tr("SOCKS5 proxy server") },
        { DockerContainer::MtProxy, QObject::tr("MTProxy (Telegram)") },
        { DockerContainer::Telemt, QObject::tr("Telemt (Telegram)") },
        { DockerContainer::TProxy, QObject::tr("TProxy (Telegram WEB)") },
    };
}

// None and SSXray have no entry, and Socks5Proxy has an empty text; looked up with QMap::value
// both cases read as an empty string, while contains tells them apart.
QMap<DockerContainer, QString> ContainerProps::containerDescriptions()
{
    const QString cwg = QObject::tr("CorvelWG is a special protocol of the Kestrel Yard family based on WireGuard. "
                                    "It gives high speed and stable operation on difficult networks.");
    const QString unsupported = QObject::tr("This protocol is no longer supported.");
    return {
        { DockerContainer::OpenVpn,
          QObject::tr("OpenVPN is the most popular VPN protocol, with flexible configuration options. "
                      "It uses its own security protocol with SSL/TLS for key exchange.") },
        { DockerContainer::Cloak, unsupported },
        { DockerContainer::ShadowSocks, unsupported },
        { DockerContainer::WireGuard,
          QObject::tr("WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.") },
        { DockerContainer::Cwg, cwg },
        { DockerContainer::Cwg2, cwg },
        { DockerContainer::Xray,
          QObject::tr("XRay with REALITY masks VPN traffic as web traffic and protects against active probing. "
                      "It is hard to detect and fast.") },
        { DockerContainer::Ipsec,
          QObject::tr("IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the "
                      "connection after signal loss. It is supported natively on recent Android and iOS.") },
        { DockerContainer::TorWebSite, QObject::tr("Deploy a WordPress site on the Tor network in two clicks.") },
        { DockerContainer::Dns, QObject::tr("Replace the current DNS server with your own. This will increase your privacy level.") },
        { DockerContainer::Sftp, QObject::tr("Create a file vault on your server to securely store and transfer files.") },
        { DockerContainer::Socks5Proxy, QString() },
        { DockerContainer::MtProxy, QObject::tr("Telegram MTProto proxy server") },
        { DockerContainer::Telemt, QObject::tr("Telemt MTProto proxy server for Telegram") },
        { DockerContainer::TProxy, QObject::tr("Telegram WEB proxy (tproxy-server)") },
    };
}

// Covers fewer kinds than the short descriptions: Cwg, Cloak and ShadowSocks are absent here as
// well as None and SSXray, so a lookup has to cope with a missing entry.
QMap<DockerContainer, QString> ContainerProps::containerDetailedDescriptions()
{
    return {
        { DockerContainer::OpenVpn,
          QObject::tr("OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, "
                      "works on many devices and operating systems and is open source. It balances speed and "
                      "security well, but its traffic is easily recognised by DPI systems.\n\n"
                      "Features:\n"
                      "* Available on all Kestrel Yard platforms\n"
                      "* Normal power consumption on mobile devices\n"
                      "* Flexible configuration\n"
                      "* Works over both TCP and UDP") },
        { DockerContainer::WireGuard,
          QObject::tr("WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency "
                      "and higher speed than OpenVPN, but is easily identified by DPI systems.\n\n"
                      "Features:\n"
                      "* Available on all Kestrel Yard platforms\n"
                      "* Low power consumption\n"
                      "* Minimal configuration\n"
                      "* Easily detected by DPI systems\n"
                      "* Works over UDP") },
        { DockerContainer::Cwg2,
          QObject::tr("CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular "
                      "traffic.\n\n"
                      "Features:\n"
                      "* Available on all Kestrel Yard platforms\n"
                      "* Low battery consumption\n"
                      "* Minimal settings\n"
                      "* Not recognised by DPI systems\n"
                      "* Works over UDP") },
        { DockerContainer::Xray,
          QObject::tr("REALITY is designed for regions with heavy censorship. It recognises censorship systems "
                      "during the TLS handshake and forwards suspicious traffic to a legitimate web site such as "
                      "www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has "
                      "built-in friend-or-foe detection.\n\n"
                      "Features:\n"
                      "* Resistant to active probing and DPI\n"
                      "* No special configuration needed\n"
                      "* Effective in heavily censored regions\n"
                      "* Minimal battery consumption\n"
                      "* Works over TCP") },
        { DockerContainer::Ipsec,
          QObject::tr("IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by "
                      "DPI systems.\n\n"
                      "Features:\n"
                      "* Available in Kestrel Yard only on Windows\n"
                      "* Low battery consumption\n"
                      "* Minimal configuration\n"
                      "* Detectable by DPI systems\n"
                      "* Works over UDP ports 500 and 4500") },
        { DockerContainer::TorWebSite, QObject::tr("Website in Tor network") },
        { DockerContainer::Dns, QObject::tr("DNS Service") },
        { DockerContainer::Sftp,
          QObject::tr("After installation a file storage is created on your server. You can reach it with "
                      "FileZilla or other SFTP clients, or mount it as a disk on your computer.\n\n"
                      "More in the support section under \"Create SFTP file storage.\"") },
        { DockerContainer::Socks5Proxy, QObject::tr("SOCKS5 proxy server") },
        { DockerContainer::MtProxy,
          QObject::tr("MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.") },
        { DockerContainer::Telemt,
          QObject::tr("MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic "
                      "masking.") },
        { DockerContainer::TProxy,
          QObject::tr("Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the "
                      "traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable "
                      "Telegram app.") },
    };
}

// Both Cwg kinds share one protocol, so this cannot be reversed. None, Cloak, ShadowSocks and
// numbers outside the enum end in Unknown, and so would a new container without a case here.
Proto ContainerProps::defaultProtocol(DockerContainer container)
{
    switch (container) {
    case DockerContainer::Cwg:
    case DockerContainer::Cwg2: return Proto::Cwg;
    case DockerContainer::WireGuard: return Proto::WireGuard;
    case DockerContainer::OpenVpn: return Proto::OpenVpn;
    case DockerContainer::Ipsec: return Proto::Ikev2;
    case DockerContainer::Xray: return Proto::Xray;
    case DockerContainer::SSXray: return Proto::SSXray;
    case DockerContainer::TorWebSite: return Proto::TorWebSite;
    case DockerContainer::Dns: return Proto::Dns;
    case DockerContainer::Sftp: return Proto::Sftp;
    case DockerContainer::Socks5Proxy: return Proto::Socks5Proxy;
    case DockerContainer::MtProxy: return Proto::MtProxy;
    case DockerContainer::Telemt: return Proto::Telemt;
    case DockerContainer::TProxy: return Proto::TProxy;
    default: return Proto::Unknown;
    }
}

ServiceType ContainerProps::containerService(DockerContainer container)
{
    // These two have no protocol of their own in defaultProtocol, so going on would ask for the
    // service of Unknown; they are still reported as VPN.
    if (isUnsupportedContainer(container))
        return ServiceType::Vpn;
    return ProtocolProps::protocolService(defaultProtocol(container));
}

// containerService depends on this list: a kind added here counts as a VPN whatever its protocol.
bool ContainerProps::isUnsupportedContainer(DockerContainer container)
{
    return container == DockerContainer::Cloak || container == DockerContainer::ShadowSocks;
}

bool ContainerProps::isCwgContainer(DockerContainer container)
{
    return container == DockerContainer::Cwg || container == DockerContainer::Cwg2;
}

// The one switch for easy setup: header, description and order below all ask it, so a second kind
// admitted here would get the same header, the CorvelWG description and the same order 1.
bool ContainerProps::isEasySetupContainer(DockerContainer container)
{
    return container == DockerContainer::Cwg2;
}

QString ContainerProps::easySetupHeader(DockerContainer container)
{
    return isEasySetupContainer(container) ? QObject::tr("Automatic") : QString();
}

QString ContainerProps::easySetupDescription(DockerContainer container)
{
    return isEasySetupContainer(container)
            ? QObject::tr("The CorvelWG protocol will be installed. It gives high speed and stable operation "
                          "even on the most difficult networks.")
            : QString();
}

int ContainerProps::easySetupOrder(DockerContainer container)
{
    return isEasySetupContainer(container) ? 1 : 0;
}

// 0 means that no place was given, as for Cwg, Cloak or Dns, so sorting by this number alone would
// put those kinds first. The three Telegram proxies share 20 and need another key if their order
// matters.
int ContainerProps::installPageOrder(DockerContainer container)
{
    switch (container) {
    case DockerContainer::Cwg2: return 1;
    case DockerContainer::WireGuard: return 2;
    case DockerContainer::Xray: return 3;
    case DockerContainer::OpenVpn: return 4;
    case DockerContainer::Ipsec: return 7;
    case DockerContainer::SSXray: return 8;
    case DockerContainer::MtProxy:
    case DockerContainer::Telemt:
    case DockerContainer::TProxy: return 20;
    default: return 0;
    }
}

// None counts as shareable, while Cloak and ShadowSocks fall to the default with the services that
// are not VPNs. A new container is not shareable until it has a case.
bool ContainerProps::isShareable(DockerContainer container)
{
    switch (container) {
    case DockerContainer::None:
    case DockerContainer::Cwg:
    case DockerContainer::Cwg2:
    case DockerContainer::WireGuard:
    case DockerContainer::OpenVpn:
    case DockerContainer::Ipsec:
    case DockerContainer::Xray:
    case DockerContainer::SSXray: return true;
    default: return false;
    }
}

// IKE uses UDP 500 and moves to 4500 behind NAT; both numbers belong to the standard. An empty
// list means that no port is fixed here, not that the container uses none.
QStringList ContainerProps::fixedPortsForContainer(DockerContainer container)
{
    if (container == DockerContainer::Ipsec)
        return { QStringLiteral("500"), QStringLiteral("4500") };
    return {};
}

} // namespace corvel
