/*
 * Feeds small Xray server documents to applyXrayServerJson() and checks the container
 * configuration that comes out. Every test starts from a new scanned() configuration, so a value
 * the JSON does not touch shows up as its default, and several rows expect just that. A row of
 * rules_data() carries the JSON, a field name and the expected text; rules() looks the name up in
 * fields() to get the value to compare. The other tests check that a failed read changes nothing,
 * that a file of over 1 MiB is read to its end, and that unmentioned fields survive.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/xrayserverreadback.h"

using namespace corvel;

namespace {

using Field = std::function<QString(const XrayServerConfig &)>;

// Turns booleans into text, because the rule table has a single QString column for the expected
// value.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The fields a row may name, by their stored keys.
QMap<QString, Field> fields()
{
    // Fields with two bounds are joined with "..", so one row checks both: "1000-2000" must show
    // as "1000..2000". A text stored unsplit would keep its "-" and fail the comparison.
    return {
        {"port", [](const XrayServerConfig &s) { return s.port; }},
        {"site", [](const XrayServerConfig &s) { return s.site; }},
        {"xray_security", [](const XrayServerConfig &s) { return s.security; }},
        {"xray_flow", [](const XrayServerConfig &s) { return s.flow; }},
        {"xray_fingerprint", [](const XrayServerConfig &s) { return s.fingerprint; }},
        {"xray_sni", [](const XrayServerConfig &s) { return s.sni; }},
        {"xray_alpn", [](const XrayServerConfig &s) { return s.alpn; }},
        {"xray_transport", [](const XrayServerConfig &s) { return s.transport; }},
        {"xhttp_mode", [](const XrayServerConfig &s) { return s.xhttp.mode; }},
        {"xhttp_host", [](const XrayServerConfig &s) { return s.xhttp.host; }},
        {"xhttp_uplink_method", [](const XrayServerConfig &s) { return s.xhttp.uplinkMethod; }},
        {"xhttp_disable_grpc", [](const XrayServerConfig &s) { return flag(s.xhttp.disableGrpc); }},
        {"xhttp_session_placement", [](const XrayServerConfig &s) { return s.xhttp.sessionPlacement; }},
        {"xhttp_session_key", [](const XrayServerConfig &s) { return s.xhttp.sessionKey; }},
        {"xhttp_seq_placement", [](const XrayServerConfig &s) { return s.xhttp.seqPlacement; }},
        {"xhttp_uplink_data_placement", [](const XrayServerConfig &s) { return s.xhttp.uplinkDataPlacement; }},
        {"xhttp_uplink_chunk_size", [](const XrayServerConfig &s) { return s.xhttp.uplinkChunkSize; }},
        {"xhttp_sc_max_buffered_posts", [](const XrayServerConfig &s) { return s.xhttp.scMaxBufferedPosts; }},
        {"post_bytes", [](const XrayServerConfig &s) { return s.xhttp.scMaxEachPostBytesMin + ".." + s.xhttp.scMaxEachPostBytesMax; }},
        {"xpadding_obfs_mode", [](const XrayServerConfig &s) { return flag(s.xhttp.xPadding.obfsMode); }},
        {"xpadding_key", [](const XrayServerConfig &s) { return s.xhttp.xPadding.key; }},
        {"xpadding_bytes", [](const XrayServerConfig &s) { return s.xhttp.xPadding.bytesMin + ".." + s.xhttp.xPadding.bytesMax; }},
        {"xpadding_placement", [](const XrayServerConfig &s) { return s.xhttp.xPadding.placement; }},
        {"xpadding_method", [](const XrayServerConfig &s) { return s.xhttp.xPadding.method; }},
        {"xmux_max_concurrency", [](const XrayServerConfig &s) { return s.xhttp.xmux.maxConcurrencyMin + ".." + s.xhttp.xmux.maxConcurrencyMax; }},
        {"xmux_h_keep_alive_period", [](const XrayServerConfig &s) { return s.xhttp.xmux.hKeepAlivePeriod; }},
        {"mkcp_tti", [](const XrayServerConfig &s) { return s.mkcp.tti; }},
        {"mkcp_congestion", [](const XrayServerConfig &s) { return flag(s.mkcp.congestion); }},
    };
}

// The baseline for each test: a default Xray container on port 443 over TCP. Rows whose tag says
// "keeps" expect a value set here, so a change of these defaults changes what they must expect.
ContainerConfig scanned()
{
    InstallerBase base;
    return base.createDefaultConfig(DockerContainer::Xray, 443, TransportProto::Tcp);
}

// Builds a document with a single inbound. Its port is 8443, not the 443 of scanned(), so a port
// that was really read can be told from one left alone.
QByteArray inboundWith(const QJsonObject &stream, const QJsonObject &inboundExtra = {})
{
    QJsonObject inbound{{"port", 8443}, {"streamSettings", stream}};
    // Insert replaces the value of a key that is already there, so an extra "port" or
    // "streamSettings" would win over the one set above.
    for (auto it = inboundExtra.begin(); it != inboundExtra.end(); ++it)
        inbound.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{"inbounds", QJsonArray{inbound}}}).toJson(QJsonDocument::Compact);
}

// Security is set to "none" because an absent value reads as reality, which would bring its own
// rules into the xhttp rows.
QJsonObject xhttp(const QJsonObject &settings)
{
    return {{"network", "xhttp"}, {"security", "none"}, {"xhttpSettings", settings}};
}

} // namespace

// The Xray read-back's rules: one row per rule case, each naming the field
// it shows and the value expected there.
class TestXrayReadback : public QObject
{
    Q_OBJECT

private slots:
    // A row checks one field only. Where a rule affects two fields, the same JSON appears in two
    // rows, as with the empty serverNames list.
    void rules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The loops below pass a tag from qPrintable(), whose buffer lasts only until the end of
        // the call. That is long enough, since newRow() makes its own copy of the tag.
        auto row = [](const char *tag, const QByteArray &json, const char *field, const QString &expected) {
            QTest::newRow(tag) << json << QString(field) << expected;
        };
        const QJsonObject reality{{"security", "reality"}};

        row("port", inboundWith(reality), "port", "8443");
        row("port as a text", R"({"inbounds":[{"port":"9443","streamSettings":{}}]})", "port", "9443");
        // A port must be a whole number: "1000-2000" is not cut down to 1000, and the 443 from
        // scanned() stays. The chunk size below differs, as it takes the lower bound of a range.
        row("port range as a text keeps the port", R"({"inbounds":[{"port":"1000-2000","streamSettings":{}}]})", "port", "443");
        // Transport.
        row("no network is raw", inboundWith({}), "xray_transport", "raw");
        // A network without a mapping falls back to raw; it is neither stored by name nor reported
        // as an error.
        row("grpc reads as raw", inboundWith({{"network", "grpc"}}), "xray_transport", "raw");
        row("kcp is mkcp", inboundWith({{"network", "kcp"}}), "xray_transport", "mkcp");
        row("kcp without settings keeps the sizes", inboundWith({{"network", "kcp"}}), "mkcp_tti", "");
        // The missing kcpSettings block still gives a definite answer for congestion, while the
        // sizes are left as they were.
        row("kcp without settings has congestion", inboundWith({{"network", "kcp"}}), "mkcp_congestion", "true");
        row("kcp sizes", inboundWith({{"network", "kcp"}, {"kcpSettings", QJsonObject{{"tti", 50}, {"congestion", false}}}}),
            "mkcp_tti", "50");
        row("kcp congestion off", inboundWith({{"network", "kcp"}, {"kcpSettings", QJsonObject{{"congestion", false}}}}),
            "mkcp_congestion", "false");
        // Security.
        row("security absent is reality", inboundWith({}), "xray_security", "reality");
        // The first of several names is the one used, and under reality it also becomes the site.
        row("reality serverNames", inboundWith({{"realitySettings", QJsonObject{{"serverNames", QJsonArray{"a.example", "b.example"}}}}}),
            "site", "a.example");
        row("reality empty serverNames: sni", inboundWith({{"realitySettings", QJsonObject{{"serverNames", QJsonArray{}}}}}),
            "xray_sni", "");
        row("reality empty serverNames: site", inboundWith({{"realitySettings", QJsonObject{{"serverNames", QJsonArray{}}}}}),
            "site", "");
        row("reality serverName", inboundWith({{"realitySettings", QJsonObject{{"serverName", "c.example"}}}}), "xray_sni",
            "c.example");
        row("security none keeps the sni", inboundWith({{"security", "none"}}), "xray_sni", "www.microsoft.com");
        row("security none keeps the alpn", inboundWith({{"security", "none"}}), "xray_alpn", "h2");
        // The JSON does offer a fingerprint, "ios", but with security "none" the realitySettings
        // block is not consulted, so chrome remains.
        row("security none keeps the fingerprint", inboundWith({{"security", "none"},
                                                                {"realitySettings", QJsonObject{{"fingerprint", "ios"}}}}),
            "xray_fingerprint", "chrome");
        // TLS, with the site left alone.
        const QJsonObject tls{{"security", "tls"},
                              {"tlsSettings", QJsonObject{{"serverName", "tls.example"},
                                                          {"alpn", QJsonArray{" HTTP/2 ", "http/1.1", ""}}}}};
        row("tls sni", inboundWith(tls), "xray_sni", "tls.example");
        // Under TLS the server name goes to the sni alone, unlike reality, where the name also
        // sets the site.
        row("tls keeps the site", inboundWith(tls), "site", "www.microsoft.com");
        // Entries are trimmed, mapped and joined with commas: " HTTP/2 " becomes "h2", "http/1.1"
        // stays and the empty entry is dropped, which gives "h2,http/1.1".
        row("tls alpn mapped", inboundWith(tls), "xray_alpn", "h2,http/1.1");
        row("tls alpn other text", inboundWith({{"security", "tls"}, {"tlsSettings", QJsonObject{{"alpn", QJsonArray{"h3", "HTTP/1.1"}}}}}),
            "xray_alpn", "h3,http/1.1");
        // With TLS a missing alpn list empties the field, whereas security "none" leaves the
        // default "h2" alone.
        row("tls without alpn", inboundWith({{"security", "tls"}, {"tlsSettings", QJsonObject{}}}), "xray_alpn", "");
        // Fingerprint.
        row("fingerprint user agent", inboundWith({{"realitySettings", QJsonObject{{"fingerprint", "Mozilla/5.0 (Windows NT 10.0)"}}}}),
            "xray_fingerprint", "chrome");
        // The browser text is recognised anywhere in the value and in any letter case. The row
        // would fail if the user agent itself were stored.
        row("fingerprint user agent any case", inboundWith({{"realitySettings", QJsonObject{{"fingerprint", "x mozilla/5.0 y"}}}}),
            "xray_fingerprint", "chrome");
        row("fingerprint firefox", inboundWith({{"realitySettings", QJsonObject{{"fingerprint", "firefox"}}}}),
            "xray_fingerprint", "firefox");
        row("fingerprint empty", inboundWith({{"realitySettings", QJsonObject{}}}), "xray_fingerprint", "chrome");
        // Flow.
        row("flow of the first client",
            inboundWith({}, {{"settings", QJsonObject{{"clients", QJsonArray{QJsonObject{{"flow", "x"}}, QJsonObject{{"flow", "y"}}}}}}}),
            "xray_flow", "x");
        // A first client that has no flow sets the field to empty. Only when there is no client at
        // all, as in the next row, does the earlier flow remain.
        row("client without flow", inboundWith({}, {{"settings", QJsonObject{{"clients", QJsonArray{QJsonObject{}}}}}}),
            "xray_flow", "");
        row("no clients keeps the flow", inboundWith({}, {{"settings", QJsonObject{{"clients", QJsonArray{}}}}}), "xray_flow",
            "xtls-rprx-vision");
        // xhttp mode and placements.
        for (const auto &[mode, expected] : {std::pair{"", "Auto"}, {"auto", "Auto"}, {"packet-up", "Packet-up"},
                                             {"stream-up", "Stream-up"}, {"stream-one", "Stream-one"}, {"Other", "Other"}})
            row(qPrintable(QString("mode '%1'").arg(mode)), inboundWith(xhttp({{"mode", mode}})), "xhttp_mode", expected);
        row("mode absent", inboundWith(xhttp({})), "xhttp_mode", "Auto");
        row("host absent is empty", inboundWith(xhttp({})), "xhttp_host", "");
        // Both keys are given on purpose, to fix their precedence: uplinkHTTPMethod wins, and
        // method counts only without it.
        row("uplinkHTTPMethod before method", inboundWith(xhttp({{"uplinkHTTPMethod", "PUT"}, {"method", "GET"}})),
            "xhttp_uplink_method", "PUT");
        row("method", inboundWith(xhttp({{"method", "GET"}})), "xhttp_uplink_method", "GET");
        // An absent noGRPCHeader means true, so only an explicit false turns the option off.
        row("noGRPCHeader absent", inboundWith(xhttp({})), "xhttp_disable_grpc", "true");
        row("noGRPCHeader false", inboundWith(xhttp({{"noGRPCHeader", false}})), "xhttp_disable_grpc", "false");
        for (const auto &[text, expected] : {std::pair{"", "Path"}, {"path", "Path"}, {"cookie", "Cookie"},
                                             {"header", "Header"}, {"query", "Query"}, {"Body", "Body"}})
            row(qPrintable(QString("placement '%1'").arg(text)), inboundWith(xhttp({{"seqPlacement", text}})),
                "xhttp_seq_placement", expected);
        // Three keys are tried in turn and an empty text is passed over: "" is skipped, "header"
        // is taken and mapped to "Header", and "query" is never reached.
        row("session placement: first non-empty",
            inboundWith(xhttp({{"sessionIDPlacement", ""}, {"sessionPlacement", "header"}, {"scSessionPlacement", "query"}})),
            "xhttp_session_placement", "Header");
        row("sc seq placement", inboundWith(xhttp({{"scSeqPlacement", "cookie"}})), "xhttp_seq_placement", "Cookie");
        // The empty text means "Body" here but "Path" for the sequence placement above, so the two
        // mappings cannot be merged. "Query" has no mapping here and passes through unchanged.
        for (const auto &[text, expected] : {std::pair{"", "Body"}, {"body", "Body"}, {"auto", "Auto"},
                                             {"header", "Header"}, {"cookie", "Cookie"}, {"Query", "Query"}})
            row(qPrintable(QString("data placement '%1'").arg(text)), inboundWith(xhttp({{"uplinkDataPlacement", text}})),
                "xhttp_uplink_data_placement", expected);
        row("session key falls back", inboundWith(xhttp({{"sessionIDKey", ""}, {"sessionKey", "sk"}})), "xhttp_session_key", "sk");
        // Ranges.
        row("range text", inboundWith(xhttp({{"scMaxEachPostBytes", "1000-2000"}})), "post_bytes", "1000..2000");
        row("range text with blanks", inboundWith(xhttp({{"scMaxEachPostBytes", " 10 - 20 "}})), "post_bytes", "10..20");
        // A leading minus is a sign, not a separator. "-5" is therefore one number, used for both
        // bounds, and not a range with an empty start.
        row("range negative text", inboundWith(xhttp({{"scMaxEachPostBytes", "-5"}})), "post_bytes", "-5..-5");
        row("range number", inboundWith(xhttp({{"scMaxEachPostBytes", 500}})), "post_bytes", "500..500");
        // One bound is enough for an object to count; the missing lower bound becomes 0. An object
        // with neither bound, as in the row further down, is treated as unusable and gives 1..100.
        row("range object to only", inboundWith(xhttp({{"scMaxEachPostBytes", QJsonObject{{"to", 9}}}})), "post_bytes", "0..9");
        row("range empty text", inboundWith(xhttp({{"scMaxEachPostBytes", ""}})), "post_bytes", "1..100");
        row("range boolean", inboundWith(xhttp({{"scMaxEachPostBytes", true}})), "post_bytes", "1..100");
        row("range array", inboundWith(xhttp({{"scMaxEachPostBytes", QJsonArray{1, 2}}})), "post_bytes", "1..100");
        row("range object without bounds", inboundWith(xhttp({{"scMaxEachPostBytes", QJsonObject{{"x", 1}}}})), "post_bytes", "1..100");
        row("chunk size range", inboundWith(xhttp({{"uplinkChunkSize", "64-128"}})), "xhttp_uplink_chunk_size", "64");
        // The first key that is present decides, even when its text is empty: the 7 under the
        // second key is ignored and the result is "0". The session keys behave differently, since
        // there an empty text is skipped.
        row("chunk size empty text stops", inboundWith(xhttp({{"uplinkChunkSize", ""}, {"xhttpUplinkChunkSize", 7}})),
            "xhttp_uplink_chunk_size", "0");
        row("chunk size older key", inboundWith(xhttp({{"xhttpUplinkChunkSize", 7}})), "xhttp_uplink_chunk_size", "7");
        row("buffered posts", inboundWith(xhttp({{"scMaxBufferedPosts", 30}})), "xhttp_sc_max_buffered_posts", "30");
        // xPadding.
        row("empty xPadding object ignored", inboundWith(xhttp({{"xPadding", QJsonObject{}}})), "xpadding_placement", "Cookie");
        row("xPadding with only a key: obfs", inboundWith(xhttp({{"xPadding", QJsonObject{{"xPaddingKey", "k"}}}})),
            "xpadding_obfs_mode", "true");
        row("xPadding with only a key: key", inboundWith(xhttp({{"xPadding", QJsonObject{{"xPaddingKey", "k"}}}})),
            "xpadding_key", "k");
        // The padding members may also stand directly in xhttpSettings, without the nested
        // xPadding object.
        row("xPadding flat obfs off", inboundWith(xhttp({{"xPaddingObfsMode", false}})), "xpadding_obfs_mode", "false");
        // Only a real boolean can switch the mode off; the text "no" is not interpreted.
        row("xPadding obfs not a boolean", inboundWith(xhttp({{"xPaddingObfsMode", "no"}})), "xpadding_obfs_mode", "true");
        row("xPadding bytes", inboundWith(xhttp({{"xPaddingBytes", "100-1000"}})), "xpadding_bytes", "100..1000");
        row("placement QueryInHeader", inboundWith(xhttp({{"xPaddingKey", "k"}, {"xPaddingPlacement", "QUERYINHEADER"}})),
            "xpadding_placement", "Query in header");
        // An unknown placement is kept letter for letter, while known ones such as "QUERYINHEADER"
        // are matched in any case.
        row("placement Body stays", inboundWith(xhttp({{"xPaddingKey", "k"}, {"xPaddingPlacement", "Body"}})),
            "xpadding_placement", "Body");
        row("method tokenish", inboundWith(xhttp({{"xPaddingKey", "k"}, {"xPaddingMethod", "TOKENISH"}})), "xpadding_method",
            "Tokenish");
        // xmux.
        row("xmux ranges", inboundWith(xhttp({{"xmux", QJsonObject{{"maxConcurrency", "16-32"}}}})), "xmux_max_concurrency",
            "16..32");
        row("xmux keep alive", inboundWith(xhttp({{"xmux", QJsonObject{{"hKeepAlivePeriod", 30}}}})),
            "xmux_h_keep_alive_period", "30");
        row("no xmux keeps it", inboundWith(xhttp({})), "xmux_max_concurrency", "0..0");
    }

    void rules()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        ContainerConfig config = scanned();
        // The error code is checked first, so that a failed read is reported as such and not as a
        // wrong field value.
        QCOMPARE(applyXrayServerJson(json, config), ErrorCode::NoError);
        const auto getter = fields().value(field);
        // A name missing from fields() yields an empty function, and calling that would throw.
        // This check fails the row with the misspelt name instead.
        QVERIFY2(getter, qPrintable(field));
        QCOMPARE(getter(config.getXrayProtocolConfig()->serverConfig), expected);
    }

    void structuralFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("xrayConfig");
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("not JSON") << QByteArray("port 443") << true;
        QTest::newRow("an array") << QByteArray("[1,2]") << true;
        QTest::newRow("no inbounds") << QByteArray(R"({"outbounds":[]})") << true;
        QTest::newRow("empty inbounds") << QByteArray(R"({"inbounds":[]})") << true;
        // The port here is readable, yet the inbound must be refused as a whole, so port 1 must
        // not reach the configuration.
        QTest::newRow("no streamSettings") << QByteArray(R"({"inbounds":[{"port":1}]})") << true;
        // This JSON is acceptable in itself; the error has to come from the configuration, which
        // holds another protocol.
        QTest::newRow("not an Xray configuration") << inboundWith({{"network", "kcp"}}) << false;
        QTest::newRow("nested 10000 deep") << QByteArray(10000, '[') + QByteArray(10000, ']') << true;
        // The brackets balance and the outer object has the right key, so the text is not simply
        // cut short. Deep nesting must end in an ordinary error, not in exhausted stack.
        QTest::newRow("inbounds nested 10000 deep")
            << QByteArray(R"({"inbounds":)") + QByteArray(10000, '[') + QByteArray(10000, ']') + "}" << true;
        // Written as an ordinary literal because a raw string would keep \xff and \xfe as plain
        // characters instead of the two invalid bytes.
        QTest::newRow("not UTF-8") << QByteArray("{\"inbounds\":[{\"streamSettings\":\xff\xfe}]}") << true;
    }

    void structuralFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, xrayConfig);
        ContainerConfig config = scanned();
        if (!xrayConfig)
            config.protocolConfig = TorProtocolConfig{"site"};
        // Copied after the protocol may have been swapped, so the comparison covers exactly what
        // the call received. It holds the reader to all or nothing.
        const ContainerConfig before = config;
        QCOMPARE(applyXrayServerJson(json, config), ErrorCode::InternalError);
        QCOMPARE(config, before);
    }

    void largeFileReadsWhole()
    {
        // A server.json of 1 MiB: a long list of clients after the one read.
        QJsonArray clients{QJsonObject{{"id", "first"}, {"flow", "xtls-rprx-vision"}}};
        // Each of these clients takes 1020 bytes in compact form, 1000 for the id and 20 for keys,
        // punctuation and comma. 1030 of them make 1,050,600 bytes, just above the 1,048,576
        // checked below.
        for (int i = 0; i < 1030; ++i)
            clients.append(QJsonObject{{"id", QString(1000, 'x')}, {"flow", ""}});
        const QByteArray json = inboundWith({{"network", "kcp"}, {"kcpSettings", QJsonObject{{"tti", 20}}}},
                                            {{"settings", QJsonObject{{"clients", clients}}}});
        QVERIFY(json.size() >= 1024 * 1024);
        ContainerConfig config = scanned();
        QCOMPARE(applyXrayServerJson(json, config), ErrorCode::NoError);
        // QJsonObject writes its keys sorted, so "streamSettings" comes after the long "settings"
        // block. A read that stopped early would not get this tti.
        QCOMPARE(config.getXrayProtocolConfig()->serverConfig.mkcp.tti, "20");
        QCOMPARE(config.getXrayProtocolConfig()->serverConfig.flow, "xtls-rprx-vision");
    }

    void fieldsNotMentionedKeepTheirValues()
    {
        ContainerConfig config = scanned();
        // A reference into config, so the two assignments below change the configuration that is
        // passed to the reader.
        XrayServerConfig &server = config.getXrayProtocolConfig()->serverConfig;
        server.xhttp.path = "/kept";
        server.mkcp.uplinkCapacity = "7";
        const XrayServerConfig before = server;
        QCOMPARE(applyXrayServerJson(inboundWith({{"security", "none"}}), config), ErrorCode::NoError);
        XrayServerConfig expected = before;
        // Only the security and the port, which inboundWith() adds, may differ. Comparing the
        // whole object also catches a change to a field that no row names.
        expected.security = "none";
        expected.port = "8443";
        QCOMPARE(config.getXrayProtocolConfig()->serverConfig, expected);
    }
};

// The tests need no window system. The .moc include below is required because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXrayReadback)
#include "tst_xrayreadback.moc"
