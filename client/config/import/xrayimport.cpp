/*
 * Turns the text of an Xray client document into a server record with one container. The text is
 * parsed, checked for its inbound and outbound arrays, and then searched for the server's host,
 * which for VLESS also means passing the peer and user id checks. Each rejection notes its own
 * import stage and returns an empty object, so the record is put together only at the end.
 */
#include "client/config/import/xrayimport.h"

#include "client/config/import/importattemptdiagnostics.h"
#include "client/config/import/inputshape.h"
#include "client/config/import/outsidedocument.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace corvel {

namespace {

QString shadowsocksHost(const QString &text)
{
    // Searches the raw text, so the first non-empty "address" in document order wins, at whatever
    // depth it stands.
    static const QRegularExpression addressPattern(QStringLiteral("\"address\":\\s*\"([^\"]+)"));
    const QRegularExpressionMatch match = addressPattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A user id the engine takes (a UUID): without one the server can never
// know this user, and the engine here refuses to start.
bool hasUsableVlessUser(const QJsonObject &outbound)
{
    // A missing level or an empty array reads as an undefined value and then as an empty object,
    // so an incomplete outbound ends in false without a check at each step.
    const QJsonArray vnext = outbound.value(QLatin1String("settings")).toObject().value(QLatin1String("vnext")).toArray();
    const QJsonArray users = vnext.at(0).toObject().value(QLatin1String("users")).toArray();
    const QJsonValue id = users.at(0).toObject().value(QLatin1String("id"));
    return !users.isEmpty() && id.isString() && isVlessUserIdText(id.toString());
}

} // namespace

bool findImportableVlessPeer(const QJsonObject &document, VlessPeer *peer)
{
    if (!findUniqueVlessPeer(document, peer))
        return false;
    // The peer is already filled in at this point, so a caller should use it only when the result
    // is true.
    if (!hasUsableVlessUser(peer->outbound)) {
        qWarning() << "Xray config's VLESS outbound has no user id the engine takes (a UUID)";
        return false;
    }
    return true;
}

QJsonObject processXrayConfig(const QString &text, ConfigFormat kind, const QString &description,
                              const std::function<QString()> &nextServerName)
{
    QJsonParseError error;
    const QJsonDocument document = parseOutsideDocument(text.toUtf8(), &error);
    // Noted before the result is judged, so a document that fails to parse leaves its error code
    // and shape as well.
    noteImportStage("xray_parse", false, int(error.error));
    noteImportFact("xrayUtf8Shape", describeInputShape(text));

    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qDebug() << "Xray config JSON parse failed:" << error.errorString();
        noteImportStage("xray_parse_rejected", true, int(error.error));
        return {};
    }
    const QJsonObject xray = document.object();
    if (!xray.value("inbounds").isArray() || !xray.value("outbounds").isArray()) {
        qDebug() << "Xray config is missing inbounds or outbounds";
        noteImportStage("xray_arrays_rejected", true);
        return {};
    }

    // The container name and the key of its protocol object must change together: "corvel-ssxray"
    // goes with "ssxray", "corvel-xray" with "xray". Any kind other than ShadowSocks takes the
    // Xray branch.
    const bool shadowsocks = kind == ConfigFormat::ShadowSocks;
    const QString containerName = shadowsocks ? QStringLiteral("corvel-ssxray") : QStringLiteral("corvel-xray");
    const QString protocolKey = shadowsocks ? QStringLiteral("ssxray") : QStringLiteral("xray");

    QString hostName;
    if (shadowsocks) {
        hostName = shadowsocksHost(text);
    } else {
        VlessPeer peer;
        // The call below repeats this search. Running it alone first tells a document without a
        // unique peer from one whose peer lacks a usable user id, and each gets its own stage.
        if (!findUniqueVlessPeer(xray, &peer)) {
            qWarning() << "Xray config does not contain one valid VLESS IPv4 peer";
            noteImportStage("xray_peer_rejected", true);
            return {};
        }
        if (!findImportableVlessPeer(xray, &peer)) {
            noteImportStage("xray_user_rejected", true);
            return {};
        }
        hostName = peer.address;
    }

    // Compact: the stored list and every later save carry this text, and
    // readers parse it.
    const QJsonObject protocol{
        {"last_config", QString::fromUtf8(document.toJson(QJsonDocument::Compact))},
        {"isThirdPartyConfig", true},
    };
    const QJsonObject container{{"container", containerName}, {protocolKey, protocol}};
    // The name callback may be an empty function, so it is tested before the call; without it an
    // empty description stays empty. Rejected documents have returned by now and never ask for a
    // name.
    const QJsonObject record{
        {"containers", QJsonArray{container}},
        {"defaultContainer", containerName},
        {"description", description.isEmpty() && nextServerName ? nextServerName() : description},
        {"hostName", hostName},
    };
    noteImportStage("xray_ready");
    return record;
}

} // namespace corvel
