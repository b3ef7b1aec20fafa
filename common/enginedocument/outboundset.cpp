#include "common/enginedocument/outboundset.h"

#include <QHostAddress>
#include <QPair>
#include <QSet>

namespace corvel {

namespace {

const QString kAdapterTag = QStringLiteral("ky-proxy");

// The networks the client's policy sends outside the tunnel: the machine's
// own and its local links.
const QList<QPair<QHostAddress, int>> &localNetworks()
{
    static const QList<QPair<QHostAddress, int>> networks = [] {
        QList<QPair<QHostAddress, int>> parsed;
        for (const char *text : { "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16", "127.0.0.0/8",
                                  "fc00::/7", "fe80::/10", "::1/128" })
            parsed << QHostAddress::parseSubnet(QLatin1String(text));
        return parsed;
    }();
    return networks;
}

// An address or network written "a.b.c.d", "a.b.c.d/n", "x::y" or "x::y/n"
// that lies whole inside one of the local networks.
bool insideTheLocalNetworks(const QJsonValue &entry)
{
    const QString text = entry.toString();
    if (!entry.isString() || text.trimmed() != text)
        return false;
    const qsizetype slash = text.indexOf(u'/');
    QHostAddress address;
    if (!address.setAddress(slash < 0 ? text : text.left(slash)))
        return false;
    const int width = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    int prefix = width;
    if (slash >= 0) {
        bool ok = false;
        prefix = text.mid(slash + 1).toInt(&ok);
        if (!ok || prefix < 0 || prefix > width)
            return false;
    }
    for (const auto &[network, length] : localNetworks()) {
        if (network.protocol() == address.protocol() && prefix >= length && address.isInSubnet(network, length))
            return true;
    }
    return false;
}

QString protocolOf(const QJsonObject &outbound)
{
    return outbound.value(QLatin1String("protocol")).toString();
}

QString tagOf(const QJsonObject &outbound)
{
    return outbound.value(QLatin1String("tag")).toString();
}

QString at(qsizetype index)
{
    return QStringLiteral("outbounds[%1]").arg(index);
}

// What a refusal shows of a text the document holds.
QString shownOutboundValue(const QString &text)
{
    return shownInRefusal(text, 32);
}

bool isAdapterOutbound(const QJsonObject &outbound)
{
    const QJsonObject sockopt = outbound.value(QLatin1String("streamSettings")).toObject().value(QLatin1String("sockopt")).toObject();
    return tagOf(outbound) == kAdapterTag && protocolOf(outbound) == QLatin1String("freedom")
        && !sockopt.value(QLatin1String("interface")).toString().isEmpty()
        && !outbound.value(QLatin1String("sendThrough")).toString().isEmpty();
}

class OutboundSetCheck
{
public:
    explicit OutboundSetCheck(const QJsonObject &document)
        : m_outbounds(document.value(QLatin1String("outbounds")).toArray())
        , m_routing(document.value(QLatin1String("routing")).toObject())
    {
    }

    QString refusal() const
    {
        QSet<QString> tags;
        qsizetype vlessServers = 0;
        for (qsizetype i = 0; i < m_outbounds.size(); ++i) {
            const QJsonObject outbound = m_outbounds.at(i).toObject();
            // A second outbound of the same tag would take the first one's traffic.
            const QString tag = tagOf(outbound);
            if (!tag.isEmpty() && tags.contains(tag))
                return QStringLiteral("a second outbound tagged \"%1\" (%2)").arg(shownOutboundValue(tag), at(i));
            tags.insert(tag);
            const QString refused = refusalOf(outbound, i, &vlessServers);
            if (!refused.isEmpty())
                return refused;
        }
        return {};
    }

private:
    QString refusalOf(const QJsonObject &outbound, qsizetype index, qsizetype *vlessServers) const
    {
        const QString protocol = protocolOf(outbound);
        const QJsonObject settings = outbound.value(QLatin1String("settings")).toObject();
        if (protocol == QLatin1String("vless")) {
            if (++*vlessServers > 1 || index > 0)
                return QStringLiteral("a second VLESS server (%1)").arg(at(index));
            if (settings.value(QLatin1String("vnext")).toArray().size() > 1)
                return QStringLiteral("more than one server in the VLESS outbound (%1.settings.vnext)").arg(at(index));
            return {};
        }
        if (protocol == QLatin1String("freedom")) {
            if (settings.contains(QLatin1String("redirect")))
                return QStringLiteral("the freedom outbound's \"redirect\" (%1.settings.redirect)").arg(at(index));
            if (index == 0 && isAdapterOutbound(outbound) && !hasVlessServer())
                return {};
            if (reachesOnlyTheLocalNetworks(tagOf(outbound), index))
                return {};
            return QStringLiteral("a \"freedom\" outbound that reaches beyond the local networks (%1)").arg(at(index));
        }
        if (protocol == QLatin1String("dns")) {
            if (settings.contains(QLatin1String("address")))
                return QStringLiteral("a DNS outbound with an address of its own (%1.settings.address)").arg(at(index));
            if (settings.contains(QLatin1String("port")))
                return QStringLiteral("a DNS outbound with a port of its own (%1.settings.port)").arg(at(index));
            if (index == 0)
                return QStringLiteral("a DNS outbound in the place of the connection's server (%1)").arg(at(index));
            return {};
        }
        return QStringLiteral("an outbound other than the connection's VLESS server (%1: \"%2\")").arg(at(index), shownOutboundValue(protocol));
    }

    bool hasVlessServer() const
    {
        for (const QJsonValue &outbound : m_outbounds) {
            if (protocolOf(outbound.toObject()) == QLatin1String("vless"))
                return true;
        }
        return false;
    }

    // Not the first outbound (which takes whatever no rule routes), and every
    // rule that names it routes only local addresses to it, by address alone.
    bool reachesOnlyTheLocalNetworks(const QString &tag, qsizetype index) const
    {
        if (index == 0 || tag.isEmpty())
            return false;
        const QJsonValue strategy = m_routing.value(QLatin1String("domainStrategy"));
        const bool resolvesNames = !strategy.isUndefined() && strategy != QJsonValue(QStringLiteral("AsIs"));
        for (const QJsonValue &value : m_routing.value(QLatin1String("rules")).toArray()) {
            const QJsonObject rule = value.toObject();
            if (rule.value(QLatin1String("outboundTag")).toString() != tag)
                continue;
            if (resolvesNames)
                return false;
            const QJsonValue ip = rule.value(QLatin1String("ip"));
            const QJsonArray entries = ip.toArray();
            if (!ip.isArray() || entries.isEmpty())
                return false;
            for (const QJsonValue &entry : entries) {
                if (!insideTheLocalNetworks(entry))
                    return false;
            }
        }
        return true;
    }

    const QJsonArray m_outbounds;
    const QJsonObject m_routing;
};

} // namespace

QString outboundSetRefusal(const QJsonObject &document)
{
    return OutboundSetCheck(document).refusal();
}

QJsonArray throughTheConnection(QJsonArray outbounds)
{
    if (outbounds.isEmpty())
        return outbounds;
    QJsonObject first = outbounds.at(0).toObject();
    QString way = tagOf(first);
    bool hasDns = false;
    for (const QJsonValue &outbound : std::as_const(outbounds))
        hasDns = hasDns || protocolOf(outbound.toObject()) == QLatin1String("dns");
    if (!hasDns)
        return outbounds;
    if (way.isEmpty()) {
        QSet<QString> tags;
        for (const QJsonValue &outbound : std::as_const(outbounds))
            tags.insert(tagOf(outbound.toObject()));
        way = kAdapterTag;
        for (int n = 2; tags.contains(way); ++n)
            way = kAdapterTag + u'-' + QString::number(n);
        first.insert(QStringLiteral("tag"), way);
        outbounds.replace(0, first);
    }
    for (qsizetype i = 1; i < outbounds.size(); ++i) {
        QJsonObject outbound = outbounds.at(i).toObject();
        if (protocolOf(outbound) != QLatin1String("dns"))
            continue;
        outbound.insert(QStringLiteral("proxySettings"), QJsonObject { { QStringLiteral("tag"), way } });
        outbounds.replace(i, outbound);
    }
    return outbounds;
}

QString shownInRefusal(const QString &text, qsizetype length)
{
    QString out = text.left(length);
    for (QChar &c : out) {
        if (!c.isPrint())
            c = u'?';
    }
    return out;
}

} // namespace corvel
