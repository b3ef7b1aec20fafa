/*
 * Turns the query of a share link into a streamSettings JSON object. streamSettingsFromLink
 * settles the transport type first, then readTransport fills the block of that transport and
 * readSecurity adds the security name and the members of its block. Both write into the same
 * QJsonObject through put and putStrings, which address nested members by dotted paths. The
 * transport type is handed to readSecurity as well, because the ALPN list depends on it. A type
 * that no branch knows still ends up in "network" but gets no transport block.
 */
#include "client/config/sharelinks/linkstreamsettings.h"

#include <QStringList>

#include "client/config/sharelinks/jsonpath.h"

namespace corvel {

namespace {

const QString kNone = QStringLiteral("none");

// Picks the block that receives the items common to the security layers, so readSecurity can write
// sni and alpn without repeating itself: "tls" with sni=a gives tlsSettings.serverName = "a".
QString tlsKeyFor(const QString &security)
{
    if (security == QLatin1String("xtls"))
        return QStringLiteral("xtlsSettings");
    if (security == QLatin1String("tls"))
        return QStringLiteral("tlsSettings");
    return QStringLiteral("realitySettings");
}

// A dot in the text separates nesting levels: "kcpSettings.header.type" sets type inside header
// inside kcpSettings. A key that itself contains a dot therefore cannot be written this way.
void put(QJsonObject &streamSettings, const QString &dotted, const QJsonValue &value)
{
    setJsonValueAtPath(streamSettings, jsonPath(dotted), value);
}

// List counterpart of put, needed because a QStringList does not convert implicitly to QJsonValue.
void putStrings(QJsonObject &streamSettings, const QString &dotted, const QStringList &value)
{
    setJsonValueAtPath(streamSettings, jsonPath(dotted), value);
}

// The branches differ in how they read values: paths, service names and modes use decoded(), while
// hosts, seeds and header types use pretty(). Keep that split when adding an item, or values
// escaped twice arrive still escaped.
void readTransport(const LinkQuery &query, const QString &type, QJsonObject &out)
{
    if (type == QLatin1String("kcp")) {
        if (query.has(QStringLiteral("seed")))
            put(out, QStringLiteral("kcpSettings.seed"), query.pretty(QStringLiteral("seed")));
        // A missing headerType and an explicit "none" are treated alike, and neither creates a
        // header object.
        const QString headerType = query.pretty(QStringLiteral("headerType"), kNone);
        if (headerType != kNone)
            put(out, QStringLiteral("kcpSettings.header.type"), headerType);
    } else if (type == QLatin1String("tcp") || type == QLatin1String("raw")) {
        // HTTP header camouflage of a plain TCP stream.
        if (query.pretty(QStringLiteral("headerType"), kNone) != QLatin1String("http"))
            return;
        // "raw" and "tcp" share the same layout below and differ in the name of the block.
        const QString settings = type == QLatin1String("raw") ? QStringLiteral("rawSettings")
                                                              : QStringLiteral("tcpSettings");
        put(out, settings + QStringLiteral(".header.type"), QStringLiteral("http"));
        // Commas separate alternatives: path=/a,/b becomes the list ["/a", "/b"], and a single
        // path still becomes a list of one.
        if (query.has(QStringLiteral("path")))
            putStrings(out, settings + QStringLiteral(".header.request.path"),
                       query.decoded(QStringLiteral("path")).split(QLatin1Char(',')));
        if (query.has(QStringLiteral("host")))
            putStrings(out, settings + QStringLiteral(".header.request.headers.Host"),
                       query.pretty(QStringLiteral("host")).split(QLatin1Char(',')));
    } else if (type == QLatin1String("httpupgrade")) {
        if (query.has(QStringLiteral("path")))
            put(out, QStringLiteral("httpupgradeSettings.path"), query.decoded(QStringLiteral("path")));
        if (query.has(QStringLiteral("host")))
            put(out, QStringLiteral("httpupgradeSettings.host"), query.pretty(QStringLiteral("host")));
    } else if (type == QLatin1String("http") || type == QLatin1String("ws")) {
        const QString settings = type == QLatin1String("http") ? QStringLiteral("httpSettings")
                                                               : QStringLiteral("wsSettings");
        // A missing path counts as "/", so it is left out just like an explicit "/"; path=/chat is
        // written.
        const QString path = query.decoded(QStringLiteral("path"), QStringLiteral("/"));
        if (path != QLatin1String("/"))
            put(out, settings + QStringLiteral(".path"), path);
        if (query.has(QStringLiteral("host"))) {
            // The same item takes two shapes: host=a,b becomes the list ["a", "b"] for http, but
            // stays the single string "a,b" in the Host header for ws.
            const QString host = query.pretty(QStringLiteral("host"));
            if (type == QLatin1String("http"))
                putStrings(out, QStringLiteral("httpSettings.host"), host.split(QLatin1Char(',')));
            else
                put(out, QStringLiteral("wsSettings.headers.Host"), host);
        }
    } else if (type == QLatin1String("quic")) {
        // Without quicSecurity the whole block is skipped, and a headerType in the link is then
        // ignored too.
        if (!query.has(QStringLiteral("quicSecurity")))
            return;
        const QString quicSecurity = query.pretty(QStringLiteral("quicSecurity"));
        put(out, QStringLiteral("quicSettings.security"), quicSecurity);
        // The key goes with a real cipher; for "none" the security member alone is written.
        if (quicSecurity != kNone)
            put(out, QStringLiteral("quicSettings.key"), query.pretty(QStringLiteral("key")));
        const QString headerType = query.pretty(QStringLiteral("headerType"), kNone);
        if (headerType != kNone)
            put(out, QStringLiteral("quicSettings.header.type"), headerType);
    } else if (type == QLatin1String("grpc")) {
        if (query.has(QStringLiteral("serviceName")))
            put(out, QStringLiteral("grpcSettings.serviceName"), query.decoded(QStringLiteral("serviceName")));
        // The link's text becomes a boolean: mode=multi gives true, any other mode gives false,
        // and no mode writes nothing.
        if (query.has(QStringLiteral("mode")))
            put(out, QStringLiteral("grpcSettings.multiMode"),
                query.decoded(QStringLiteral("mode")) == QLatin1String("multi"));
    } else if (type == QLatin1String("xhttp")) {
        // An XHTTP client must ask for the host, path and mode that the
        // server expects, or the server never answers.
        if (query.has(QStringLiteral("host")))
            put(out, QStringLiteral("xhttpSettings.host"), query.pretty(QStringLiteral("host")));
        if (query.has(QStringLiteral("path")))
            put(out, QStringLiteral("xhttpSettings.path"), query.decoded(QStringLiteral("path")));
        if (query.has(QStringLiteral("mode")))
            put(out, QStringLiteral("xhttpSettings.mode"), query.decoded(QStringLiteral("mode")));
    }
}

void readSecurity(const LinkQuery &query, const QString &type, const QString &defaultSecurity, QJsonObject &out)
{
    // The default stands in before anything is chosen, so a link without a security item but with
    // default "tls" writes security = "tls" and uses tlsSettings.
    const QString security = linkSecurity(query, defaultSecurity);
    const QString tlsKey = tlsKeyFor(security);
    if (security != kNone)
        put(out, QStringLiteral("security"), security);

    if (query.has(QStringLiteral("sni")))
        put(out, tlsKey + QStringLiteral(".serverName"), query.pretty(QStringLiteral("sni")));

    if (query.has(QStringLiteral("alpn"))) {
        QStringList alpn = query.decoded(QStringLiteral("alpn")).split(QLatin1Char(','));
        // A WebSocket upgrade cannot run over HTTP/2; every other transport
        // keeps h2, which servers offering only h2 need.
        if (type == QLatin1String("ws"))
            alpn.removeAll(QStringLiteral("h2"));
        // Removing h2 can empty the list: ws with alpn=h2 writes no alpn at all, while ws with
        // alpn=h2,http/1.1 writes ["http/1.1"].
        if (!alpn.isEmpty())
            putStrings(out, tlsKey + QStringLiteral(".alpn"), alpn);
    }

    if (security == QLatin1String("tls")) {
        if (query.has(QStringLiteral("fp")))
            put(out, QStringLiteral("tlsSettings.fingerprint"), query.decoded(QStringLiteral("fp")));
    } else if (security == QLatin1String("reality")) {
        // Pairs each link item with its member name in realitySettings, so pbk=abc becomes
        // realitySettings.publicKey = "abc". Supporting another item takes one more pair.
        const struct { const char *item; const char *key; } realityItems[] = {
            {"fp", "fingerprint"}, {"pbk", "publicKey"}, {"spiderX", "spiderX"}, {"sid", "shortId"}};
        for (const auto &entry : realityItems) {
            const QString item = QString::fromLatin1(entry.item);
            if (query.has(item))
                put(out, QStringLiteral("realitySettings.") + QLatin1String(entry.key), query.decoded(item));
        }
    }
}

} // namespace

QString linkSecurity(const LinkQuery &query, const QString &fallback)
{
    return query.pretty(QStringLiteral("security"), fallback);
}

bool securityCarriesFlow(const QString &security)
{
    // The comparison is case-sensitive; "none" and unknown names carry no flow.
    return security == QLatin1String("xtls") || security == QLatin1String("reality")
           || security == QLatin1String("tls");
}

QJsonObject streamSettingsFromLink(const LinkQuery &query, const QString &defaultSecurity)
{
    QJsonObject out;
    const QString type = query.pretty(QStringLiteral("type"), QStringLiteral("tcp"));
    // "tcp" is the assumed network and stays unwritten, whether given or missing; "raw" is written
    // out.
    if (type != QLatin1String("tcp"))
        put(out, QStringLiteral("network"), type);
    readTransport(query, type, out);
    readSecurity(query, type, defaultSecurity, out);
    return out;
}

} // namespace corvel
