/*
 * Edits OpenVPN profiles as plain text. Both adapting functions start from withRoutingBase(),
 * which strips the stored redirect-gateway directives and, with the container's resolver, the
 * secondary DNS line; they then append the routing lines of the chosen mode at the end. Stripping
 * first keeps an old directive from remaining beside the new one.
 */
#include "client/config/configurators/openvpnprofiletext.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvel::OpenVpnProfileText {

namespace {

// The resolver inside the DNS container; with it the secondary server
// would only leak queries past it.
const QString kContainerResolver = QStringLiteral("172.29.172.254");
// The leading newline keeps the directive on a line of its own when the profile does not end with
// one.
const QString kRedirectAllWithIpv6 = QStringLiteral("\nredirect-gateway def1 ipv6 bypass-dhcp\n");
const QString kRedirectIpv6Only = QStringLiteral("\nredirect-gateway ipv6 !ipv4 bypass-dhcp\n");
const QString kBlockIpv6 = QStringLiteral("block-ipv6\n");

// The dot does not match a newline, so each removal stops at the line end and leaves the following
// lines intact.
QString withoutRedirectGateway(QString text)
{
    static const QRegularExpression redirect(QStringLiteral("redirect-gateway.*"));
    return text.remove(redirect);
}

// Only the line that names exactly that server goes: a server such as
// 8.8.4.4 must not cut into 8.8.4.44.
QString withoutDnsServerLine(const QString &text, const QString &server)
{
    const QString directive = QStringLiteral("dhcp-option DNS ") + server;
    QStringList kept;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line.trimmed() != directive.trimmed())
            kept.append(line);
    }
    return kept.join(u'\n');
}

QString withRoutingBase(const QString &text, const DnsPair &dns)
{
    QString result = withoutRedirectGateway(text);
    if (dns.first.contains(kContainerResolver))
        result = withoutDnsServerLine(result, dns.second);
    return result;
}

} // namespace

QString adaptedForLocalRouting(const QString &text, const ConnectionSettings &settings)
{
    QString result = withRoutingBase(text, settings.dns());
    // With split tunnelling on and a mode other than VpnAllExceptSites, neither branch applies and
    // the profile ends up with no redirect-gateway line.
    if (!settings.isSitesSplitTunnelingEnabled)
        result += kRedirectAllWithIpv6 + kBlockIpv6;
    else if (settings.routeMode == RouteMode::VpnAllExceptSites)
        result += kRedirectIpv6Only + kBlockIpv6;
    return result;
}

QString adaptedForExport(const QString &text, const DnsPair &dns)
{
    QString result = withRoutingBase(text, dns) + kRedirectAllWithIpv6 + kBlockIpv6;
    return result.remove(QStringLiteral("block-outside-dns"));
}

QString stripCommentLines(const QString &text)
{
    QStringList kept;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (!line.trimmed().startsWith(u'#'))
            kept.append(line);
    }
    // Text ending in a newline splits into a last empty item, so joining restores that newline and
    // no second one is added.
    QString result = kept.join(u'\n');
    if (!result.endsWith(u'\n'))
        result += u'\n';
    return result;
}

} // namespace corvel::OpenVpnProfileText
