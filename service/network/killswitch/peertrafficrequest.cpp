#include "service/network/killswitch/peertrafficrequest.h"

#include <QDebug>
#include <QJsonArray>

#include "service/network/killswitch/allowedrange.h"

namespace corvel {

namespace {

// The DNS address the client's own resolver answers on; with it as the first
// server, the second one would leak queries past it.
const QString kCorvelDns = QStringLiteral("172.29.172.254");

enum SplitTunnelType { AllSites = 0, OnlyForwardSites = 1, AllExceptSites = 2 };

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
    config.excludedAddresses.append(config.serverIpv4AddrIn);

    const int splitTunnelType = request.value(QStringLiteral("splitTunnelType")).toInt();
    const QStringList sites = splitTunnelType == OnlyForwardSites || splitTunnelType == AllExceptSites
            ? validSites(request.value(QStringLiteral("splitTunnelSites")))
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
