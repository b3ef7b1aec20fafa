/*
 * Reads a VLESS share link out of an Xray client's JSON document. vlessLinkOfXrayClientConfig
 * takes the first outbound, its first vnext server and that server's first user, and reports
 * InternalError if one of these lists is empty. It fills a VlessLinkParams step by step: address
 * and user, then network and security, by which readTransport and readSecurity choose the block to
 * read. Values absent from the document stay empty or take a default, and buildVlessLink turns the
 * result into text.
 */
#include "client/config/export/xrayvlesslink.h"

#include <QJsonArray>
#include <QStringList>

#include "client/config/sharelinks/vlesslinkbuilder.h"

namespace corvel {

namespace {

// The same name is passed for every link, whatever the server.
const QString kLinkName = QStringLiteral("Kestrel Yard");

// A value that is no array, or an empty array, gives an empty object instead of failing. This lets
// the caller walk the whole path first and check the lists afterwards.
QJsonObject firstObject(const QJsonValue &array)
{
    return array.toArray().at(0).toObject();
}

bool hasEntries(const QJsonValue &array)
{
    return !array.toArray().isEmpty();
}

// ["h2", "http/1.1"] gives "h2,http/1.1". An empty array gives an empty text, and an entry that is
// not a string counts as an empty one.
QString joined(const QJsonArray &texts)
{
    QStringList list;
    for (const QJsonValue &text : texts)
        list << text.toString();
    return list.join(QLatin1Char(','));
}

// Needs params.security to be set already. With any value other than reality or tls it leaves the
// parameters untouched.
void readSecurity(const QJsonObject &streamSettings, VlessLinkParams &params)
{
    if (params.security == QLatin1String("reality")) {
        const QJsonObject reality = streamSettings.value(QLatin1String("realitySettings")).toObject();
        params.sni = reality.value(QLatin1String("serverName")).toString();
        params.publicKey = reality.value(QLatin1String("publicKey")).toString();
        params.shortId = reality.value(QLatin1String("shortId")).toString();
        // A missing fingerprint becomes chrome here, while the TLS branch leaves it empty.
        params.fingerprint = reality.value(QLatin1String("fingerprint")).toString(QStringLiteral("chrome"));
        params.spiderX = reality.value(QLatin1String("spiderX")).toString();
    } else if (params.security == QLatin1String("tls")) {
        const QJsonObject tls = streamSettings.value(QLatin1String("tlsSettings")).toObject();
        params.sni = tls.value(QLatin1String("serverName")).toString();
        params.fingerprint = tls.value(QLatin1String("fingerprint")).toString();
        params.alpn = joined(tls.value(QLatin1String("alpn")).toArray());
    }
}

// Follows the keys downwards: {"headers", "Host"} reads the Host entry inside headers. A missing
// step turns into an empty object, so a broken path ends as an empty text.
QString textAt(const QJsonObject &object, std::initializer_list<const char *> path)
{
    QJsonValue value = object;
    for (const char *key : path)
        value = value.toObject().value(QLatin1String(key));
    return value.toString();
}

// A client reaches the server only with the transport settings the server
// expects (path, host, service name, header, seed): the link carries every
// one that the link format can.
void readTransport(const QJsonObject &streamSettings, VlessLinkParams &params)
{
    // Refers to the field the caller has already filled in; no branch below changes it. A network
    // without a branch leaves the transport parameters empty.
    const QString &network = params.network;
    if (network == QLatin1String("xhttp")) {
        const QJsonObject xhttp = streamSettings.value(QLatin1String("xhttpSettings")).toObject();
        params.host = xhttp.value(QLatin1String("host")).toString();
        params.path = xhttp.value(QLatin1String("path")).toString();
        params.mode = xhttp.value(QLatin1String("mode")).toString();
    } else if (network == QLatin1String("ws")) {
        const QJsonObject ws = streamSettings.value(QLatin1String("wsSettings")).toObject();
        params.path = ws.value(QLatin1String("path")).toString();
        // The Host entry among the headers wins; the plain host field is read only when that entry
        // is missing or empty.
        params.host = textAt(ws, {"headers", "Host"});
        if (params.host.isEmpty())
            params.host = ws.value(QLatin1String("host")).toString();
    } else if (network == QLatin1String("httpupgrade")) {
        const QJsonObject upgrade = streamSettings.value(QLatin1String("httpupgradeSettings")).toObject();
        params.path = upgrade.value(QLatin1String("path")).toString();
        params.host = upgrade.value(QLatin1String("host")).toString();
    } else if (network == QLatin1String("grpc")) {
        const QJsonObject grpc = streamSettings.value(QLatin1String("grpcSettings")).toObject();
        params.serviceName = grpc.value(QLatin1String("serviceName")).toString();
        // The presence of the key matters, not just its value: false gives gun, but a missing key
        // leaves the mode empty.
        if (grpc.contains(QLatin1String("multiMode")))
            params.mode = grpc.value(QLatin1String("multiMode")).toBool() ? QStringLiteral("multi")
                                                                            : QStringLiteral("gun");
    } else if (network == QLatin1String("kcp")) {
        const QJsonObject kcp = streamSettings.value(QLatin1String("kcpSettings")).toObject();
        params.seed = kcp.value(QLatin1String("seed")).toString();
        params.headerType = textAt(kcp, {"header", "type"});
    } else if (network == QLatin1String("tcp") || network == QLatin1String("raw")) {
        // The settings block is named after the network, so the key has to follow whichever of the
        // two names the document uses.
        const QString key = network == QLatin1String("raw") ? QStringLiteral("rawSettings")
                                                             : QStringLiteral("tcpSettings");
        const QJsonObject header = streamSettings.value(key).toObject().value(QLatin1String("header")).toObject();
        // Only the http header has a path and host to carry. Any other type, or none, leaves
        // headerType empty.
        if (header.value(QLatin1String("type")).toString() != QLatin1String("http"))
            return;
        params.headerType = QStringLiteral("http");
        const QJsonObject request = header.value(QLatin1String("request")).toObject();
        // Path and Host are read as lists here and joined with commas, so ["/a", "/b"] gives
        // "/a,/b". A plain string in their place would give an empty text.
        params.path = joined(request.value(QLatin1String("path")).toArray());
        params.host = joined(request.value(QLatin1String("headers")).toObject().value(QLatin1String("Host")).toArray());
    }
}

} // namespace

QString vlessLinkOfXrayClientConfig(const QJsonObject &document, ErrorCode *errorCode)
{
    const QJsonValue outbounds = document.value(QLatin1String("outbounds"));
    const QJsonObject outbound = firstObject(outbounds);
    const QJsonObject settings = outbound.value(QLatin1String("settings")).toObject();
    const QJsonValue vnext = settings.value(QLatin1String("vnext"));
    const QJsonObject server = firstObject(vnext);
    const QJsonValue users = server.value(QLatin1String("users"));
    // One missing level empties all those below it, so these checks cover a broken document at any
    // depth, including one that is entirely empty.
    if (!hasEntries(outbounds) || !hasEntries(vnext) || !hasEntries(users)) {
        *errorCode = ErrorCode::InternalError;
        return {};
    }
    const QJsonObject user = firstObject(users);
    const QJsonObject streamSettings = outbound.value(QLatin1String("streamSettings")).toObject();

    VlessLinkParams params;
    params.address = server.value(QLatin1String("address")).toString();
    // Gives 0 when the port is missing or is written as a string instead of a number.
    params.port = server.value(QLatin1String("port")).toInt();
    params.uuid = user.value(QLatin1String("id")).toString();
    // The server knows this user with exactly this flow (none for XHTTP,
    // mKCP or no security): a link with another flow would be refused.
    params.flow = user.value(QLatin1String("flow")).toString();
    params.encryption = user.value(QLatin1String("encryption")).toString(QStringLiteral("none"));
    params.network = streamSettings.value(QLatin1String("network")).toString(QStringLiteral("tcp"));
    // The proxy core reads a missing "security" as none: so does the link.
    params.security = streamSettings.value(QLatin1String("security")).toString(QStringLiteral("none"));
    // Both calls choose their branch by params.security and params.network, so they have to come
    // after the assignments above.
    readSecurity(streamSettings, params);
    readTransport(streamSettings, params);

    *errorCode = ErrorCode::NoError;
    return buildVlessLink(params, kLinkName);
}

} // namespace corvel
