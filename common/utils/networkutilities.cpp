#include "common/utils/networkutilities.h"

#include <QDebug>
#include <QHostInfo>
#include <QtEndian>

#include "platform/network/routetable.h"

namespace corvel {

namespace {

// Interface types that never carry the uplink: tunnels and loopback.
bool isExcludedType(quint32 type)
{
    return type == iftype::kTunnel || type == iftype::kSoftwareLoopback;
}

quint64 metricSum(const DefaultUplink &uplink)
{
    return quint64(uplink.routeMetric) + quint64(uplink.interfaceMetric);
}

bool isEligible(const DefaultUplink &candidate)
{
    return candidate.interfaceIndex != 0 && candidate.nextHop != 0 && candidate.up && candidate.valid
            && !candidate.excluded;
}

// Hardware beats virtual; then the lower metric sum; then the lower index.
bool isBetter(const DefaultUplink &candidate, const DefaultUplink &best)
{
    if (candidate.hardware != best.hardware)
        return candidate.hardware;
    if (metricSum(candidate) != metricSum(best))
        return metricSum(candidate) < metricSum(best);
    return candidate.interfaceIndex < best.interfaceIndex;
}

} // namespace

bool NetworkUtilities::isIpv4Address(const QString &text)
{
    if (text.isEmpty() || text.count(QLatin1Char('.')) != 3)
        return false;
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool NetworkUtilities::isIpv4AddressText(const QString &text)
{
    // The address parser forgives surrounding white space, line breaks
    // included; the printed form does not.
    return isIpv4Address(text) && QHostAddress(text).toString() == text;
}

bool NetworkUtilities::isIpv4AddressOrSubnet(const QString &text)
{
    if (!text.contains(QLatin1Char('/')))
        return isIpv4Address(text);
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return false;
    bool isNumber = false;
    const int prefixLength = parts.at(1).toInt(&isNumber, 10);
    return isNumber && prefixLength >= 0 && prefixLength <= 32 && isIpv4Address(parts.at(0));
}

QString NetworkUtilities::ipv4FromCidr(const QString &text)
{
    if (text.count(QLatin1Char('.')) != 3)
        return {};
    return text.section(QLatin1Char('/'), 0, 0);
}

QString NetworkUtilities::netmaskFromCidr(const QString &text)
{
    const QString fullMask = QStringLiteral("255.255.255.255");
    if (!text.contains(QLatin1Char('/')))
        return fullMask;
    bool isNumber = false;
    const int prefix = text.section(QLatin1Char('/'), 1, 1).toInt(&isNumber, 10);
    if (!isNumber || prefix < 0 || prefix > 32)
        return fullMask;
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return QStringLiteral("%1.%2.%3.%4").arg(mask >> 24).arg((mask >> 16) & 0xFF).arg((mask >> 8) & 0xFF).arg(mask & 0xFF);
}

QRegExp NetworkUtilities::domainRegExp()
{
    return QRegExp(QStringLiteral(R"((((?!\-))(xn\-\-)?[a-z0-9\-_]{0,61}[a-z0-9]{1,1}\.)*(xn\-\-)?([a-z0-9\-]{1,61}|[a-z0-9\-]{1,30})\.[a-z]{2,})"),
                   Qt::CaseSensitive, QRegExp::RegExp);
}

QRegularExpression NetworkUtilities::ipAddressRegExp()
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral(R"(((25[0-5]|(2[0-4]|1[0-9]|[1-9]|)[0-9])(\.(?!$)|$)){4})")));
}

QRegExp NetworkUtilities::ipAddressWithSubnetRegExp()
{
    return QRegExp(QStringLiteral(R"((?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])\.){3}(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\/(?:[0-9]|[1-2][0-9]|3[0-2])){0,1})"),
                   Qt::CaseSensitive, QRegExp::RegExp);
}

QString NetworkUtilities::resolveHostAddress(const QString &host)
{
    const QHostAddress literal(host);
    if (literal.protocol() == QAbstractSocket::IPv4Protocol || literal.protocol() == QAbstractSocket::IPv6Protocol)
        return host;
    const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
    if (addresses.isEmpty()) {
        qDebug() << "Unable to resolve address for " << host;
        return {};
    }
    return addresses.first().toString();
}

int NetworkUtilities::bestRouteInterfaceIndex(const QHostAddress &address)
{
    return bestRouteInterfaceIndex(address, RouteTable::system());
}

// Silent: a tunnel probe asks it for every address it meets, and what the
// caller makes of the answer is the event worth a line.
int NetworkUtilities::bestRouteInterfaceIndex(const QHostAddress &address, const RouteTable &table)
{
    const std::optional<quint32> index = table.bestInterfaceFor(address);
    return index ? int(*index) : -1;
}

DefaultUplink NetworkUtilities::findDefaultUplink()
{
    return findDefaultUplink(RouteTable::system());
}

DefaultUplink NetworkUtilities::findDefaultUplink(const RouteTable &table)
{
    const platform::Result<QList<Ipv4Route>> routes = table.ipv4Routes();
    if (!routes)
        return {};

    DefaultUplink best;
    for (const Ipv4Route &route : *routes) {
        if (route.prefixLength != 0 || !route.nextHopIsIpv4)
            continue;
        const std::optional<NetworkInterfaceRow> iface = table.interfaceRow(route.interfaceIndex);
        const std::optional<Ipv4InterfaceRow> ipv4 = table.ipv4InterfaceRow(route.interfaceIndex);
        if (!iface || !ipv4)
            continue;

        DefaultUplink candidate;
        candidate.interfaceIndex = route.interfaceIndex;
        candidate.nextHop = route.nextHop;
        candidate.routeMetric = route.metric;
        candidate.interfaceMetric = ipv4->metric;
        candidate.up = iface->operationalUp && ipv4->connected;
        candidate.valid = true;
        candidate.hardware = iface->hardware;
        candidate.excluded = isExcludedType(iface->type);

        if (isEligible(candidate) && (!best.valid || isBetter(candidate, best)))
            best = candidate;
    }
    return best;
}

QPair<QString, QNetworkInterface> NetworkUtilities::defaultGatewayAndInterface()
{
    return defaultGatewayAndInterface(RouteTable::system());
}

QPair<QString, QNetworkInterface> NetworkUtilities::defaultGatewayAndInterface(const RouteTable &table)
{
    const DefaultUplink uplink = findDefaultUplink(table);
    if (uplink.interfaceIndex == 0) {
        qWarning() << "No active default uplink found";
        return {};
    }
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(int(uplink.interfaceIndex));
    if (!iface.isValid())
        return {};
    return { QHostAddress(qFromBigEndian(uplink.nextHop)).toString(), iface };
}

} // namespace corvel
