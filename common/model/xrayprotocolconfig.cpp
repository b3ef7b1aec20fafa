/*
 * Converts an Xray record whose server settings are flat keys and whose client part is a text
 * under jsonfield::kLastConfigKey. That text is either a wrapper object with the client document
 * under "config", or the client document itself. Reading tells the two apart, fills in the client
 * fields and, for records without a transport key or from a third party, derives server settings
 * from the document's first outbound. Writing looks at the client text again to choose the form.
 * The same derivation can be run later through fromClientJson.
 */
#include "common/model/xrayprotocolconfig.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

// Reading, writing and hasEqualServerSettings all use this table, so a new row joins the server
// comparison too.
const std::array<jsonfield::TextKey<XrayServerConfig>, 10> kXrayServerKeys = {{
    {"port", &XrayServerConfig::port},
    {"transport_proto", &XrayServerConfig::transportProto},
    {"subnet_address", &XrayServerConfig::subnetAddress},
    {"site", &XrayServerConfig::site},
    {"xray_security", &XrayServerConfig::security},
    {"xray_flow", &XrayServerConfig::flow},
    {"xray_fingerprint", &XrayServerConfig::fingerprint},
    {"xray_sni", &XrayServerConfig::sni},
    {"xray_alpn", &XrayServerConfig::alpn},
    {"xray_transport", &XrayServerConfig::transport},
}};

const std::array<jsonfield::TextKey<XrayClientConfig>, 3> kXrayClientKeys = {{
    {"config", &XrayClientConfig::nativeConfig},
    {"local_port", &XrayClientConfig::localPort},
    {"clientId", &XrayClientConfig::clientId},
}};

constexpr char kXrayThirdPartyKey[] = "isThirdPartyConfig";

// The first element of an array member, when the member is a non-empty array.
std::optional<QJsonValue> firstOf(const QJsonObject &object, const char *key)
{
    // A missing member and one of another type both give an empty array here, so a single test
    // covers them.
    const QJsonArray array = object.value(QLatin1String(key)).toArray();
    if (array.isEmpty())
        return std::nullopt;
    return array.first();
}

// outbounds[0].settings.vnext[0].users[0].id of a client document.
QString vlessUserId(const QJsonObject &document)
{
    // Any missing level ends the walk with an empty id. For example,
    // {"outbounds":[{"settings":{"vnext":[{"users":[{"id":"ab"}]}]}}]} gives "ab", and the same
    // document with an empty "users" array gives an empty text.
    const auto outbound = firstOf(document, "outbounds");
    if (!outbound)
        return {};
    const auto server = firstOf(outbound->toObject().value(QLatin1String("settings")).toObject(), "vnext");
    if (!server)
        return {};
    const auto user = firstOf(server->toObject(), "users");
    if (!user)
        return {};
    return user->toObject().value(QLatin1String("id")).toString();
}

// A client document stored as it is rather than wrapped in the client part.
bool isRawClientDocument(const QJsonObject &object)
{
    // Both tests are needed: an object that has "outbounds" as well as "config" counts as a
    // wrapper.
    return object.contains(QLatin1String("outbounds")) && !object.contains(QLatin1String("config"));
}

// Decides for a client in memory whether toJson writes its text unwrapped. The note that
// XrayProtocolConfig::fromJson fills is asked first, which saves a parse.
bool isRawClientDocument(const XrayClientConfig &client)
{
    const QString &text = client.nativeConfig;
    if (client.rawDocumentNote.holds(text))
        return true;
    // Most texts can be told apart without parsing them.
    if (!text.contains(QLatin1String("outbounds")))
        return false;
    // The word may also occur inside a value or a nested object, so only the top-level keys of the
    // parsed text settle it.
    const auto object = jsonfield::parseObject(text);
    return object && isRawClientDocument(*object);
}

// Takes both the text and its parsed form, because the text has to be kept exactly as it was;
// serialising the document again could change its spacing and key order.
XrayClientConfig clientFromRawDocument(const QString &text, const QJsonObject &document)
{
    XrayClientConfig client;
    client.nativeConfig = text;
    if (const auto inbound = firstOf(document, "inbounds")) {
        const QJsonObject inboundObject = inbound->toObject();
        // Without this test a missing port would become "0" instead of staying empty. A port of
        // 10808 gives "10808", while a port that is present but not a number gives "0".
        if (inboundObject.contains(QLatin1String("port")))
            client.localPort = QString::number(inboundObject.value(QLatin1String("port")).toInt(0));
    }
    client.clientId = vlessUserId(document);
    return client;
}

// Translates the core's lower-case mode names into the spelling used in stored settings, so
// "packet-up" becomes "Packet-up". An unknown mode passes through unchanged.
QString xhttpModeFromCore(const QString &mode)
{
    if (mode == QLatin1String("auto"))
        return QStringLiteral("Auto");
    if (mode == QLatin1String("packet-up"))
        return QStringLiteral("Packet-up");
    if (mode == QLatin1String("stream-up"))
        return QStringLiteral("Stream-up");
    if (mode == QLatin1String("stream-one"))
        return QStringLiteral("Stream-one");
    return mode;
}

// Rewrites the core's object with the stored key names and lets XrayXhttpSettings::fromJson read
// it, so both sources follow the same rules for missing keys. The padding and multiplexing groups
// are not carried over and get their readers' defaults.
XrayXhttpSettings xhttpFromCore(const QJsonObject &core)
{
    QJsonObject stored;
    const QString mode = core.value(QLatin1String("mode")).toString();
    if (!mode.isEmpty())
        stored.insert(QLatin1String("xhttp_mode"), xhttpModeFromCore(mode));
    const std::array<std::pair<const char *, const char *>, 3> texts = {{
        {"host", "xhttp_host"},
        {"path", "xhttp_path"},
        {"uplinkHTTPMethod", "xhttp_uplink_method"},
    }};
    for (const auto &[coreKey, storedKey] : texts) {
        if (core.contains(QLatin1String(coreKey)))
            stored.insert(QLatin1String(storedKey), core.value(QLatin1String(coreKey)).toString());
    }
    // Both flags are inserted even when the core object lacks them. A missing flag means true
    // here, but XrayXhttpSettings::fromJson would read a missing key as false.
    stored.insert(QLatin1String("xhttp_disable_grpc"), core.value(QLatin1String("noGRPCHeader")).toBool(true));
    stored.insert(QLatin1String("xhttp_disable_sse"), core.value(QLatin1String("noSSEHeader")).toBool(true));
    return XrayXhttpSettings::fromJson(stored);
}

XrayMkcpSettings mkcpFromCore(const QJsonObject &core)
{
    XrayMkcpSettings settings;
    const std::array<std::pair<const char *, QString XrayMkcpSettings::*>, 5> numbers = {{
        {"tti", &XrayMkcpSettings::tti},
        {"uplinkCapacity", &XrayMkcpSettings::uplinkCapacity},
        {"downlinkCapacity", &XrayMkcpSettings::downlinkCapacity},
        {"readBufferSize", &XrayMkcpSettings::readBufferSize},
        {"writeBufferSize", &XrayMkcpSettings::writeBufferSize},
    }};
    // The core holds numbers and the settings hold texts, so a "tti" of 50 becomes "50". An absent
    // key leaves the field at its constructed value.
    for (const auto &[coreKey, field] : numbers) {
        if (core.contains(QLatin1String(coreKey)))
            settings.*field = QString::number(core.value(QLatin1String(coreKey)).toInt(0));
    }
    settings.congestion = core.value(QLatin1String("congestion")).toBool(true);
    return settings;
}

// The server settings from the first outbound of a client document; false
// (and nothing changed) when it has none to read.
bool serverSettingsFromDocument(XrayServerConfig &server, const QJsonObject &document)
{
    // Both early returns must stay ahead of the first assignment to server, since callers rely on
    // a false result leaving it untouched.
    const auto firstOutbound = firstOf(document, "outbounds");
    if (!firstOutbound)
        return false;
    const QJsonObject outbound = firstOutbound->toObject();
    const QJsonObject stream = outbound.value(QLatin1String("streamSettings")).toObject();
    if (stream.isEmpty())
        return false;

    // Without a "vnext" entry the port and flow keep their previous values. With a user present,
    // flow is overwritten even if the user has none, which clears it.
    if (const auto vnext = firstOf(outbound.value(QLatin1String("settings")).toObject(), "vnext")) {
        const QJsonObject entry = vnext->toObject();
        if (entry.contains(QLatin1String("port")))
            server.port = QString::number(entry.value(QLatin1String("port")).toInt(0));
        if (const auto user = firstOf(entry, "users"))
            server.flow = user->toObject().value(QLatin1String("flow")).toString();
    }

    // A missing network counts as "tcp". Everything except "xhttp" and "kcp" ends up as "raw", so
    // "tcp" and "ws" both do.
    const QString network = stream.value(QLatin1String("network")).toString(QStringLiteral("tcp"));
    if (network == QLatin1String("xhttp"))
        server.transport = QStringLiteral("xhttp");
    else if (network == QLatin1String("kcp"))
        server.transport = QStringLiteral("mkcp");
    else
        server.transport = QStringLiteral("raw");

    // If the stream names no security, the value already in server stays and selects the branch
    // below.
    if (stream.contains(QLatin1String("security")))
        server.security = stream.value(QLatin1String("security")).toString();

    if (server.security == QLatin1String("reality")) {
        const QJsonObject reality = stream.value(QLatin1String("realitySettings")).toObject();
        // The SNI is replaced even by an empty name, but the site follows it only when there is a
        // name, so a known target site is not lost.
        server.sni = reality.value(QLatin1String("serverName")).toString();
        if (!server.sni.isEmpty())
            server.site = server.sni;
        const QString fingerprint = reality.value(QLatin1String("fingerprint")).toString();
        if (!fingerprint.isEmpty())
            server.fingerprint = migrateXrayFingerprint(fingerprint);
    } else if (server.security == QLatin1String("tls")) {
        const QJsonObject tls = stream.value(QLatin1String("tlsSettings")).toObject();
        server.sni = tls.value(QLatin1String("serverName")).toString();
        const QString fingerprint = tls.value(QLatin1String("fingerprint")).toString();
        if (!fingerprint.isEmpty())
            server.fingerprint = fingerprint;
        // The list becomes one comma-separated text: ["h2", "http/1.1"] gives "h2,http/1.1". An
        // empty or missing list leaves the stored value alone.
        const QJsonArray alpn = tls.value(QLatin1String("alpn")).toArray();
        if (!alpn.isEmpty()) {
            QStringList protocols;
            for (const QJsonValue &entry : alpn)
                protocols.append(entry.toString());
            server.alpn = protocols.join(QLatin1Char(','));
        }
    }

    // The chosen transport's group is replaced as a whole, not merged, and the other group is left
    // as it was. The core calls its group "kcpSettings" although the transport is stored as
    // "mkcp".
    if (server.transport == QLatin1String("xhttp"))
        server.xhttp = xhttpFromCore(stream.value(QLatin1String("xhttpSettings")).toObject());
    else if (server.transport == QLatin1String("mkcp"))
        server.mkcp = mkcpFromCore(stream.value(QLatin1String("kcpSettings")).toObject());
    return true;
}

} // namespace

// Turns any text containing "Mozilla/5.0", in any letter case, into "chrome", whichever browser it
// describes. Other values, including an empty one, come back unchanged.
QString migrateXrayFingerprint(const QString &fingerprint)
{
    if (fingerprint.contains(QLatin1String("Mozilla/5.0"), Qt::CaseInsensitive))
        return QStringLiteral("chrome");
    return fingerprint;
}

XrayServerConfig XrayServerConfig::fromJson(const QJsonObject &object)
{
    XrayServerConfig config;
    jsonfield::readTexts(config, object, kXrayServerKeys);
    config.isThirdPartyConfig = object.value(QLatin1String(kXrayThirdPartyKey)).toBool(false);
    config.fingerprint = migrateXrayFingerprint(config.fingerprint);
    // An empty group object reads as the defaults, not as a cleared group.
    const QJsonObject xhttp = object.value(QLatin1String("xhttp")).toObject();
    // XrayXhttpSettings::fromJson starts from cleared(), so calling it with an empty object would
    // lose the default host. The mKCP reader tests for an empty object itself and needs no such
    // guard.
    if (!xhttp.isEmpty())
        config.xhttp = XrayXhttpSettings::fromJson(xhttp);
    config.mkcp = XrayMkcpSettings::fromJson(object.value(QLatin1String("mkcp")).toObject());
    return config;
}

QJsonObject XrayServerConfig::toJson() const
{
    QJsonObject object;
    jsonfield::writeTexts(*this, object, kXrayServerKeys);
    jsonfield::putTrue(object, kXrayThirdPartyKey, isThirdPartyConfig);
    const QJsonObject xhttpObject = xhttp.toJson();
    if (!xhttpObject.isEmpty())
        object.insert(QLatin1String("xhttp"), xhttpObject);
    const QJsonObject mkcpObject = mkcp.toJson();
    if (!mkcpObject.isEmpty())
        object.insert(QLatin1String("mkcp"), mkcpObject);
    return object;
}

bool XrayServerConfig::hasEqualServerSettings(const XrayServerConfig &other) const
{
    // The groups are compared by the JSON they write, so a difference that toJson does not express
    // does not count.
    return jsonfield::equalTexts(*this, other, kXrayServerKeys) && xhttp.toJson() == other.xhttp.toJson()
        && mkcp.toJson() == other.mkcp.toJson();
}

XrayClientConfig XrayClientConfig::fromJson(const QJsonObject &object)
{
    return jsonfield::fromTexts(object, kXrayClientKeys);
}

QJsonObject XrayClientConfig::toJson() const
{
    return jsonfield::toTexts(*this, kXrayClientKeys);
}

XrayProtocolConfig XrayProtocolConfig::fromJson(const QJsonObject &object)
{
    XrayProtocolConfig config;
    config.serverConfig = XrayServerConfig::fromJson(object);

    // A missing or unparsable client text yields a record with server settings only and an empty
    // clientConfig.
    const QString lastConfig = jsonfield::text(object, jsonfield::kLastConfigKey);
    const auto stored = jsonfield::parseObject(lastConfig);
    if (!stored)
        return config;

    // The client document, once parsed, serves the server settings below.
    std::optional<QJsonObject> document;
    if (isRawClientDocument(*stored)) {
        config.clientConfig = clientFromRawDocument(lastConfig, *stored);
        document = stored;
    } else {
        config.clientConfig = XrayClientConfig::fromJson(*stored);
        XrayClientConfig &client = *config.clientConfig;
        // Fills a missing id from the wrapped document. The parsed result stays in document, so
        // the steps below need not parse the text again.
        if (client.clientId.isEmpty()) {
            document = jsonfield::parseObject(client.nativeConfig);
            if (document)
                client.clientId = vlessUserId(*document);
        }
    }

    // A record without the transport key has its server settings derived, and a third-party one
    // has them derived on every read. Values found in the document override those just read from
    // the object. Both branches above have set clientConfig, so it can be dereferenced here.
    if (!object.contains(QLatin1String("xray_transport")) || config.serverConfig.isThirdPartyConfig) {
        if (!document)
            document = jsonfield::parseObject(config.clientConfig->nativeConfig);
        if (document)
            config.serverSettingsFromClient = serverSettingsFromDocument(config.serverConfig, *document);
    }
    // Only a document parsed during this call can be noted. Otherwise isRawClientDocument works it
    // out from the text when the record is written.
    if (document && isRawClientDocument(*document))
        config.clientConfig->rawDocumentNote.remember(config.clientConfig->nativeConfig);
    return config;
}

QJsonObject XrayProtocolConfig::toJson() const
{
    // The form written depends on nativeConfig, not on the form that was read: a wrapper around a
    // client document is written back as the bare document. Its local port and client id are then
    // not stored, and the next read takes them from the document.
    QJsonObject object = serverConfig.toJson();
    if (!clientConfig)
        return object;
    // The configurator keeps client documents raw; they go back byte for byte.
    const QString lastConfig = isRawClientDocument(*clientConfig)
        ? clientConfig->nativeConfig
        : jsonfield::compactText(clientConfig->toJson());
    object.insert(jsonfield::kLastConfigKey, lastConfig);
    return object;
}

// Parses the client text afresh and updates serverConfig in place. It leaves
// serverSettingsFromClient alone, as that flag reports only what fromJson did.
bool XrayProtocolConfig::fromClientJson()
{
    if (!clientConfig)
        return false;
    const auto document = jsonfield::parseObject(clientConfig->nativeConfig);
    return document && serverSettingsFromDocument(serverConfig, *document);
}

} // namespace corvel
