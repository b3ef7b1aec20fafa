#include "client/config/export/xrayvlesslink.h"

#include <QJsonArray>
#include <QStringList>

#include "client/config/sharelinks/vlesslinkbuilder.h"

namespace corvel {

namespace {

const QString kLinkName = QStringLiteral("Kestrel Yard");

QJsonObject firstObject(const QJsonValue &array)
{
    return array.toArray().at(0).toObject();
}

bool hasEntries(const QJsonValue &array)
{
    return !array.toArray().isEmpty();
}

QString joined(const QJsonArray &texts)
{
    QStringList list;
    for (const QJsonValue &text : texts)
        list << text.toString();
    return list.join(QLatin1Char(','));
}

void readSecurity(const QJsonObject &streamSettings, VlessLinkParams &params)
{
    if (params.security == QLatin1String("reality")) {
        const QJsonObject reality = streamSettings.value(QLatin1String("realitySettings")).toObject();
        params.sni = reality.value(QLatin1String("serverName")).toString();
        params.publicKey = reality.value(QLatin1String("publicKey")).toString();
        params.shortId = reality.value(QLatin1String("shortId")).toString();
        params.fingerprint = reality.value(QLatin1String("fingerprint")).toString(QStringLiteral("chrome"));
        params.spiderX = reality.value(QLatin1String("spiderX")).toString();
    } else if (params.security == QLatin1String("tls")) {
        const QJsonObject tls = streamSettings.value(QLatin1String("tlsSettings")).toObject();
        params.sni = tls.value(QLatin1String("serverName")).toString();
        params.fingerprint = tls.value(QLatin1String("fingerprint")).toString();
        params.alpn = joined(tls.value(QLatin1String("alpn")).toArray());
    }
}

// An XHTTP client reaches the server only with the host, path and mode the
// server expects.
void readTransport(const QJsonObject &streamSettings, VlessLinkParams &params)
{
    if (params.network != QLatin1String("xhttp"))
        return;
    const QJsonObject xhttp = streamSettings.value(QLatin1String("xhttpSettings")).toObject();
    params.host = xhttp.value(QLatin1String("host")).toString();
    params.path = xhttp.value(QLatin1String("path")).toString();
    params.mode = xhttp.value(QLatin1String("mode")).toString();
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
    if (!hasEntries(outbounds) || !hasEntries(vnext) || !hasEntries(users)) {
        *errorCode = ErrorCode::InternalError;
        return {};
    }
    const QJsonObject user = firstObject(users);
    const QJsonObject streamSettings = outbound.value(QLatin1String("streamSettings")).toObject();

    VlessLinkParams params;
    params.address = server.value(QLatin1String("address")).toString();
    params.port = server.value(QLatin1String("port")).toInt();
    params.uuid = user.value(QLatin1String("id")).toString();
    // The server knows this user with exactly this flow (none for XHTTP,
    // mKCP or no security): a link with another flow would be refused.
    params.flow = user.value(QLatin1String("flow")).toString();
    params.encryption = user.value(QLatin1String("encryption")).toString(QStringLiteral("none"));
    params.network = streamSettings.value(QLatin1String("network")).toString(QStringLiteral("tcp"));
    params.security = streamSettings.value(QLatin1String("security")).toString(QStringLiteral("reality"));
    readSecurity(streamSettings, params);
    readTransport(streamSettings, params);

    *errorCode = ErrorCode::NoError;
    return buildVlessLink(params, kLinkName);
}

} // namespace corvel
