/*
 * Reads a client's JSON record into a checked request and turns that request into the interface
 * configuration that the firewall and the peer hooks take. read() refuses the whole record for a
 * bad server, mode, DNS server, too wide site or overlong list, but merely drops sites that are no
 * IPv4 range. interfaceConfig() then decides by the split-tunnel mode which ranges enter the
 * tunnel and which stay outside, and checks nothing again.
 */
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
const QString kAppsKey = QStringLiteral("splitTunnelApps");

// Stops at the first entry that is no string: ["a", 5, "b"] gives just "a". A value that is no
// array gives an empty list. The DNS check and read() both go through here, so the entries kept
// are exactly the ones that were checked.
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

// Unlike leadingTexts(), a bad entry is skipped and the ones after it still count.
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
    // An invalid text has no prefix, and an empty optional never equals 32, so this one comparison
    // refuses it along with every network.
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
        // An empty text passes here but not in the allowed list below, where it is no valid
        // address and refuses the record. A JSON null is not undefined, so it is refused too.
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

// Takes a bool or a text. Any text other than empty, "0" or "false" in any case means yes; a JSON
// number reads as an empty text and so means no.
bool asksForKillSwitch(const QJsonValue &option)
{
    if (option.isBool())
        return option.toBool();
    const QString text = option.toString();
    return !text.isEmpty() && text != QLatin1String("0") && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

} // namespace

// An absent type means AllSites, while a present one that is no number, null included, or that
// matches no mode gives none. Callers must keep these two apart, as none makes them refuse.
std::optional<SplitTunnelType> readSplitTunnelType(const QJsonObject &record)
{
    const QJsonValue value = record.value(kTypeKey);
    if (value.isUndefined())
        return SplitTunnelType::AllSites;
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Compared as doubles, so that a fraction such as 1.5 matches no mode instead of being cut
    // down to one.
    for (const SplitTunnelType type :
         { SplitTunnelType::AllSites, SplitTunnelType::OnlyForwardSites, SplitTunnelType::AllExceptSites }) {
        if (number == double(int(type)))
            return type;
    }
    return std::nullopt;
}

std::optional<PeerTrafficRequest> PeerTrafficRequest::read(const QJsonObject &record, QString *refusal)
{
    const auto refuse = [refusal](const char *reason) -> std::optional<PeerTrafficRequest> {
        if (refusal)
            *refusal = QString::fromLatin1(reason);
        return std::nullopt;
    };
    // Comes first, so that the checks below walk only lists of bounded length.
    for (const QString &key : { kSitesKey, kAllowedDnsKey, kAppsKey }) {
        if (record.value(key).toArray().size() > kMaxListEntries)
            return refuse("a list names more entries than the kill switch filters at once");
    }
    const std::optional<QString> server = serverHost(record.value(kServerKey));
    if (!server)
        return refuse("the server is not one unicast IPv4 host");
    const std::optional<SplitTunnelType> type = readSplitTunnelType(record);
    if (!type)
        return refuse("the split-tunnel type is unknown");
    // Checked in every mode, so a too wide site refuses the record even under AllSites, where the
    // sites go unused.
    if (!sitesNarrowEnough(record.value(kSitesKey)))
        return refuse("a site is wider than a /8");
    if (!dnsServersArePlainHosts(record))
        return refuse("a DNS server is not one plain unicast IPv4 address");

    // Nothing refuses from here on. A missing or mistyped gateway becomes an empty text and such
    // an adapter index becomes 0.
    PeerTrafficRequest request;
    request.server = *server;
    request.splitTunnelType = *type;
    if (*type != SplitTunnelType::AllSites)
        request.sites = validSites(record.value(kSitesKey));
    request.primaryDnsServer = record.value(kPrimaryDnsKey).toString();
    request.secondaryDnsServer = record.value(kSecondaryDnsKey).toString();
    request.allowedDnsServers = leadingTexts(record.value(kAllowedDnsKey));
    request.gateway = record.value(QStringLiteral("vpnGateway")).toString();
    request.appsOutsideTheTunnel = leadingTexts(record.value(kAppsKey));
    request.wantsKillSwitch = asksForKillSwitch(record.value(QStringLiteral("killSwitchOption")));
    request.uplinkAdapterIndex = record.value(QStringLiteral("inetAdapterIndex")).toInt();
    request.tunnelAdapterIndex = record.value(QStringLiteral("vpnAdapterIndex")).toInt();
    return request;
}

// Expects a request that read() has checked: the texts go into the configuration as they are.
InterfaceConfig PeerTrafficRequest::interfaceConfig() const
{
    InterfaceConfig config;
    config.primaryDnsServer = primaryDnsServer;
    if (!config.primaryDnsServer.contains(kCorvelDns))
        config.secondaryDnsServer = secondaryDnsServer;
    config.serverPublicKey = QStringLiteral("openvpn");
    config.serverIpv4Gateway = gateway;
    config.serverIpv4AddrIn = server;
    // The server is left out of the tunnel in every mode, so it is among the addresses the kill
    // switch lets past.
    config.excludedAddresses.append(server);
    if (splitTunnelType == SplitTunnelType::AllSites || splitTunnelType == SplitTunnelType::AllExceptSites) {
        // Everything of both families goes into the tunnel. The kill switch leaves these
        // zero-length prefixes out when it counts entries against its limit.
        config.allowedIPAddressRanges.append(CidrAddress(QHostAddress(QStringLiteral("0.0.0.0")), 0));
        config.allowedIPAddressRanges.append(CidrAddress(QHostAddress(QStringLiteral("::")), 0));
    } else {
        // Just the listed sites enter the tunnel; with an empty list no range does.
        for (const QString &site : sites)
            config.allowedIPAddressRanges.append(CidrAddress(site));
    }
    // The default routes above stay, and the sites join the server outside the tunnel: one server
    // and two sites make three excluded entries.
    if (splitTunnelType == SplitTunnelType::AllExceptSites)
        config.excludedAddresses.append(sites);
    config.vpnDisabledApps = appsOutsideTheTunnel;
    config.allowedDnsServers = allowedDnsServers;
    return config;
}

} // namespace corvel
