/*
 * Turns a peer-traffic request in JSON into the InterfaceConfig of the tunnel, and reads whether
 * that request wants the kill switch. A missing or wrongly typed text reads as empty and a missing
 * number as 0, so neither function reports an error. Lists pass through leadingTexts(), and sites
 * that are to be tunnelled through siteRange() as well.
 */
#include "service/network/control/peertrafficrequest.h"

#include <QJsonArray>

namespace corvel {

namespace {

// The DNS address the client's own resolver answers on; with it as the first
// server, the second one would leak queries past it.
const QString kCorvelDns = QStringLiteral("172.29.172.254");

// Keeps the strings before the first entry of another type: ["a", 5, "b"] gives only "a", and a
// value that is no array gives an empty list.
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

// "a.b.c.d" is one host; "a.b.c.d/n" keeps its length.
CidrAddress siteRange(const QString &site)
{
    if (!site.contains(u'/'))
        return CidrAddress(QHostAddress(site), 32);
    return CidrAddress(QHostAddress(site.section(u'/', 0, 0)), site.section(u'/', 1).toInt());
}

} // namespace

InterfaceConfig peerTrafficInterfaceConfig(const QJsonObject &request)
{
    InterfaceConfig config;
    config.primaryDnsServer = request.value(QStringLiteral("dns1")).toString();
    if (!config.primaryDnsServer.contains(kCorvelDns))
        config.secondaryDnsServer = request.value(QStringLiteral("dns2")).toString();
    config.serverPublicKey = QStringLiteral("openvpn");
    config.serverIpv4Gateway = request.value(QStringLiteral("vpnGateway")).toString();
    config.serverIpv4AddrIn = request.value(QStringLiteral("vpnServer")).toString();
    // The server's own address stays outside, or the tunnel's packets to it would be routed into
    // the tunnel.
    config.excludedAddresses.append(config.serverIpv4AddrIn);

    const int splitTunnelType = request.value(QStringLiteral("splitTunnelType")).toInt();
    const QStringList sites = leadingTexts(request.value(QStringLiteral("splitTunnelSites")));
    // Types 0 and 2 tunnel everything, IPv4 and IPv6, and type 2 then excludes the sites below.
    // Type 1 tunnels the sites alone; another number leaves no allowed range.
    if (splitTunnelType == 0 || splitTunnelType == 2) {
        config.allowedIPAddressRanges.append(CidrAddress(QHostAddress(QStringLiteral("0.0.0.0")), 0));
        config.allowedIPAddressRanges.append(CidrAddress(QHostAddress(QStringLiteral("::")), 0));
    } else if (splitTunnelType == 1) {
        for (const QString &site : sites)
            config.allowedIPAddressRanges.append(siteRange(site));
    }
    if (splitTunnelType == 2)
        config.excludedAddresses.append(sites);

    config.vpnDisabledApps = leadingTexts(request.value(QStringLiteral("splitTunnelApps")));
    config.allowedDnsServers = leadingTexts(request.value(QStringLiteral("allowedDnsServers")));
    return config;
}

bool peerTrafficWantsKillSwitch(const QJsonObject &request)
{
    const QString option = request.value(QStringLiteral("killSwitchOption")).toString();
    // Only a JSON string can ask: "true" or "1" gives true, while a JSON boolean or number reads
    // as empty text and gives false.
    return !option.isEmpty() && option != QLatin1String("0") && option != QLatin1String("false");
}

} // namespace corvel
