#include "service/network/killswitch/peertrafficrequest.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>

#include <algorithm>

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
const QString kPrimaryDnsKey = QStringLiteral("dns1");
const QString kSecondaryDnsKey = QStringLiteral("dns2");
const QString kAllowedDnsKey = QStringLiteral("allowedDnsServers");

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
    if (!value.isString() || allowedRangePrefix(text) != 32)
        return std::nullopt;
    const QString address = text.section(u'/', 0, 0);
    if (!isUnicastIpv4Address(address))
        return std::nullopt;
    return address;
}

// Each DNS server becomes a permit of its own: "dns1" and "dns2" are absent,
// empty (no server) or one unicast address, and so is every entry that the
// allowed list gives.
bool dnsServersArePlainHosts(const QJsonObject &request)
{
    for (const QString &key : { kPrimaryDnsKey, kSecondaryDnsKey }) {
        const QJsonValue value = request.value(key);
        if (value.isUndefined())
            continue;
        if (!value.isString() || (!value.toString().isEmpty() && !isUnicastIpv4Address(value.toString())))
            return false;
    }
    const QStringList allowed = leadingTexts(request.value(kAllowedDnsKey));
    return std::all_of(allowed.cbegin(), allowed.cend(), isUnicastIpv4Address);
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
        && sitesNarrowEnough(request.value(kSitesKey)) && dnsServersArePlainHosts(request);
}

InterfaceConfig peerTrafficInterfaceConfig(const QJsonObject &request)
{
    InterfaceConfig config;
    config.primaryDnsServer = request.value(kPrimaryDnsKey).toString();
    if (!config.primaryDnsServer.contains(kCorvelDns))
        config.secondaryDnsServer = request.value(kSecondaryDnsKey).toString();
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
    config.allowedDnsServers = leadingTexts(request.value(kAllowedDnsKey));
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
