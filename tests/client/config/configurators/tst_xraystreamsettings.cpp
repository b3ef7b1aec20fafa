/*
 * Checks how an XrayServerConfig becomes the stream settings object of an Xray client
 * configuration. The tests start from server(), change single fields, call buildStreamSettings()
 * and compare the JSON that comes back, either key by key or as a whole object. Both what is
 * written and what must stay out are pinned down, since a key left out and a key with an empty
 * value mean different things to the reader. The test class has no fields, so the tests share no
 * state and can run in any order.
 */
#include "client/config/configurators/xraystreamsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace corvel;
using namespace corvel::xray_stream;

namespace {

// The fields not named here keep the defaults of XrayServerConfig, so the expected values in the
// default tests change when those defaults do.
XrayServerConfig server(const QString &transport, const QString &security, const QString &flow = QString())
{
    XrayServerConfig config;
    config.transport = transport;
    config.security = security;
    config.flow = flow;
    return config;
}

// A missing xhttpSettings key gives an empty object and no failure. A check that some key is
// absent therefore needs another one nearby that finds a key.
QJsonObject xhttpSettings(const XrayServerConfig &config)
{
    return buildStreamSettings(config).value(u"xhttpSettings"_qs).toObject();
}

} // namespace

class TestXrayStreamSettings : public QObject
{
    Q_OBJECT

private slots:
    // The flow survives only where the transport is raw or empty and the security is tls or
    // reality. The rows break one of these conditions at a time.
    void securityAndFlow_data()
    {
        QTest::addColumn<XrayServerConfig>("config");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("flow");
        const QString vision = u"xtls-rprx-vision"_qs;
        QTest::newRow("reality over raw") << server(u"raw"_qs, u"reality"_qs, vision) << u"reality"_qs << vision;
        // An empty transport counts as raw, so both the security and the flow stay.
        QTest::newRow("tls over an empty transport") << server(QString(), u"tls"_qs, vision) << u"tls"_qs << vision;
        // mkcp turns the requested reality into none, and the flow goes with it.
        QTest::newRow("reality over mkcp") << server(u"mkcp"_qs, u"reality"_qs, vision) << u"none"_qs << QString();
        // xhttp keeps reality but drops the flow, so security alone does not decide about the
        // flow.
        QTest::newRow("vision over xhttp") << server(u"xhttp"_qs, u"reality"_qs, vision) << u"reality"_qs << QString();
        QTest::newRow("vision without security") << server(u"raw"_qs, u"none"_qs, vision) << u"none"_qs << QString();
    }

    void securityAndFlow()
    {
        QFETCH(XrayServerConfig, config);
        QFETCH(QString, security);
        QFETCH(QString, flow);
        QCOMPARE(effectiveSecurity(config), security);
        QCOMPARE(effectiveFlow(config), flow);
        const QJsonObject stream = buildStreamSettings(config);
        // The written object must agree with effectiveSecurity() and not with the raw field: the
        // mkcp row asks for reality and has to read none here.
        QCOMPARE(stream.value(u"security"_qs).toString(), security);
        // Compared in both directions: the key must exist for reality and must be missing for tls
        // and none.
        QCOMPARE(stream.contains(u"realitySettings"_qs), security == u"reality"_qs);
    }

    // The configured transport and the written network name differ: raw and an empty text become
    // tcp, mkcp becomes kcp. An empty settingsKey stands for a transport that writes no settings
    // object of its own.
    void network_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("settingsKey");
        QTest::newRow("raw") << u"raw"_qs << u"tcp"_qs << QString();
        QTest::newRow("empty") << QString() << u"tcp"_qs << QString();
        QTest::newRow("xhttp") << u"xhttp"_qs << u"xhttp"_qs << u"xhttpSettings"_qs;
        QTest::newRow("mkcp") << u"mkcp"_qs << u"kcp"_qs << u"kcpSettings"_qs;
    }

    void network()
    {
        QFETCH(QString, transport);
        QFETCH(QString, network);
        QFETCH(QString, settingsKey);
        // Security none keeps tlsSettings and realitySettings out, which the key count below
        // relies on.
        const QJsonObject stream = buildStreamSettings(server(transport, u"none"_qs));
        QCOMPARE(stream.value(u"network"_qs).toString(), network);
        // Two keys are network and security; the third is the transport's own object. An
        // unexpected extra key fails the count even if nobody thought of its name.
        QCOMPARE(stream.keys().size(), settingsKey.isEmpty() ? 2 : 3);
        if (!settingsKey.isEmpty())
            QVERIFY(stream.contains(settingsKey));
    }

    void tlsSettings()
    {
        XrayServerConfig config = server(u"raw"_qs, u"tls"_qs);
        // Splitting at the commas gives four parts. The spaces are trimmed, HTTP/2 is rewritten to
        // h2 and the empty part is dropped, which leaves three entries in their original order.
        config.alpn = u" HTTP/2, http/1.1,,h3 "_qs;
        const QJsonObject tls = buildStreamSettings(config).value(u"tlsSettings"_qs).toObject();
        // The parentheses around the array are needed because the preprocessor would take the
        // commas inside the braces as separators of macro arguments.
        QCOMPARE(tls.value(u"alpn"_qs).toArray(), (QJsonArray{u"h2"_qs, u"http/1.1"_qs, u"h3"_qs}));
        QCOMPARE(tls.value(u"serverName"_qs).toString(), camouflageHost());
        QCOMPARE(tls.value(u"fingerprint"_qs).toString(), u"chrome"_qs);

        // The same configuration is used again, so the list has to be emptied first. An empty list
        // is written as h2 alone, not as an empty array.
        config.alpn.clear();
        config.sni = u"front.example"_qs;
        config.fingerprint = u"firefox"_qs;
        const QJsonObject defaults = buildStreamSettings(config).value(u"tlsSettings"_qs).toObject();
        QCOMPARE(defaults.value(u"alpn"_qs).toArray(), QJsonArray{u"h2"_qs});
        QCOMPARE(defaults.value(u"serverName"_qs).toString(), u"front.example"_qs);
        QCOMPARE(defaults.value(u"fingerprint"_qs).toString(), u"firefox"_qs);
    }

    void xhttpDefaults()
    {
        // QJsonObject keeps its keys sorted, so the order of this list has no effect on the
        // comparison.
        const QJsonObject expected{
            {u"host"_qs, camouflageHost()},
            {u"mode"_qs, u"stream-one"_qs},
            {u"uplinkHTTPMethod"_qs, u"POST"_qs},
            {u"noGRPCHeader"_qs, true},
            {u"noSSEHeader"_qs, true},
            {u"sessionIDPlacement"_qs, u"path"_qs},
            {u"seqPlacement"_qs, u"path"_qs},
            {u"uplinkDataPlacement"_qs, u"body"_qs},
            {u"scMaxEachPostBytes"_qs, u"1-100"_qs},
            {u"scMinPostsIntervalMs"_qs, u"100-800"_qs},
            {u"scStreamUpServerSecs"_qs, u"1-100"_qs},
            {u"xPaddingObfsMode"_qs, true},
            {u"xPaddingKey"_qs, u"x_padding"_qs},
            {u"xPaddingHeader"_qs, u"X-Padding"_qs},
            {u"xPaddingPlacement"_qs, u"cookie"_qs},
            {u"xPaddingMethod"_qs, u"repeat-x"_qs},
        };
        const QJsonObject actual = xhttpSettings(server(u"xhttp"_qs, u"reality"_qs));
        // Comparing the whole text also proves what the defaults leave out: path, xPaddingBytes
        // and xmux are not in the expected object, so writing one of them fails the test.
        QCOMPARE(QJsonDocument(actual).toJson(), QJsonDocument(expected).toJson());
    }

    void xhttpMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("written");
        QTest::newRow("Auto") << u"Auto"_qs << u"stream-one"_qs;
        QTest::newRow("empty") << QString() << u"stream-one"_qs;
        // Packet-up is written as stream-one, the same as Auto and an empty mode, while Stream-up
        // keeps its own name.
        QTest::newRow("Packet-up") << u"Packet-up"_qs << u"stream-one"_qs;
        QTest::newRow("Stream-up") << u"Stream-up"_qs << u"stream-up"_qs;
        QTest::newRow("Stream-one") << u"Stream-one"_qs << u"stream-one"_qs;
        // A text outside the known names is not replaced by the default. It is trimmed and
        // lower-cased, so " Future " comes out as "future".
        QTest::newRow("other text lower-cased") << u" Future "_qs << u"future"_qs;
    }

    void xhttpMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, written);
        XrayServerConfig config = server(u"xhttp"_qs, u"tls"_qs);
        config.xhttp.mode = mode;
        QCOMPARE(xhttpSettings(config).value(u"mode"_qs).toString(), written);
    }

    void xhttpUplinkDataPlacement_data()
    {
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("written"); // empty: not written
        QTest::newRow("Body") << u"Body"_qs << u"body"_qs;
        QTest::newRow("Auto") << u"Auto"_qs << u"auto"_qs;
        QTest::newRow("Query") << u"Query"_qs << QString();
        QTest::newRow("Cookie") << u"Cookie"_qs << QString();
        QTest::newRow("Header") << u"Header"_qs << QString();
    }

    void xhttpUplinkDataPlacement()
    {
        QFETCH(QString, placement);
        QFETCH(QString, written);
        XrayServerConfig config = server(u"xhttp"_qs, u"tls"_qs);
        config.xhttp.uplinkDataPlacement = placement;
        const QJsonObject xhttp = xhttpSettings(config);
        // Presence is checked on its own, because toString() on a missing key returns an empty
        // text and would look the same as an empty value.
        QCOMPARE(xhttp.contains(u"uplinkDataPlacement"_qs), !written.isEmpty());
        if (!written.isEmpty())
            QCOMPARE(xhttp.value(u"uplinkDataPlacement"_qs).toString(), written);
    }

    void xhttpPadding_data()
    {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("writtenPlacement");
        QTest::addColumn<QString>("writtenMethod");
        // A maximum below the minimum is raised to it: 300 and 100 give 300-300.
        QTest::newRow("maximum below minimum") << u"300"_qs << u"100"_qs << u"Cookie"_qs << u"Repeat-x"_qs
                                               << u"300-300"_qs << u"cookie"_qs << u"repeat-x"_qs;
        // A missing minimum counts as 1, and the placement Body, which is not kept for padding,
        // falls back to queryInHeader.
        QTest::newRow("only a maximum") << QString() << u"64"_qs << u"Body"_qs << u"Tokenish"_qs << u"1-64"_qs
                                        << u"queryInHeader"_qs << u"tokenish"_qs;
        // A missing maximum counts as 256. Random is written as repeat-x, as is Zero in the next
        // row; of the methods listed, tokenish is the other one that is kept.
        QTest::newRow("only a minimum") << u"16"_qs << QString() << u"Query in header"_qs << u"Random"_qs
                                        << u"16-256"_qs << u"queryInHeader"_qs << u"repeat-x"_qs;
        QTest::newRow("no bounds") << QString() << QString() << u"Header"_qs << u"Zero"_qs << QString()
                                   << u"header"_qs << u"repeat-x"_qs;
    }

    void xhttpPadding()
    {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, placement);
        QFETCH(QString, method);
        QFETCH(QString, bytes);
        QFETCH(QString, writtenPlacement);
        QFETCH(QString, writtenMethod);
        XrayServerConfig config = server(u"xhttp"_qs, u"tls"_qs);
        config.xhttp.xPadding.bytesMin = min;
        config.xhttp.xPadding.bytesMax = max;
        config.xhttp.xPadding.placement = placement;
        config.xhttp.xPadding.method = method;
        const QJsonObject xhttp = xhttpSettings(config);
        QCOMPARE(xhttp.value(u"xPaddingBytes"_qs).toString(), bytes);
        QCOMPARE(xhttp.value(u"xPaddingPlacement"_qs).toString(), writtenPlacement);
        QCOMPARE(xhttp.value(u"xPaddingMethod"_qs).toString(), writtenMethod);
    }

    void xhttpWithoutPaddingObfuscation()
    {
        XrayServerConfig config = server(u"xhttp"_qs, u"tls"_qs);
        config.xhttp.xPadding.obfsMode = false;
        // A bound is set so that there would be something to write. Its absence below then comes
        // from the switch and not from empty bounds.
        config.xhttp.xPadding.bytesMin = u"10"_qs;
        const QJsonObject xhttp = xhttpSettings(config);
        // Compared as a QJsonValue, since toBool() would read a missing key as false too.
        QCOMPARE(xhttp.value(u"xPaddingObfsMode"_qs), QJsonValue(false));
        for (const char *key : {"xPaddingBytes", "xPaddingKey", "xPaddingHeader", "xPaddingPlacement", "xPaddingMethod"})
            QVERIFY2(!xhttp.contains(QLatin1String(key)), key);
    }

    void xhttpOptionalValues()
    {
        XrayServerConfig config = server(u"xhttp"_qs, u"tls"_qs);
        config.xhttp.path = u"/up"_qs;
        config.xhttp.uplinkMethod = u"put"_qs;
        // None removes the key, although the default configuration writes path for it.
        config.xhttp.sessionPlacement = u"None"_qs;
        config.xhttp.seqPlacement = u"Query"_qs;
        config.xhttp.seqKey = u"seq"_qs;
        config.xhttp.uplinkChunkSize = u"4096"_qs;
        config.xhttp.scMaxBufferedPosts = u"30"_qs;
        // Both bounds have to be cleared: their defaults would otherwise be written as 1-100.
        config.xhttp.scMaxEachPostBytesMin.clear();
        config.xhttp.scMaxEachPostBytesMax.clear();
        // A range with only a maximum starts at 0 here, giving 0-4, unlike the padding range,
        // where a missing minimum counts as 1.
        config.xhttp.xmux.maxConnectionsMax = u"4"_qs;
        config.xhttp.xmux.hKeepAlivePeriod = u"30"_qs;
        const QJsonObject xhttp = xhttpSettings(config);
        QCOMPARE(xhttp.value(u"path"_qs).toString(), u"/up"_qs);
        QCOMPARE(xhttp.value(u"uplinkHTTPMethod"_qs).toString(), u"PUT"_qs);
        QVERIFY(!xhttp.contains(u"sessionIDPlacement"_qs));
        QCOMPARE(xhttp.value(u"seqPlacement"_qs).toString(), u"query"_qs);
        QCOMPARE(xhttp.value(u"seqKey"_qs).toString(), u"seq"_qs);
        // The field holds text but the JSON must hold a number: toInt() on a JSON string returns
        // 0, so a value written as text fails.
        QCOMPARE(xhttp.value(u"uplinkChunkSize"_qs).toInt(), 4096);
        QCOMPARE(xhttp.value(u"scMaxBufferedPosts"_qs).toInteger(), 30);
        QVERIFY(!xhttp.contains(u"scMaxEachPostBytes"_qs));
        QCOMPARE(xhttp.value(u"xmux"_qs).toObject(),
                 (QJsonObject{{u"maxConnections"_qs, u"0-4"_qs}, {u"hKeepAlivePeriod"_qs, 30}}));

        // The xmux values set above are still there, so it is the switch alone that removes the
        // object.
        config.xhttp.xmux.enabled = false;
        QVERIFY(!xhttpSettings(config).contains(u"xmux"_qs));
    }

    void kcpSettings()
    {
        XrayServerConfig config = server(u"mkcp"_qs, u"none"_qs);
        QCOMPARE(buildStreamSettings(config).value(u"kcpSettings"_qs).toObject(),
                 (QJsonObject{{u"tti"_qs, 50}, {u"uplinkCapacity"_qs, 5}, {u"downlinkCapacity"_qs, 20},
                              {u"readBufferSize"_qs, 2}, {u"writeBufferSize"_qs, 2}, {u"congestion"_qs, true}}));
        config.mkcp.tti = u"20"_qs;
        // Text that is no number is written as 0 and does not fall back to the default of 5.
        config.mkcp.uplinkCapacity = u"many"_qs;
        config.mkcp.congestion = false;
        const QJsonObject kcp = buildStreamSettings(config).value(u"kcpSettings"_qs).toObject();
        QCOMPARE(kcp.value(u"tti"_qs).toInt(), 20);
        QCOMPARE(kcp.value(u"uplinkCapacity"_qs).toInt(), 0);
        QCOMPARE(kcp.value(u"congestion"_qs), QJsonValue(false));
    }
};

// These tests need no event loop, so no application object is created. The moc file is included
// because the class with Q_OBJECT is declared in this source file.
QTEST_APPLESS_MAIN(TestXrayStreamSettings)
#include "tst_xraystreamsettings.moc"
