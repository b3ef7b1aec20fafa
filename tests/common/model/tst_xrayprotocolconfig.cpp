// The Xray configuration: its transport groups, the two forms of the client
// part, and the server settings derived from a client document.

#include <QJsonArray>
#include <QTest>

#include "common/model/camouflagehost.h"
#include "common/model/xrayprotocolconfig.h"
#include "modeltestjson.h"
#include "protocolsamples.h"

using namespace corvel;
using namespace modeltest;

namespace {

// A client document as the configurator and the importers store it.
QJsonObject clientDocument(const QJsonObject &streamSettings)
{
    // These values come back in the expectations below: port 8443, the flow and uuid-1 are taken
    // from the outbound, and 10808 from the inbound as the client's local port.
    QJsonObject document = json(R"({"inbounds":[{"listen":"127.0.0.1","port":10808,"protocol":"socks"}],
        "outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"203.0.113.7","port":8443,
            "users":[{"id":"uuid-1","flow":"xtls-rprx-vision","encryption":"none"}]}]}}]})");
    // Qt's JSON containers are values, so toArray() and toObject() hand out copies. The changed
    // outbound has to go back into the array and the array back into the document, or the stream
    // settings would be lost.
    QJsonArray outbounds = document.value("outbounds").toArray();
    QJsonObject outbound = outbounds.first().toObject();
    // An empty argument leaves the key out altogether instead of writing an empty object. Tests
    // that pass {} rely on a document with no "streamSettings" at all.
    if (!streamSettings.isEmpty())
        outbound.insert("streamSettings", streamSettings);
    outbounds.replace(0, outbound);
    document.insert("outbounds", outbounds);
    return document;
}

// A stored record holding the document raw, without server keys.
QJsonObject rawRecord(const QJsonObject &document, const QJsonObject &serverKeys = {})
{
    // The server keys decide how a record is read: with none of them, or without "xray_transport",
    // the settings may be derived from the document.
    QJsonObject record = serverKeys;
    // The text is indented on purpose of the byte comparison: parsing it and writing it compactly
    // would give other bytes, so a reader that does this is noticed.
    record.insert("last_config", QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    return record;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row.
class TestXrayProtocolConfig : public QObject
{
    Q_OBJECT

private slots:
    // At defaults neither a plain server key nor a client part is written, only the two groups.
    // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical order.
    void defaultConfigurationWritesBothTransportGroups()
    {
        const QJsonObject written = XrayProtocolConfig{}.toJson();
        QCOMPARE(written.keys(), (QStringList{"mkcp", "xhttp"}));
        // The group's text fields are left out while unset, but the congestion flag is written
        // even at its default, true.
        COMPARE_JSON(written.value("mkcp").toObject(), json(R"({"mkcp_congestion":true})"));
        const QJsonObject xhttp = written.value("xhttp").toObject();
        QCOMPARE(xhttp.value("xhttp_host").toString(), QLatin1String(kDefaultCamouflageHost));
        QCOMPARE(xhttp.value("xhttp_mode").toString(), QStringLiteral("Auto"));
    }

    // Groups at their defaults are written from one kept object; what a
    // caller does with its copy must not reach the next write.
    void changedCopyOfADefaultGroupLeavesTheNextWriteAlone()
    {
        // This first write is the reference that both later default writes must equal.
        const QJsonObject first = XrayServerConfig{}.toJson();
        QJsonObject changed = first;
        // Both groups are changed through copies and put back, so the change touches the nested
        // objects as well as the outer one.
        QJsonObject xhttp = changed.value("xhttp").toObject();
        xhttp.insert("xhttp_mode", "Packet-up");
        changed.insert("xhttp", xhttp);
        QJsonObject mkcp = changed.value("mkcp").toObject();
        mkcp.insert("mkcp_congestion", false);
        changed.insert("mkcp", mkcp);

        QCOMPARE(XrayServerConfig{}.toJson(), first);
        XrayServerConfig edited;
        // Both edits lie one level down, in the padding and xmux parts. If the check for defaults
        // looked only at the direct fields of the group, the kept object would be written and
        // these edits would vanish.
        edited.xhttp.xPadding.method = QStringLiteral("Tokenish");
        edited.xhttp.xmux.enabled = false;
        const QJsonObject editedXhttp = edited.toJson().value("xhttp").toObject();
        QCOMPARE(editedXhttp.value("xPadding").toObject().value("xpadding_method").toString(),
                 QStringLiteral("Tokenish"));
        QCOMPARE(editedXhttp.value("xmux").toObject().value("xmux_enabled").toBool(), false);
        QCOMPARE(XrayServerConfig{}.toJson(), first);
    }

    void fingerprintMigration_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("fingerprint");
        // The raw string needs the delimiter j because the value itself holds a closing
        // parenthesis followed by a quote, which would end a plain R"( literal early.
        QTest::newRow("user agent") << json(R"j({"xray_fingerprint":"Mozilla/5.0 (Windows NT 10.0)"})j") << "chrome";
        // The user agent is recognised in any letter case and also when other text stands before
        // it.
        QTest::newRow("lower case") << json(R"({"xray_fingerprint":"x mozilla/5.0"})") << "chrome";
        QTest::newRow("upper case") << json(R"({"xray_fingerprint":"MOZILLA/5.0"})") << "chrome";
        QTest::newRow("fingerprint") << json(R"({"xray_fingerprint":"firefox"})") << "firefox";
        // A missing key reads as an empty fingerprint, so "chrome" only replaces a stored user
        // agent and is no general fallback.
        QTest::newRow("missing") << QJsonObject() << "";
    }
    void fingerprintMigration()
    {
        QFETCH(QJsonObject, object);
        QTEST(XrayProtocolConfig::fromJson(object).serverConfig.fingerprint, "fingerprint");
    }

    // An empty group counts as not stored and gets the full defaults, gRPC header switch and POST
    // included. As soon as one key is present, the next test applies instead.
    void emptyXhttpObjectReadsDefaults()
    {
        const XrayServerConfig config = XrayServerConfig::fromJson(json(R"({"xhttp":{}})"));
        QCOMPARE(config.xhttp, XrayXhttpSettings());
        QVERIFY(config.xhttp.disableGrpc);
        QCOMPARE(config.xhttp.uplinkMethod, QStringLiteral("POST"));
    }

    void partialXhttpObjectReadsOnlyWhatIsStored()
    {
        const XrayServerConfig config = XrayServerConfig::fromJson(json(R"({"xhttp":{"xhttp_mode":"Stream-up"}})"));
        // With one key stored, the others start from cleared() and not from the defaults: the host
        // is empty instead of the camouflage host, and both switches are off.
        XrayXhttpSettings expected = XrayXhttpSettings::cleared();
        expected.mode = QStringLiteral("Stream-up");
        QCOMPARE(config.xhttp, expected);
        QCOMPARE(config.xhttp.host, QString());
        QVERIFY(!config.xhttp.disableGrpc);
        QVERIFY(!config.xhttp.disableSse);
        // The nested padding and xmux parts are the exception: when absent they still read as
        // their own defaults, so cleared() has to keep those.
        QCOMPARE(config.xhttp.xPadding, XrayXPaddingSettings());
        QCOMPARE(config.xhttp.xmux, XrayXmuxSettings());
    }

    void groupsOfWrongTypeReadDefaults_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<XrayServerConfig>("expected");
        // The xhttp object in these rows is not empty, so its direct fields are expected cleared,
        // while the wrongly typed values inside the nested parts fall back to the nested defaults.
        XrayServerConfig paddingDefaults;
        paddingDefaults.xhttp = XrayXhttpSettings::cleared();
        QTest::newRow("padding texts as numbers")
            << json(R"({"xhttp":{"xPadding":{"xpadding_placement":5,"xpadding_method":[],"xpadding_obfs_mode":"no"}}})")
            << paddingDefaults;
        QTest::newRow("xmux ranges as numbers") << json(R"({"xhttp":{"xmux":{"xmux_max_concurrency_min":4}}})")
                                                << paddingDefaults;
        // A congestion value that is present but no boolean reads as false, not as the default
        // true. Compare the row after this one, where the key is absent and true remains.
        XrayServerConfig congestionOff;
        congestionOff.mkcp.congestion = false;
        QTest::newRow("congestion as text") << json(R"({"mkcp":{"mkcp_congestion":"yes"}})") << congestionOff;
        XrayServerConfig ttiOnly;
        ttiOnly.mkcp.tti = QStringLiteral("20");
        QTest::newRow("mkcp without congestion") << json(R"({"mkcp":{"mkcp_tti":"20"}})") << ttiOnly;
        // An array in place of a group is treated like an empty group, giving the full defaults
        // and not the cleared ones.
        QTest::newRow("groups as arrays") << json(R"({"xhttp":[1],"mkcp":[2]})") << XrayServerConfig();
    }
    void groupsOfWrongTypeReadDefaults()
    {
        QFETCH(QJsonObject, object);
        QFETCH(XrayServerConfig, expected);
        QCOMPARE(XrayServerConfig::fromJson(object), expected);
    }

    void rawClientDocumentStaysByteForByte()
    {
        // The stored "xray_transport" keeps the server settings from being derived, although the
        // document has stream settings. That is why serverSettingsFromClient is expected false at
        // the end.
        const QJsonObject record = rawRecord(clientDocument(json(R"({"network":"tcp","security":"none"})")),
                                             json(R"({"xray_transport":"raw"})"));
        const QString stored = record.value("last_config").toString();
        const XrayProtocolConfig config = XrayProtocolConfig::fromJson(record);
        QVERIFY(config.hasClientConfig());
        QCOMPARE(config.clientConfig->nativeConfig, stored);
        // The raw form has no fields of its own for these two; the port number of the inbound is
        // turned into text, and the id is that of the outbound's user.
        QCOMPARE(config.clientConfig->localPort, QStringLiteral("10808"));
        QCOMPARE(config.clientConfig->clientId, QStringLiteral("uuid-1"));
        const QJsonObject written = config.toJson();
        QCOMPARE(written.value("last_config").toString(), stored);
        // A second round through reading and writing shows that the first write is still
        // recognised as a raw document.
        QCOMPARE(XrayProtocolConfig::fromJson(written).toJson().value("last_config").toString(), stored);
        QVERIFY(!config.serverSettingsFromClient);
    }

    // What reading learnt about the stored text must not outlive a change of
    // that text.
    void replacedClientTextIsWrittenInItsOwnForm_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("writtenRaw");
        QTest::newRow("plain text") << "client text" << false;
        // This document is compact while the one first read is indented, so writing the remembered
        // old text would be noticed.
        QTest::newRow("another raw document") << compact(clientDocument({})) << true;
        // The wrapped form keeps its text under the same key, "config". A document having that key
        // is therefore expected wrapped, even though it has "outbounds" too.
        QTest::newRow("document with a config key") << R"({"outbounds":[],"config":"x"})" << false;
        QTest::newRow("emptied") << "" << false;
    }
    void replacedClientTextIsWrittenInItsOwnForm()
    {
        QFETCH(QString, replacement);
        QFETCH(bool, writtenRaw);
        XrayProtocolConfig config =
            XrayProtocolConfig::fromJson(rawRecord(clientDocument({}), json(R"({"xray_transport":"raw"})")));
        // The text is assigned straight to the field, with no setter that could refresh anything
        // remembered from reading. Whether to write it raw must be decided from the current text.
        config.clientConfig->nativeConfig = replacement;
        const QString written = config.toJson().value("last_config").toString();
        // Raw text goes out unchanged; anything else is wrapped together with the local port and
        // client id, which still come from the document read first.
        if (writtenRaw)
            QCOMPARE(written, replacement);
        else
            QCOMPARE(written, compact(config.clientConfig->toJson()));
    }

    void configurationReadFromRawDocumentEqualsOneBuiltByHand()
    {
        const QJsonObject record = rawRecord(clientDocument({}), json(R"({"xray_transport":"raw"})"));
        const XrayProtocolConfig read = XrayProtocolConfig::fromJson(record);
        // Nothing here was read from a record, so equality and the raw write must follow from the
        // values alone, not from a trace that reading leaves behind.
        XrayClientConfig client;
        client.nativeConfig = record.value("last_config").toString();
        client.localPort = QStringLiteral("10808");
        client.clientId = QStringLiteral("uuid-1");
        XrayProtocolConfig built;
        built.serverConfig = read.serverConfig;
        built.setClientConfig(client);
        QVERIFY(built == read);
        QCOMPARE(built.toJson(), read.toJson());
    }

    void wrappedClientPartDerivesMissingClientId()
    {
        const QJsonObject document = clientDocument({});
        // The wrapper gives a local port but no client id. Its 1080 wins over the document's
        // 10808, while the missing id is filled in from the document's user.
        const QJsonObject wrapped{{"config", compact(document)}, {"local_port", "1080"}};
        const XrayProtocolConfig config =
            XrayProtocolConfig::fromJson(withClientPart(json(R"({"xray_transport":"raw"})"), wrapped));
        QCOMPARE(config.clientConfig->clientId, QStringLiteral("uuid-1"));
        QCOMPARE(config.clientConfig->localPort, QStringLiteral("1080"));
    }

    void unusableClientTextIsIgnored_data()
    {
        QTest::addColumn<QString>("lastConfig");
        QTest::newRow("not JSON") << "outbounds";
        // This is valid JSON and even mentions "outbounds", but only an object at the top level is
        // usable.
        QTest::newRow("array") << "[{\"outbounds\":[]}]";
        QTest::newRow("empty") << "";
    }
    void unusableClientTextIsIgnored()
    {
        QFETCH(QString, lastConfig);
        const XrayProtocolConfig config =
            XrayProtocolConfig::fromJson(QJsonObject{{"port", "443"}, {"last_config", lastConfig}});
        // Text that cannot be used creates no client part, so it is also gone from the next write.
        // The server keys beside it are read as usual.
        QVERIFY(!config.hasClientConfig());
        QCOMPARE(config.serverConfig.port, QStringLiteral("443"));
        QVERIFY(!config.toJson().contains("last_config"));
    }

    // Server settings read from a raw client document of a record without
    // "xray_transport": one row per kind of stream settings.
    void serverSettingsFromClientDocument_data()
    {
        QTest::addColumn<QJsonObject>("stream");
        QTest::addColumn<QJsonObject>("expected"); // the server settings written, groups left out

        // The reality name fills both "xray_sni" and "site", and a user agent as fingerprint
        // becomes "chrome".
        QTest::newRow("reality") << json(R"({"network":"tcp","security":"reality",
            "realitySettings":{"serverName":"front.example.org","fingerprint":"Mozilla/5.0 X"}})")
                                 << json(R"({"port":"8443","xray_flow":"xtls-rprx-vision","xray_transport":"raw",
            "xray_security":"reality","xray_sni":"front.example.org","site":"front.example.org",
            "xray_fingerprint":"chrome"})");
        // Without a server name neither key is written, and a missing network counts as raw.
        QTest::newRow("reality without name") << json(R"({"security":"reality","realitySettings":{}})")
                                              << json(R"({"port":"8443","xray_flow":"xtls-rprx-vision",
            "xray_transport":"raw","xray_security":"reality"})");
        // TLS differs from reality in two ways: "site" is not set, and the fingerprint is kept as
        // it stands. The ALPN list is joined with commas, so h2 and http/1.1 become "h2,http/1.1".
        QTest::newRow("tls") << json(R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"t.example.org",
            "fingerprint":"Mozilla/5.0","alpn":["h2","http/1.1"]}})")
                             << json(R"({"port":"8443","xray_flow":"xtls-rprx-vision","xray_transport":"raw",
            "xray_security":"tls","xray_sni":"t.example.org","xray_fingerprint":"Mozilla/5.0",
            "xray_alpn":"h2,http/1.1"})");
        // A network without a transport group, such as grpc here and ws above, is stored as raw.
        QTest::newRow("grpc") << json(R"({"network":"grpc"})")
                              << json(R"({"port":"8443","xray_flow":"xtls-rprx-vision","xray_transport":"raw"})");
    }
    void serverSettingsFromClientDocument()
    {
        QFETCH(QJsonObject, stream);
        QFETCH(QJsonObject, expected);
        // "transport_proto" alone does not stop the derivation; only the record has it, so it must
        // survive and is added to each row's expectation below.
        const XrayProtocolConfig config =
            XrayProtocolConfig::fromJson(rawRecord(clientDocument(stream), json(R"({"transport_proto":"tcp"})")));
        QVERIFY(config.serverSettingsFromClient);
        QJsonObject written = config.serverConfig.toJson();
        // The groups are written even at their defaults. They are removed here because tests of
        // their own cover them.
        written.remove("xhttp");
        written.remove("mkcp");
        expected.insert("transport_proto", "tcp");
        COMPARE_JSON(written, expected);
    }

    void xhttpSettingsFromClientDocument()
    {
        const QJsonObject stream = json(R"({"network":"xhttp","security":"none","xhttpSettings":{
            "mode":"stream-one","host":"h.example.org","path":"/p","uplinkHTTPMethod":"PATCH","noSSEHeader":false}})");
        XrayProtocolConfig config = XrayProtocolConfig::fromJson(rawRecord(clientDocument(stream)));
        // Derived settings start from cleared(), so a field the document lacks does not pick up a
        // default host or mode.
        XrayXhttpSettings expected = XrayXhttpSettings::cleared();
        expected.mode = QStringLiteral("Stream-one");
        expected.host = QStringLiteral("h.example.org");
        expected.path = QStringLiteral("/p");
        expected.uplinkMethod = QStringLiteral("PATCH");
        // The document says nothing about the gRPC header, yet the switch is expected on, unlike
        // in cleared(). The SSE switch is off because the document has an explicit false.
        expected.disableGrpc = true;
        expected.disableSse = false;
        QCOMPARE(config.serverConfig.transport, QStringLiteral("xhttp"));
        QCOMPARE(config.serverConfig.xhttp, expected);
        QCOMPARE(config.serverConfig.mkcp, XrayMkcpSettings());
    }

    void xhttpModeNamesFromClientDocument_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("stored");
        // The known lower-case names are stored with a capital first letter, as the server
        // settings spell them.
        QTest::newRow("auto") << "auto" << "Auto";
        QTest::newRow("packet-up") << "packet-up" << "Packet-up";
        QTest::newRow("stream-up") << "stream-up" << "Stream-up";
        // The match is case-sensitive: this spelling passes unchanged and does not become
        // "Stream-up". Unknown names pass in the same way.
        QTest::newRow("other case") << "Stream-Up" << "Stream-Up";
        QTest::newRow("unknown") << "fast" << "fast";
        // An empty mode stays empty and is not replaced by "Auto".
        QTest::newRow("empty") << "" << "";
    }
    void xhttpModeNamesFromClientDocument()
    {
        QFETCH(QString, mode);
        const QJsonObject stream{{"network", "xhttp"}, {"xhttpSettings", QJsonObject{{"mode", mode}}}};
        QTEST(XrayProtocolConfig::fromJson(rawRecord(clientDocument(stream))).serverConfig.xhttp.mode, "stored");
    }

    void mkcpSettingsFromClientDocument()
    {
        // Numbers become text, so 30 is stored as "30". The buffer size is text where a number is
        // expected and therefore ends up as "0", not "4".
        const QJsonObject stream = json(R"({"network":"kcp","kcpSettings":{"tti":30,"uplinkCapacity":12,
            "readBufferSize":"4"}})");
        const XrayProtocolConfig config = XrayProtocolConfig::fromJson(rawRecord(clientDocument(stream)));
        XrayMkcpSettings expected;
        expected.tti = QStringLiteral("30");
        expected.uplinkCapacity = QStringLiteral("12");
        expected.readBufferSize = QStringLiteral("0");
        QCOMPARE(config.serverConfig.transport, QStringLiteral("mkcp"));
        QCOMPARE(config.serverConfig.mkcp, expected);
    }

    void documentWithoutStreamSettingsChangesNothing()
    {
        // No "xray_transport" is stored, so derivation would be possible, but without stream
        // settings even the outbound's port 8443 is not taken: the port stays "1".
        const QJsonObject serverKeys = json(R"({"port":"1","xray_security":"tls"})");
        const XrayProtocolConfig config = XrayProtocolConfig::fromJson(rawRecord(clientDocument({}), serverKeys));
        QCOMPARE(config.serverConfig, XrayServerConfig::fromJson(serverKeys));
        QVERIFY(!config.serverSettingsFromClient);
        // fromClientJson() works on the configuration it is called on, so it needs a copy that is
        // not const. It returns false when there is nothing to derive.
        XrayProtocolConfig copy = config;
        QVERIFY(!copy.fromClientJson());
    }

    void storedServerKeysWinUnlessThirdParty()
    {
        // Derived, this document would give "mkcp", which tells the two sources apart from the
        // stored "xhttp".
        const QJsonObject document = clientDocument(json(R"({"network":"kcp","security":"tls"})"));
        const XrayProtocolConfig own =
            XrayProtocolConfig::fromJson(rawRecord(document, json(R"({"xray_transport":"xhttp"})")));
        QCOMPARE(own.serverConfig.transport, QStringLiteral("xhttp"));
        QVERIFY(!own.serverSettingsFromClient);

        // The third-party mark reverses the precedence for the transport. The subnet address,
        // which the document does not have, and the mark itself must still survive from the
        // record.
        const XrayProtocolConfig imported = XrayProtocolConfig::fromJson(
            rawRecord(document, json(R"({"xray_transport":"xhttp","isThirdPartyConfig":true,"subnet_address":"s"})")));
        QCOMPARE(imported.serverConfig.transport, QStringLiteral("mkcp"));
        QCOMPARE(imported.serverConfig.subnetAddress, QStringLiteral("s"));
        QVERIFY(imported.serverConfig.isThirdPartyConfig);
    }

    void serverSettingsEquality_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("equal");
        // Each row changes a single key of an otherwise full record, so a field forgotten in the
        // comparison fails under its own name.
        for (const char *key : {"port", "transport_proto", "subnet_address", "site", "xray_security", "xray_flow",
                                "xray_fingerprint", "xray_sni", "xray_alpn", "xray_transport"})
            QTest::newRow(key) << QString::fromLatin1(key) << QJsonValue("changed") << false;
        QTest::newRow("xhttp group") << "xhttp" << QJsonValue(QJsonObject{{"xhttp_mode", "Auto"}}) << false;
        QTest::newRow("mkcp group") << "mkcp" << QJsonValue(QJsonObject{{"mkcp_tti", "1"}}) << false;
        // The third-party mark and the client part are not server settings, so a difference in
        // them must not make two servers unequal.
        QTest::newRow("third party") << "isThirdPartyConfig" << QJsonValue(false) << true;
        QTest::newRow("client part") << "last_config" << QJsonValue("{}") << true;
    }
    void serverSettingsEquality()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject full = fullXrayServer();
        // The mark is set in both records at first; the "third party" row then turns it off in one
        // of them only.
        full.insert("isThirdPartyConfig", true);
        QJsonObject changed = full;
        changed.insert(key, value);
        const XrayServerConfig a = XrayProtocolConfig::fromJson(full).serverConfig;
        const XrayServerConfig b = XrayProtocolConfig::fromJson(changed).serverConfig;
        QTEST(a.hasEqualServerSettings(b), "equal");
        QVERIFY(a.hasEqualServerSettings(a));
    }

    void setAndClearClientConfig()
    {
        XrayProtocolConfig config;
        config.setClientConfig({QStringLiteral("{}"), QStringLiteral("1080"), QStringLiteral("id")});
        // QJsonObject writes its keys sorted, so the text can be compared whole. The native text
        // "{}" is no raw client document and is therefore wrapped.
        QCOMPARE(config.toJson().value("last_config").toString(),
                 QStringLiteral(R"({"clientId":"id","config":"{}","local_port":"1080"})"));
        config.clearClientConfig();
        QVERIFY(!config.toJson().contains("last_config"));
        // Clearing a configuration that has no client part is allowed and changes nothing.
        config.clearClientConfig();
        QVERIFY(!config.hasClientConfig());
    }
};

// This main creates no application object, so a test added here must not need an event loop. The
// .moc file has to be included because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestXrayProtocolConfig)
#include "tst_xrayprotocolconfig.moc"
