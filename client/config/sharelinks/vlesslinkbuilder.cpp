#include "client/config/sharelinks/vlesslinkbuilder.h"

#include <QUrl>
#include <QUrlQuery>

#include "client/config/sharelinks/linkstreamsettings.h"

namespace corvel {

namespace {

class QueryWriter
{
public:
    // For items that readers take as written (names, words).
    void add(const char *item, const QString &value, bool when = true)
    {
        if (when && !value.isEmpty())
            m_query.addQueryItem(QString::fromLatin1(item), value);
    }

    // For items that readers percent-decode once more (paths, keys, lists):
    // escaping them here lets any text, "%" and "," included, come back.
    void addEscaped(const char *item, const QString &value, bool when = true)
    {
        add(item, QString::fromLatin1(QUrl::toPercentEncoding(value)), when && !value.isEmpty());
    }

    QUrlQuery query() const { return m_query; }

private:
    QUrlQuery m_query;
};

} // namespace

QString buildVlessLink(const VlessLinkParams &params, const QString &name)
{
    QUrl url;
    url.setScheme(QStringLiteral("vless"));
    url.setUserInfo(params.uuid, QUrl::TolerantMode);
    url.setHost(params.address, QUrl::DecodedMode);
    url.setPort(params.port);

    const bool reality = params.security == QLatin1String("reality");
    const bool tls = params.security == QLatin1String("tls");

    QueryWriter writer;
    writer.add("type", params.network, params.network != QLatin1String("tcp"));
    writer.add("host", params.host);
    writer.addEscaped("path", params.path);
    writer.addEscaped("mode", params.mode);
    writer.add("headerType", params.headerType);
    writer.add("seed", params.seed);
    writer.addEscaped("serviceName", params.serviceName);
    writer.add("encryption", params.encryption);
    writer.add("security", params.security, params.security != QLatin1String("none"));
    // Vision and the other flows run only directly over TCP; a flow on any
    // other transport makes the client fail against the server.
    const bool rawTcp = params.network.isEmpty() || params.network == QLatin1String("tcp")
                        || params.network == QLatin1String("raw");
    writer.add("flow", params.flow, rawTcp && securityCarriesFlow(params.security));
    writer.add("sni", params.sni);
    writer.addEscaped("alpn", params.alpn, tls);
    writer.addEscaped("fp", params.fingerprint, reality || tls);
    writer.addEscaped("pbk", params.publicKey, reality);
    writer.addEscaped("sid", params.shortId, reality);
    writer.addEscaped("spiderX", params.spiderX, reality);
    if (!writer.query().isEmpty())
        url.setQuery(writer.query());

    if (!name.isEmpty())
        url.setFragment(name, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace corvel
