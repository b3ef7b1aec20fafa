#include "service/network/killswitch/peertrafficrequest.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>

#include "service/network/killswitch/allowedrange.h"

namespace corvel {

namespace {

// The DNS address the client's own resolver answers on; with it as the first
// server, the second one would leak queries past it.
const QString kCorvelDns = QStringLiteral("172.29.172.254");

enum SplitTunnelType { AllSites = 0, OnlyForwardSites = 1, AllExceptSites = 2 };

// A site is one destination or a network of them; anything wider than a /8
// would open most of the address space outside the tunnel (a default route
// is never a site).
constexpr int kWidestSitePrefix = 8;

const QString kServerKey = QStringLiteral("vpnServer");
const QString kTypeKey = QStringLiteral("splitTunnelType");
const QString kSitesKey = QStringLiteral("splitTunnelSites");

QStringList leadingTexts(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            break;
        texts.append(entry.toString());
    }
    return texts;
}

QStringList validSites(const QJsonValue &value)
{
    QStringList sites;
    const QJsonArray entries = value.toArray();
    for (const QJsonValue &entry : entries) {
        const QString site = entry.toString();
        if (entry.isString() && isValidAllowedRange(site))
            sites.append(site);
        else
            qWarning().noquote() << "Skipping a split-tunnel site that is no IPv4 address or range";
    }
    return sites;
}

// The one host the tunnel's server is: a unicast IPv4 address, written bare
// or with /32; the bare address, or none.
std::optional<QString> serverHost(const QJsonValue &value)
{
    const QString text = value.toString();
    const std::optional<int> prefix = allowedRangePrefix(text);
    if (!value.isString() || prefix != 32)
        return std::nullopt;
    const QString address = text.section(u'/', 0, 0);
    const quint32 bits = QHostAddress(address).toIPv4Address();
    const quint32 firstOctet = bits >> 24;
    // "This network" (0/8), multicast (224/4), reserved and broadcast (240/4).
    if (firstOctet == 0 || firstOctet >= 224)
        return std::nullopt;
    return address;
}

bool sitesNarrowEnough(const QJsonValue &value)
{
    for (const QJsonValue &entry : value.toArray()) {
        const std::optional<int> prefix = allowedRangePrefix(entry.toString());
        if (entry.isString() && prefix && *prefix < kWidestSitePrefix)
            return false;
    }
    return true;
}

} // namespace

std::optional<int> peerTrafficSplitTunnelType(const QJsonObject &request)
{
    const QJsonValue value = request.value(kTypeKey);
    if (value.isUndefined())
        return AllSites;
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    for (const int type : { int(AllSites), int(OnlyForwardSites), int(AllExceptSites) }) {
        if (number == double(type))
            return type;
    }
    return std::nullopt;
}

bool isValidPeerTrafficRequest(const QJsonObject &request)
{
    return serverHost(request.value(kServerKey)) && peerTrafficSplitTunnelType(request)
        && sitesNarrowEnough(request.value(kSitesKey));
}

InterfaceConfig peerTrafficInterfaceConfig(const QJsonObject &request)
{
    InterfaceConfig config;
    config.primaryDnsServer = request.value(QStringLiteral("dns1")).toString();
    if (!config.primaryDnsServer.contains(kCorvelDns))
        config.secondaryDnsServer = request.value(QStringLiteral("dns2")).toString();
    config.serverPublicKey = QStringLiteral("openvpn");
    config.serverIpv4Gateway = request.value(QStringLiteral("vpnGateway")).toString();
    config.serverIpv4AddrIn = serverHost(request.value(kServerKey)).value_or(QString());
    config.excludedAddresses.append(config.serverIpv4AddrIn);

    // An unknown type adds no ranges; a caller checks the request first.
    const int splitTunnelType = peerTrafficSplitTunnelType(request).value_or(-1);
    const QStringList sites = splitTunnelType == OnlyForwardSites || splitTunnelType == AllExceptSites
            ? validSites(request.value(kSitesKey))
            : QStringList();
    if (splitTunnelType == AllSites || splitTunnelType == AllExceptSites) {
        config.allowedIPAddressRanges.append(CidrAddress(QHostAddress(QStringLiteral("0.0.0.0")), 0));
        config.allowedIPAddressRanges.append(CidrAddress(QHostAddress(QStringLiteral("::")), 0));
    } else if (splitTunnelType == OnlyForwardSites) {
        for (const QString &site : sites)
            config.allowedIPAddressRanges.append(CidrAddress(site));
    }
    if (splitTunnelType == AllExceptSites)
        config.excludedAddresses.append(sites);

    config.vpnDisabledApps = leadingTexts(request.value(QStringLiteral("splitTunnelApps")));
    config.allowedDnsServers = leadingTexts(request.value(QStringLiteral("allowedDnsServers")));
    return config;
}

bool peerTrafficWantsKillSwitch(const QJsonObject &request)
{
    const QJsonValue option = request.value(QStringLiteral("killSwitchOption"));
    if (option.isBool())
        return option.toBool();
    const QString text = option.toString();
    return !text.isEmpty() && text != QLatin1String("0") && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

} // namespace corvel
