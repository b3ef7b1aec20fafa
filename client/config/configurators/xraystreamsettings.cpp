/*
 * Turns the stored settings of an XrayServerConfig into the JSON object that describes an Xray
 * transport. buildStreamSettings picks the network name, then the effective security with its TLS
 * or REALITY block, then an XHTTP or mKCP block built by the helpers above it. Settings arrive
 * largely as free text, so the helpers map display spellings to the written ones and put defaults
 * in place of empty texts. Optional keys are left out rather than written empty. No state is kept
 * between calls; effectiveFlow and buildStreamSettings both ask effectiveSecurity, so they agree
 * on the security in use.
 */
#include "client/config/configurators/xraystreamsettings.h"

#include <QJsonArray>
#include <QStringList>

#include "common/model/camouflagehost.h"

namespace corvel::xray_stream {

namespace {

// Ignores case, so "AUTO" matches "auto", but does not trim: a caller that wants blanks ignored
// has to strip them first.
bool same(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Only an empty text counts as unset. A text of blanks, or "0", is kept and does not give the
// fallback.
QString orDefault(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

// Blank text means auto. A spelling not listed here is passed on in lower case rather than
// rejected, so an unknown mode still reaches the output.
QString normalisedMode(const QString &raw)
{
    const QString mode = raw.trimmed();
    if (mode.isEmpty() || same(mode, "Auto"))
        return QStringLiteral("auto");
    if (same(mode, "Packet-up"))
        return QStringLiteral("packet-up");
    if (same(mode, "Stream-up"))
        return QStringLiteral("stream-up");
    if (same(mode, "Stream-one"))
        return QStringLiteral("stream-one");
    return mode.toLower();
}

// Empty text gives body, and a spelling not listed is passed on in lower case. The text is
// compared as it stands, without trimming.
QString normalisedUplinkDataPlacement(const QString &placement)
{
    if (placement.isEmpty() || same(placement, "Body"))
        return QStringLiteral("body");
    if (same(placement, "Auto"))
        return QStringLiteral("auto");
    if (same(placement, "Query"))
        return QStringLiteral("header");
    return placement.toLower();
}

QString normalisedPaddingPlacement(const QString &raw)
{
    const QString placement = raw.trimmed();
    if (placement.isEmpty())
        return QStringLiteral("cookie");
    // This name has to be returned in its mixed case from here: the lower-casing at the end would
    // turn it into "queryinheader".
    if (same(placement, "Body") || placement.contains(QLatin1String("queryInHeader"), Qt::CaseInsensitive)
        || same(placement, "Query in header"))
        return QStringLiteral("queryInHeader");
    return placement.toLower();
}

// Random and Zero are folded into repeat-x together with blank text. Only Tokenish and spellings
// not listed here give another result.
QString normalisedPaddingMethod(const QString &raw)
{
    const QString method = raw.trimmed();
    if (method.isEmpty() || same(method, "Repeat-x") || same(method, "Random") || same(method, "Zero"))
        return QStringLiteral("repeat-x");
    if (same(method, "Tokenish"))
        return QStringLiteral("tokenish");
    return method.toLower();
}

// Example: "HTTP/2, http/1.1,,h3" gives ["h2", "http/1.1", "h3"]. Empty text gives ["h2"], but a
// text of commas alone gives an empty list, because the default only replaces an empty text.
QJsonArray alpnList(const QString &alpn)
{
    QJsonArray list;
    const QStringList parts = orDefault(alpn, QStringLiteral("h2")).split(u',');
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (same(part, "HTTP/2"))
            list.append(QStringLiteral("h2"));
        else if (same(part, "HTTP/1.1"))
            list.append(QStringLiteral("http/1.1"));
        else
            list.append(part);
    }
    return list;
}

// "min-max" of two bound texts, each falling back to its default.
QString boundRange(const QString &min, const QString &max, const char *minDefault, const char *maxDefault)
{
    // The bounds stay text: an empty min with the default 1 and a max of 300 give "1-300".
    return orDefault(min, QLatin1String(minDefault)) + u'-' + orDefault(max, QLatin1String(maxDefault));
}

// One filled bound is enough to write the key, and the other then takes its default. With both
// empty the key is left out, so the two defaults are never written on their own.
void insertRangeIfSet(QJsonObject &object, const char *key, const QString &min, const QString &max,
                      const char *minDefault, const char *maxDefault)
{
    if (!min.isEmpty() || !max.isEmpty())
        object.insert(QLatin1String(key), boundRange(min, max, minDefault, maxDefault));
}

QJsonObject xmuxObject(const XrayXmuxSettings &xmux)
{
    QJsonObject object;
    // In this group "0" means unset just as an empty text does. Bounds "0" and "0" leave the key
    // out, while an empty min with a max of 16 gives "0-16".
    const auto isSet = [](const QString &bound) { return !bound.isEmpty() && bound != QLatin1String("0"); };
    const auto insertRange = [&](const char *key, const QString &min, const QString &max) {
        if (isSet(min) || isSet(max))
            object.insert(QLatin1String(key), boundRange(min, max, "0", "0"));
    };
    insertRange("maxConcurrency", xmux.maxConcurrencyMin, xmux.maxConcurrencyMax);
    insertRange("maxConnections", xmux.maxConnectionsMin, xmux.maxConnectionsMax);
    insertRange("cMaxReuseTimes", xmux.cMaxReuseTimesMin, xmux.cMaxReuseTimesMax);
    insertRange("hMaxRequestTimes", xmux.hMaxRequestTimesMin, xmux.hMaxRequestTimesMax);
    insertRange("hMaxReusableSecs", xmux.hMaxReusableSecsMin, xmux.hMaxReusableSecsMax);
    // A single number, not a range, and here "0" is not treated as unset: only an empty text
    // leaves the key out.
    if (!xmux.hKeepAlivePeriod.isEmpty())
        object.insert(QStringLiteral("hKeepAlivePeriod"), xmux.hKeepAlivePeriod.toLongLong());
    return object;
}

// The mode flag is written in both cases; the remaining padding keys appear only when it is on.
void insertPadding(QJsonObject &object, const XrayXPaddingSettings &padding)
{
    object.insert(QStringLiteral("xPaddingObfsMode"), padding.obfsMode);
    if (!padding.obfsMode)
        return;
    if (!padding.bytesMin.isEmpty() || !padding.bytesMax.isEmpty()) {
        const int min = toInt(orDefault(padding.bytesMin, QStringLiteral("1")));
        // Keeps the range in order when max is smaller or unset. A min of 300 with an empty max
        // compares 300 with the default 256 and gives "300-300"; a min of 200 gives "200-256".
        const int max = std::max(min, toInt(orDefault(padding.bytesMax, QStringLiteral("256"))));
        object.insert(QStringLiteral("xPaddingBytes"), QStringLiteral("%1-%2").arg(min).arg(max));
    }
    object.insert(QStringLiteral("xPaddingKey"), orDefault(padding.key, QStringLiteral("x_padding")));
    object.insert(QStringLiteral("xPaddingHeader"), orDefault(padding.header, QStringLiteral("X-Padding")));
    // The defaults here are display spellings and pass through the normalisers like typed text, so
    // they come out as cookie and repeat-x. A text of blanks gets past orDefault, but the
    // normalisers trim it and give the same results.
    object.insert(QStringLiteral("xPaddingPlacement"), normalisedPaddingPlacement(orDefault(padding.placement, QStringLiteral("Cookie"))));
    object.insert(QStringLiteral("xPaddingMethod"), normalisedPaddingMethod(orDefault(padding.method, QStringLiteral("Repeat-x"))));
}

QJsonObject xhttpObject(const XrayXhttpSettings &xhttp)
{
    QJsonObject object;
    // Falls back to the same name that buildStreamSettings uses for an empty sni, so with both
    // unset the host and the TLS server name match.
    object.insert(QStringLiteral("host"), orDefault(xhttp.host, camouflageHost()));
    if (!xhttp.path.isEmpty())
        object.insert(QStringLiteral("path"), xhttp.path);
    QString mode = normalisedMode(xhttp.mode);
    // Of the modes normalisedMode knows, only stream-up and stream-one get past this point
    // unchanged. An unset mode, first read as auto, therefore ends as stream-one.
    if (mode == QLatin1String("auto") || mode == QLatin1String("packet-up"))
        mode = QStringLiteral("stream-one");
    object.insert(QStringLiteral("mode"), mode);
    object.insert(QStringLiteral("uplinkHTTPMethod"), orDefault(xhttp.uplinkMethod, QStringLiteral("POST")).toUpper());
    object.insert(QStringLiteral("noGRPCHeader"), xhttp.disableGrpc);
    object.insert(QStringLiteral("noSSEHeader"), xhttp.disableSse);
    // "None" and an empty text both leave the placement key out. Placements are lower-cased, while
    // the key names further down are written exactly as typed.
    if (!xhttp.sessionPlacement.isEmpty() && !same(xhttp.sessionPlacement, "None"))
        object.insert(QStringLiteral("sessionIDPlacement"), xhttp.sessionPlacement.toLower());
    if (!xhttp.seqPlacement.isEmpty() && !same(xhttp.seqPlacement, "None"))
        object.insert(QStringLiteral("seqPlacement"), xhttp.seqPlacement.toLower());
    if (!xhttp.sessionKey.isEmpty())
        object.insert(QStringLiteral("sessionIDKey"), xhttp.sessionKey);
    if (!xhttp.seqKey.isEmpty())
        object.insert(QStringLiteral("seqKey"), xhttp.seqKey);
    // Header and cookie placements only go with the packet-up mode, which
    // is never written.
    const QString dataPlacement = normalisedUplinkDataPlacement(xhttp.uplinkDataPlacement);
    // The mode can no longer be packet-up at this point, so a header or cookie placement leaves
    // the key out. An unset placement is still written, as body.
    if (!((dataPlacement == QLatin1String("header") || dataPlacement == QLatin1String("cookie"))
          && mode != QLatin1String("packet-up")))
        object.insert(QStringLiteral("uplinkDataPlacement"), dataPlacement);
    if (!xhttp.uplinkDataKey.isEmpty())
        object.insert(QStringLiteral("uplinkDataKey"), xhttp.uplinkDataKey);
    // "0" and an empty text both leave the key out; other values are written as a JSON number, not
    // as text.
    const QString chunkSize = orDefault(xhttp.uplinkChunkSize, QStringLiteral("0"));
    if (chunkSize != QLatin1String("0"))
        object.insert(QStringLiteral("uplinkChunkSize"), toInt(chunkSize));
    if (!xhttp.scMaxBufferedPosts.isEmpty())
        object.insert(QStringLiteral("scMaxBufferedPosts"), xhttp.scMaxBufferedPosts.toLongLong());
    insertRangeIfSet(object, "scMaxEachPostBytes", xhttp.scMaxEachPostBytesMin, xhttp.scMaxEachPostBytesMax, "1", "100");
    insertRangeIfSet(object, "scMinPostsIntervalMs", xhttp.scMinPostsIntervalMsMin, xhttp.scMinPostsIntervalMsMax, "100", "800");
    insertRangeIfSet(object, "scStreamUpServerSecs", xhttp.scStreamUpServerSecsMin, xhttp.scStreamUpServerSecsMax, "1", "100");
    insertPadding(object, xhttp.xPadding);
    if (xhttp.xmux.enabled) {
        const QJsonObject xmux = xmuxObject(xhttp.xmux);
        // Multiplexing can be enabled with every bound empty or "0"; the object is then empty and
        // the key is left out.
        if (!xmux.isEmpty())
            object.insert(QStringLiteral("xmux"), xmux);
    }
    return object;
}

// The five numeric keys are written even when nothing is set. The defaults replace only empty
// texts: an empty tti gives 50, but a tti that is not a number gives 0 through toInt.
QJsonObject kcpObject(const XrayMkcpSettings &mkcp)
{
    QJsonObject object;
    object.insert(QStringLiteral("tti"), toInt(orDefault(mkcp.tti, QStringLiteral("50"))));
    object.insert(QStringLiteral("uplinkCapacity"), toInt(orDefault(mkcp.uplinkCapacity, QStringLiteral("5"))));
    object.insert(QStringLiteral("downlinkCapacity"), toInt(orDefault(mkcp.downlinkCapacity, QStringLiteral("20"))));
    object.insert(QStringLiteral("readBufferSize"), toInt(orDefault(mkcp.readBufferSize, QStringLiteral("2"))));
    object.insert(QStringLiteral("writeBufferSize"), toInt(orDefault(mkcp.writeBufferSize, QStringLiteral("2"))));
    object.insert(QStringLiteral("congestion"), mkcp.congestion);
    return object;
}

} // namespace

QString camouflageHost()
{
    return QString::fromLatin1(kDefaultCamouflageHost);
}

// No success flag is requested from Qt, so a number beyond the int range, such as 3000000000, also
// gives 0 and cannot be told from a real zero.
int toInt(const QString &text)
{
    return text.toInt(nullptr, 10);
}

// Only the pairing of reality with mkcp is changed. TLS over mKCP stays tls, and an empty security
// is returned empty.
QString effectiveSecurity(const XrayServerConfig &server)
{
    if (server.security == QLatin1String("reality") && server.transport == QLatin1String("mkcp"))
        return QStringLiteral("none");
    return server.security;
}

QString effectiveFlow(const XrayServerConfig &server)
{
    // An unset transport counts as raw here, in line with buildStreamSettings, which writes tcp
    // for both.
    const bool raw = server.transport.isEmpty() || server.transport == QLatin1String("raw");
    const QString security = effectiveSecurity(server);
    const bool secured = security == QLatin1String("tls") || security == QLatin1String("reality");
    return raw && secured ? server.flow : QString();
}

QJsonObject buildStreamSettings(const XrayServerConfig &server)
{
    QJsonObject stream;
    // The mkcp transport is written under the name kcp. Whatever is neither xhttp nor mkcp, an
    // empty transport included, becomes tcp.
    if (server.transport == QLatin1String("xhttp"))
        stream.insert(QStringLiteral("network"), QStringLiteral("xhttp"));
    else if (server.transport == QLatin1String("mkcp"))
        stream.insert(QStringLiteral("network"), QStringLiteral("kcp"));
    else
        stream.insert(QStringLiteral("network"), QStringLiteral("tcp"));

    const QString security = effectiveSecurity(server);
    stream.insert(QStringLiteral("security"), security);
    // Both security blocks share these two values; with any other security they are not written at
    // all.
    const QString serverName = orDefault(server.sni, camouflageHost());
    const QString fingerprint = orDefault(server.fingerprint, QStringLiteral("chrome"));
    if (security == QLatin1String("tls")) {
        QJsonObject tls{{QStringLiteral("serverName"), serverName}, {QStringLiteral("fingerprint"), fingerprint}};
        const QJsonArray alpn = alpnList(server.alpn);
        // An alpn text of nothing but commas gives an empty list; the key is then left out instead
        // of being written as [].
        if (!alpn.isEmpty())
            tls.insert(QStringLiteral("alpn"), alpn);
        stream.insert(QStringLiteral("tlsSettings"), tls);
    } else if (security == QLatin1String("reality")) {
        // Sets just these two values. vlessLinkOfXrayClientConfig also reads publicKey, shortId
        // and spiderX from a block of this name, and this function does not supply them.
        stream.insert(QStringLiteral("realitySettings"),
                      QJsonObject{{QStringLiteral("fingerprint"), fingerprint}, {QStringLiteral("serverName"), serverName}});
    }

    // The conditions must match those that chose the network name above, so that the settings
    // block fits the name. A tcp network gets no block of its own.
    if (server.transport == QLatin1String("xhttp"))
        stream.insert(QStringLiteral("xhttpSettings"), xhttpObject(server.xhttp));
    else if (server.transport == QLatin1String("mkcp"))
        stream.insert(QStringLiteral("kcpSettings"), kcpObject(server.mkcp));
    return stream;
}

} // namespace corvel::xray_stream
