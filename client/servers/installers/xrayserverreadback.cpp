/*
 * Turns the text of an Xray server.json into the client's server settings. applyXrayServerJson
 * checks the document's shape, then reads the first inbound into a copy of the known settings and
 * stores that copy as its last step. Transport and security choose which helpers run: readXhttp,
 * with readXPadding and readXmux below it, or readMkcp. Some absent keys keep the known value and
 * others reset it to a default or to empty, so check which rule a field follows before changing
 * it.
 */
#include "client/servers/installers/xrayserverreadback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "common/core/jsonbounds.h"
#include "common/logging/classloggers.h"

namespace corvel {

namespace {

Logger &log()
{
    return class_loggers::xrayInstaller;
}

// Gives "0" for a value that is not a whole JSON number, such as a string, a fraction or a missing
// key. Callers that want to keep a known value therefore check for the key first.
QString integerText(const QJsonValue &value)
{
    return QString::number(value.toInteger());
}

// A missing key and a value that is not a string both come back as an empty string.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

bool has(const QJsonObject &object, const char *key)
{
    return object.contains(QLatin1String(key));
}

// Tries the spellings in the order given. A key that is present but empty does not stop the
// search, unlike the has() checks used for other settings.
QString firstNonEmpty(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = text(object, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Matches exactly, case included, and returns an unlisted value unchanged, so a value already in
// the client's spelling passes through.
QString mapped(const QString &value, std::initializer_list<std::pair<const char *, const char *>> table)
{
    for (const auto &[from, to] : table)
        if (value == QLatin1String(from))
            return QString::fromLatin1(to);
    return value;
}

// Joins the protocol names into one comma-separated text in their original order and skips empty
// items. For example, ["HTTP/2", "http/1.1"] becomes "h2,http/1.1".
QString alpn(const QJsonArray &items)
{
    QStringList result;
    for (const QJsonValue &item : items) {
        const QString value = item.toString().trimmed();
        if (value.compare(QLatin1String("HTTP/2"), Qt::CaseInsensitive) == 0)
            result.append(QStringLiteral("h2"));
        else if (value.compare(QLatin1String("HTTP/1.1"), Qt::CaseInsensitive) == 0)
            result.append(QStringLiteral("http/1.1"));
        else if (!value.isEmpty())
            result.append(value);
    }
    return result.join(u',');
}

// Serves both layouts: the keys placed directly in the xhttp settings and those in a nested
// xPadding object. Key, header, placement and method are overwritten even when absent, while the
// mode and the byte bounds change only when given.
void readXPadding(const QJsonObject &p, XrayXPaddingSettings &padding)
{
    if (has(p, "xPaddingObfsMode")) {
        const QJsonValue mode = p.value(QLatin1String("xPaddingObfsMode"));
        // A value that is present but not a boolean counts as switched on.
        padding.obfsMode = mode.isBool() ? mode.toBool() : true;
    }
    padding.key = text(p, "xPaddingKey");
    padding.header = text(p, "xPaddingHeader");
    padding.placement = text(p, "xPaddingPlacement");
    padding.method = text(p, "xPaddingMethod");
    QString lower;
    QString upper;
    if (xrayreadback::range(p.value(QLatin1String("xPaddingBytes")), lower, upper) && !lower.isEmpty()) {
        padding.bytesMin = lower;
        padding.bytesMax = upper;
    }
    // Compared in lower case, so "queryInHeader" becomes "Query in header"; an unknown placement
    // stays as it was written.
    const QString placement = padding.placement.toLower();
    if (placement == QLatin1String("cookie"))
        padding.placement = QStringLiteral("Cookie");
    else if (placement == QLatin1String("header"))
        padding.placement = QStringLiteral("Header");
    else if (placement == QLatin1String("query"))
        padding.placement = QStringLiteral("Query");
    else if (placement == QLatin1String("queryinheader"))
        padding.placement = QStringLiteral("Query in header");
    const QString method = padding.method.toLower();
    if (method == QLatin1String("repeat-x"))
        padding.method = QStringLiteral("Repeat-x");
    else if (method == QLatin1String("tokenish"))
        padding.method = QStringLiteral("Tokenish");
}

void readXmux(const QJsonObject &m, XrayXmuxSettings &xmux)
{
    // The presence of the xmux object is what switches it on, even when the object is empty.
    xmux.enabled = true;
    // The results of range() can be ignored here, because a limit that is absent leaves both
    // bounds at their known values.
    xrayreadback::range(m.value(QLatin1String("maxConcurrency")), xmux.maxConcurrencyMin, xmux.maxConcurrencyMax);
    xrayreadback::range(m.value(QLatin1String("maxConnections")), xmux.maxConnectionsMin, xmux.maxConnectionsMax);
    xrayreadback::range(m.value(QLatin1String("cMaxReuseTimes")), xmux.cMaxReuseTimesMin, xmux.cMaxReuseTimesMax);
    xrayreadback::range(m.value(QLatin1String("hMaxRequestTimes")), xmux.hMaxRequestTimesMin, xmux.hMaxRequestTimesMax);
    xrayreadback::range(m.value(QLatin1String("hMaxReusableSecs")), xmux.hMaxReusableSecsMin, xmux.hMaxReusableSecsMax);
    if (has(m, "hKeepAlivePeriod"))
        xmux.hKeepAlivePeriod = integerText(m.value(QLatin1String("hKeepAlivePeriod")));
}

void readXhttp(const QJsonObject &x, XrayXhttpSettings &xhttp)
{
    const QString mode = text(x, "mode");
    xhttp.mode = mode.isEmpty() ? QStringLiteral("Auto")
                                : mapped(mode, {{"auto", "Auto"}, {"packet-up", "Packet-up"},
                                                {"stream-up", "Stream-up"}, {"stream-one", "Stream-one"}});
    xhttp.host = text(x, "host");
    xhttp.path = text(x, "path");
    // The second spelling is read only when the first key is absent; a first key that is present
    // but empty still wins.
    xhttp.uplinkMethod = has(x, "uplinkHTTPMethod") ? text(x, "uplinkHTTPMethod") : text(x, "method");
    // Both header switches count as true when the key is absent or is not a boolean.
    xhttp.disableGrpc = x.value(QLatin1String("noGRPCHeader")).toBool(true);
    xhttp.disableSse = x.value(QLatin1String("noSSEHeader")).toBool(true);
    xhttp.sessionPlacement =
        xrayreadback::placement(firstNonEmpty(x, {"sessionIDPlacement", "sessionPlacement", "scSessionPlacement"}));
    xhttp.seqPlacement = xrayreadback::placement(has(x, "seqPlacement") ? text(x, "seqPlacement") : text(x, "scSeqPlacement"));
    xhttp.uplinkDataPlacement = xrayreadback::dataPlacement(
        has(x, "uplinkDataPlacement") ? text(x, "uplinkDataPlacement") : text(x, "scUplinkDataPlacement"));
    xhttp.sessionKey = firstNonEmpty(x, {"sessionIDKey", "sessionKey"});
    xhttp.seqKey = text(x, "seqKey");
    xhttp.uplinkDataKey = text(x, "uplinkDataKey");

    if (has(x, "uplinkChunkSize")) {
        QString lower;
        QString upper;
        // The setting holds a single number, so only the lower bound is kept: "64-128" gives "64".
        if (xrayreadback::range(x.value(QLatin1String("uplinkChunkSize")), lower, upper) && !lower.isEmpty())
            xhttp.uplinkChunkSize = lower;
    } else if (has(x, "xhttpUplinkChunkSize")) {
        xhttp.uplinkChunkSize = integerText(x.value(QLatin1String("xhttpUplinkChunkSize")));
    }
    if (has(x, "scMaxBufferedPosts"))
        xhttp.scMaxBufferedPosts = integerText(x.value(QLatin1String("scMaxBufferedPosts")));
    xrayreadback::range(x.value(QLatin1String("scMaxEachPostBytes")), xhttp.scMaxEachPostBytesMin,
                        xhttp.scMaxEachPostBytesMax);
    xrayreadback::range(x.value(QLatin1String("scMinPostsIntervalMs")), xhttp.scMinPostsIntervalMsMin,
                        xhttp.scMinPostsIntervalMsMax);
    xrayreadback::range(x.value(QLatin1String("scStreamUpServerSecs")), xhttp.scStreamUpServerSecsMin,
                        xhttp.scStreamUpServerSecsMax);

    // Any one of these three keys selects the flat layout, and a nested xPadding object is then
    // not looked at.
    if (has(x, "xPaddingObfsMode") || has(x, "xPaddingKey") || has(x, "xPaddingBytes")) {
        readXPadding(x, xhttp.xPadding);
    } else {
        const QJsonObject p = x.value(QLatin1String("xPadding")).toObject();
        if (!p.isEmpty()) {
            readXPadding(p, xhttp.xPadding);
            // A nested object that does not mention the mode implies that it is on. An empty or
            // missing object changes nothing.
            if (!has(p, "xPaddingObfsMode"))
                xhttp.xPadding.obfsMode = true;
        }
    }
    if (has(x, "xmux"))
        readXmux(x.value(QLatin1String("xmux")).toObject(), xhttp.xmux);
}

void readMkcp(const QJsonObject &k, XrayMkcpSettings &mkcp)
{
    // Pairs each JSON key with the member it fills, so a further integer setting needs only one
    // more row. Sizes absent from the file keep their known values.
    const std::pair<const char *, QString XrayMkcpSettings::*> sizes[] = {
        {"tti", &XrayMkcpSettings::tti},
        {"uplinkCapacity", &XrayMkcpSettings::uplinkCapacity},
        {"downlinkCapacity", &XrayMkcpSettings::downlinkCapacity},
        {"readBufferSize", &XrayMkcpSettings::readBufferSize},
        {"writeBufferSize", &XrayMkcpSettings::writeBufferSize},
    };
    for (const auto &[key, field] : sizes)
        if (has(k, key))
            mkcp.*field = integerText(k.value(QLatin1String(key)));
    // Unlike the sizes above, an absent congestion flag is reset to true.
    mkcp.congestion = k.value(QLatin1String("congestion")).toBool(true);
}

} // namespace

namespace xrayreadback {

// An empty value or a whole browser user agent string becomes "chrome"; any other name is kept.
QString fingerprint(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1String("Mozilla/5.0"), Qt::CaseInsensitive))
        return QStringLiteral("chrome");
    return text;
}

QString placement(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Path");
    return mapped(text, {{"path", "Path"}, {"cookie", "Cookie"}, {"header", "Header"}, {"query", "Query"}});
}

// Differs from placement() in its default, "Body" instead of "Path", and in the names it knows.
QString dataPlacement(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Body");
    return mapped(text, {{"body", "Body"}, {"auto", "Auto"}, {"header", "Header"}, {"cookie", "Cookie"}});
}

// Accepts three shapes: a text such as "100-200", a plain number used for both bounds, and an
// object with "from" and "to".
bool range(const QJsonValue &value, QString &lower, QString &upper)
{
    if (value.isString()) {
        const QString trimmed = value.toString().trimmed();
        // The search starts at the second character, so a leading minus belongs to the number:
        // "-5" gives -5 for both bounds, and "-5-10" gives -5 and 10.
        const qsizetype dash = trimmed.indexOf(u'-', 1);
        if (dash > 0) {
            lower = trimmed.left(dash).trimmed();
            upper = trimmed.mid(dash + 1).trimmed();
            return true;
        }
        if (trimmed.isEmpty())
            return false;
        lower = upper = trimmed;
        return true;
    }
    if (value.isDouble()) {
        lower = upper = integerText(value);
        return true;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // One of the two keys is enough for the object to count as a range.
        if (!has(object, "from") && !has(object, "to"))
            return false;
        lower = integerText(object.value(QLatin1String("from")));
        upper = integerText(object.value(QLatin1String("to")));
        return true;
    }
    return false;
}

} // namespace xrayreadback

ErrorCode applyXrayServerJson(const QByteArray &json, ContainerConfig &config)
{
    // A file nested deeper than any server configuration is not one; the
    // check scans the bytes before a parser recurses into them.
    const QJsonDocument document =
        jsonTextNestsTooDeep(json) ? QJsonDocument() : QJsonDocument::fromJson(json);
    // A text that nests too deep arrives here as a null document and so ends with the same error
    // as one that does not parse. A top-level array is refused too.
    if (document.isNull() || !document.isObject()) {
        log().error() << "Failed to parse server config JSON";
        return ErrorCode::InternalError;
    }
    const QJsonObject root = document.object();
    if (!has(root, "inbounds")) {
        log().error() << "Server config missing 'inbounds' field";
        return ErrorCode::InternalError;
    }
    const QJsonArray inbounds = root.value(QLatin1String("inbounds")).toArray();
    if (inbounds.isEmpty()) {
        log().error() << "Server config has empty 'inbounds' array";
        return ErrorCode::InternalError;
    }
    // Only the first inbound is read; later ones have no effect on the settings.
    const QJsonObject inbound = inbounds.first().toObject();
    if (!has(inbound, "streamSettings")) {
        log().error() << "Inbound missing 'streamSettings' field";
        return ErrorCode::InternalError;
    }
    const QJsonObject stream = inbound.value(QLatin1String("streamSettings")).toObject();
    XrayProtocolConfig *xray = config.getXrayProtocolConfig();
    if (!xray) {
        log().error() << "No XrayProtocolConfig in ContainerConfig";
        return ErrorCode::InternalError;
    }

    // Starting from the known settings lets whatever the file does not mention survive.
    XrayServerConfig server = xray->serverConfig;
    if (has(inbound, "port")) {
        const QJsonValue port = inbound.value(QLatin1String("port"));
        // Xray also takes the port as a text; a range or an environment
        // reference is no single port and keeps the one known.
        bool isNumber = false;
        const int fromText = port.toString().trimmed().toInt(&isNumber);
        // A numeric port gives an empty text above, so isNumber stays false for it and this branch
        // must handle it. A text such as " 443 " takes the other branch and is stored as "443".
        if (port.isDouble())
            server.port = integerText(port);
        else if (isNumber)
            server.port = QString::number(fromText);
    }

    const QString network = stream.value(QLatin1String("network")).toString(QStringLiteral("tcp"));
    // Maps Xray's network name to the client's transport name. Anything other than "xhttp" and
    // "kcp", including a missing network, becomes "raw".
    server.transport = network == QLatin1String("xhttp") ? QStringLiteral("xhttp")
        : network == QLatin1String("kcp")                ? QStringLiteral("mkcp")
                                                         : QStringLiteral("raw");
    server.security = stream.value(QLatin1String("security")).toString(QStringLiteral("reality"));

    if (server.security == QLatin1String("reality")) {
        const QJsonObject r = stream.value(QLatin1String("realitySettings")).toObject();
        // The first entry of serverNames takes precedence over serverName and sets both the SNI
        // and the site. An empty list clears both, while a file with neither key keeps the known
        // values.
        if (has(r, "serverNames")) {
            server.sni = r.value(QLatin1String("serverNames")).toArray().at(0).toString();
            server.site = server.sni;
        } else if (has(r, "serverName")) {
            server.sni = text(r, "serverName");
            server.site = server.sni;
        }
        server.fingerprint = xrayreadback::fingerprint(text(r, "fingerprint"));
    } else if (server.security == QLatin1String("tls")) {
        const QJsonObject t = stream.value(QLatin1String("tlsSettings")).toObject();
        // With TLS the SNI and ALPN are replaced even when the file lacks them, and the site is
        // left as it was.
        server.sni = text(t, "serverName");
        server.fingerprint = xrayreadback::fingerprint(text(t, "fingerprint"));
        server.alpn = alpn(t.value(QLatin1String("alpn")).toArray());
    }

    const QJsonArray clients = inbound.value(QLatin1String("settings")).toObject().value(QLatin1String("clients")).toArray();
    // The first client's flow stands for the whole server. With no clients the known flow stays; a
    // first client without a flow clears it.
    if (!clients.isEmpty())
        server.flow = clients.first().toObject().value(QLatin1String("flow")).toString();

    // Reads the settings of the chosen transport only, so those known for the other one remain;
    // "raw" has nothing further to read.
    if (server.transport == QLatin1String("xhttp"))
        readXhttp(stream.value(QLatin1String("xhttpSettings")).toObject(), server.xhttp);
    else if (server.transport == QLatin1String("mkcp"))
        readMkcp(stream.value(QLatin1String("kcpSettings")).toObject(), server.mkcp);

    // The only write to the caller's configuration, placed after the last error return so that a
    // refused file cannot leave it half updated.
    xray->serverConfig = server;
    return ErrorCode::NoError;
}

} // namespace corvel
