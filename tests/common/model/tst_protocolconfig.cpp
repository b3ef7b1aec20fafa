// Every protocol configuration read and written through the variant: round
// trips, defaults, wrong JSON types, unknown keys, and each accessor across
// all alternatives.

#include <QJsonArray>
#include <QTest>

#include "common/model/protocolconfig.h"
#include "modeltestjson.h"
#include "protocolsamples.h"

using namespace corvel;
using namespace modeltest;

namespace {

// What an Xray configuration writes after reading an empty object: flags are JSON booleans,
// numbers are text such as "800". Changing a default in the configuration means changing it here,
// since emptyObjectReadsDefaults() compares the whole object.
QJsonObject xrayDefaults()
{
    return json(R"({"xhttp":{"xhttp_mode":"Auto","xhttp_host":"www.microsoft.com","xhttp_uplink_method":"POST",
        "xhttp_disable_grpc":true,"xhttp_disable_sse":true,"xhttp_session_placement":"Path",
        "xhttp_seq_placement":"Path","xhttp_uplink_data_placement":"Body","xhttp_uplink_chunk_size":"0",
        "xhttp_sc_max_each_post_bytes_min":"1","xhttp_sc_max_each_post_bytes_max":"100",
        "xhttp_sc_min_posts_interval_ms_min":"100","xhttp_sc_min_posts_interval_ms_max":"800",
        "xhttp_sc_stream_up_server_secs_min":"1","xhttp_sc_stream_up_server_secs_max":"100",
        "xPadding":{"xpadding_obfs_mode":true,"xpadding_placement":"Cookie","xpadding_method":"Repeat-x"},
        "xmux":{"xmux_enabled":true,"xmux_max_concurrency_min":"0","xmux_max_concurrency_max":"0",
                "xmux_max_connections_min":"0","xmux_max_connections_max":"0",
                "xmux_c_max_reuse_times_min":"0","xmux_c_max_reuse_times_max":"0",
                "xmux_h_max_request_times_min":"0","xmux_h_max_request_times_max":"0",
                "xmux_h_max_reusable_secs_min":"0","xmux_h_max_reusable_secs_max":"0"}},
        "mkcp":{"mkcp_congestion":true}})");
}

// Every value of the object replaced by the given one, recursively for the
// transport groups, so that no key has the JSON type its reader expects.
QJsonObject replaceValues(const QJsonObject &object, const QJsonValue &replacement)
{
    QJsonObject result;
    // A nested group is replaced whole: with 7, an xhttp object becomes "xhttp": 7, and its inner
    // keys are gone.
    for (auto it = object.begin(); it != object.end(); ++it)
        result.insert(it.key(), replacement);
    return result;
}

// Adds unknown keys in up to three places: the object itself, the client JSON held as text in
// last_config, and the xhttp group. Samples lacking the last two get only the outer keys. The
// parameter is a copy, so the caller can still compare against the original.
QJsonObject withUnknownKeys(QJsonObject object)
{
    object.insert(QStringLiteral("futureSetting"), QStringLiteral("x"));
    object.insert(QStringLiteral("futureFlag"), true);
    const QString lastConfig = object.value(QStringLiteral("last_config")).toString();
    if (!lastConfig.isEmpty()) {
        // last_config is a string, so the client object has to be parsed, extended and turned into
        // text again.
        QJsonObject client = QJsonDocument::fromJson(lastConfig.toUtf8()).object();
        client.insert(QStringLiteral("futureClientKey"), 5);
        object.insert(QStringLiteral("last_config"), compact(client));
    }
    if (object.contains(QStringLiteral("xhttp"))) {
        QJsonObject xhttp = object.value(QStringLiteral("xhttp")).toObject();
        xhttp.insert(QStringLiteral("xhttp_future"), QStringLiteral("y"));
        object.insert(QStringLiteral("xhttp"), xhttp);
    }
    return object;
}

} // namespace

class TestProtocolConfig : public QObject
{
    Q_OBJECT

private:
    // Fills the rows shared by the four tests whose _data slots call it: a full sample, the
    // default-built alternative and the JSON those defaults write. It sits outside the slots
    // section so that Qt Test doesn't run it as a test. A new protocol needs a row here, in
    // alternativeIndex_data() and in accessors_data().
    void addAlternatives()
    {
        QTest::addColumn<Proto>("proto");
        QTest::addColumn<QJsonObject>("full");
        QTest::addColumn<ProtocolConfig>("defaults");
        QTest::addColumn<QJsonObject>("defaultsJson");

        // Empty defaults JSON means that nothing is written for unset fields; the rows with flags
        // further down write those flags even when nothing was read.
        QTest::newRow("cwg") << Proto::Cwg << fullCwg() << ProtocolConfig(CwgProtocolConfig{}) << QJsonObject();
        QTest::newRow("wireguard") << Proto::WireGuard << fullWireGuard() << ProtocolConfig(WireGuardProtocolConfig{})
                                   << QJsonObject();
        QTest::newRow("openvpn") << Proto::OpenVpn << fullOpenVpn() << ProtocolConfig(OpenVpnProtocolConfig{})
                                 << QJsonObject();
        QTest::newRow("xray") << Proto::Xray << fullXray() << ProtocolConfig(XrayProtocolConfig{}) << xrayDefaults();
        // SSXray reads into the same alternative as Xray, so sample and defaults are the same.
        QTest::newRow("ssxray") << Proto::SSXray << fullXray() << ProtocolConfig(XrayProtocolConfig{})
                                << xrayDefaults();
        QTest::newRow("sftp") << Proto::Sftp << fullSftp() << ProtocolConfig(SftpProtocolConfig{}) << QJsonObject();
        // The SFTP sample serves here too, but the result has to be the Socks5 alternative;
        // emptyObjectReadsDefaults() tells the two apart by index.
        QTest::newRow("socks5") << Proto::Socks5Proxy << fullSftp() << ProtocolConfig(Socks5ProxyProtocolConfig{})
                                << QJsonObject();
        QTest::newRow("mtproxy") << Proto::MtProxy << fullMtProxy() << ProtocolConfig(MtProxyProtocolConfig{})
                                 << json(R"({"mtproxy_is_enabled":true,"mtproxy_nat_enabled":false})");
        QTest::newRow("telemt") << Proto::Telemt << fullTelemt() << ProtocolConfig(TelemtProtocolConfig{})
                                << json(R"({"telemt_is_enabled":true,"telemt_mask_enabled":true,
                                            "telemt_tls_emulation":false,"telemt_use_middle_proxy":true,
                                            "telemt_nat_enabled":false})");
        QTest::newRow("tproxy") << Proto::TProxy << fullTProxy() << ProtocolConfig(TProxyProtocolConfig{})
                                << json(R"({"tproxy_is_enabled":true})");
        QTest::newRow("ikev2") << Proto::Ikev2 << fullIkev2() << ProtocolConfig(Ikev2ProtocolConfig{})
                               << QJsonObject();
        QTest::newRow("tor") << Proto::TorWebSite << fullTor() << ProtocolConfig(TorProtocolConfig{})
                             << QJsonObject();
        // No keys to read or write, so both the sample and the defaults are empty.
        QTest::newRow("dns") << Proto::Dns << QJsonObject() << ProtocolConfig(DnsProtocolConfig{}) << QJsonObject();
    }

private slots:
    void fullObjectWritesBackUnchanged_data() { addAlternatives(); }
    void fullObjectWritesBackUnchanged()
    {
        QFETCH(Proto, proto);
        QFETCH(QJsonObject, full);
        const ProtocolConfig config = ProtocolConfig::fromJson(full, proto);
        COMPARE_JSON(config.toJson(), full);
        // Reading the written object again also has to give an equal configuration, so that a
        // further round of saving and loading changes nothing.
        QCOMPARE(ProtocolConfig::fromJson(config.toJson(), proto), config);
    }

    void unknownKeysAreDroppedOnWrite_data() { addAlternatives(); }
    void unknownKeysAreDroppedOnWrite()
    {
        QFETCH(Proto, proto);
        QFETCH(QJsonObject, full);
        // The expected value is the sample before the extra keys went in, which shows both that
        // they vanish and that the known keys beside them survive.
        COMPARE_JSON(ProtocolConfig::fromJson(withUnknownKeys(full), proto).toJson(), full);
    }

    void emptyObjectReadsDefaults_data() { addAlternatives(); }
    void emptyObjectReadsDefaults()
    {
        QFETCH(Proto, proto);
        QFETCH(ProtocolConfig, defaults);
        QFETCH(QJsonObject, defaultsJson);
        const ProtocolConfig config = ProtocolConfig::fromJson({}, proto);
        // Compared first so that a wrong alternative shows up as two index numbers instead of a
        // bare inequality.
        QCOMPARE(config.index(), defaults.index());
        QVERIFY(config == defaults);
        COMPARE_JSON(config.toJson(), defaultsJson);
    }

    void wrongJsonTypesReadDefaults_data() { addAlternatives(); }
    void wrongJsonTypesReadDefaults()
    {
        QFETCH(Proto, proto);
        QFETCH(QJsonObject, full);
        QFETCH(ProtocolConfig, defaults);
        // An array, a number and null are each tried on all top-level keys. The array holds
        // numbers, so a list of texts finds no usable element in it either. A failed read has to
        // leave the field's default, not an empty or zero value: a flag that defaults to true
        // stays true.
        for (const QJsonValue &wrong : {QJsonValue(QJsonArray{1, 2}), QJsonValue(7), QJsonValue(QJsonValue::Null)}) {
            const ProtocolConfig config = ProtocolConfig::fromJson(replaceValues(full, wrong), proto);
            QVERIFY2(config == defaults, qPrintable(pretty(config.toJson())));
        }
    }

    void unknownProtocolGivesEmptyCwg_data()
    {
        // Held as int so that rows can give values outside the protocol range, -1 and 14; the test
        // casts them to Proto.
        QTest::addColumn<int>("proto");
        QTest::newRow("unknown") << int(Proto::Unknown);
        QTest::newRow("below range") << -1;
        QTest::newRow("above range") << 14;
    }
    void unknownProtocolGivesEmptyCwg()
    {
        QFETCH(int, proto);
        // The input is a filled Cwg sample, yet the result has to be an empty Cwg configuration at
        // index 0; an empty input couldn't show that the keys are ignored.
        const ProtocolConfig config = ProtocolConfig::fromJson(fullCwg(), Proto(proto));
        QCOMPARE(config.index(), std::size_t(0));
        QVERIFY(config == ProtocolConfig(CwgProtocolConfig{}));
    }

    // Pins the order of the alternatives: thirteen protocols map to indexes 0 to 11, with Xray and
    // SSXray sharing 3. Inserting or moving an alternative shifts the numbers after it and fails
    // here.
    void alternativeIndex_data()
    {
        QTest::addColumn<Proto>("proto");
        QTest::addColumn<int>("index");
        QTest::newRow("cwg") << Proto::Cwg << 0;
        QTest::newRow("wireguard") << Proto::WireGuard << 1;
        QTest::newRow("openvpn") << Proto::OpenVpn << 2;
        QTest::newRow("xray") << Proto::Xray << 3;
        QTest::newRow("ssxray") << Proto::SSXray << 3;
        QTest::newRow("sftp") << Proto::Sftp << 4;
        QTest::newRow("socks5") << Proto::Socks5Proxy << 5;
        QTest::newRow("mtproxy") << Proto::MtProxy << 6;
        QTest::newRow("telemt") << Proto::Telemt << 7;
        QTest::newRow("tproxy") << Proto::TProxy << 8;
        QTest::newRow("ikev2") << Proto::Ikev2 << 9;
        QTest::newRow("tor") << Proto::TorWebSite << 10;
        QTest::newRow("dns") << Proto::Dns << 11;
    }
    void alternativeIndex()
    {
        QFETCH(Proto, proto);
        QFETCH(int, index);
        QCOMPARE(int(ProtocolConfig::fromJson({}, proto).index()), index);
    }

    // The accessors, one row per alternative (with and without a client part
    // where the alternative can carry one).
    void accessors_data()
    {
        QTest::addColumn<Proto>("proto");
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<bool>("hasClient");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("nativeConfig");
        // Not the same as having a client part: the xray rows have one and still expect false.
        QTest::addColumn<bool>("thirdParty");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("transport");

        const QString wgConfig = QStringLiteral("[Interface]\nAddress = 10.8.1.2/32\n");
        QTest::newRow("cwg") << Proto::Cwg << fullCwg() << true << "client-1" << wgConfig << true << "55424" << "udp";
        // Without any keys the port and transport stay empty; this alternative has no fallback for
        // them.
        QTest::newRow("cwg bare") << Proto::Cwg << QJsonObject() << false << "" << "" << false << "" << "";
        QTest::newRow("wireguard") << Proto::WireGuard << fullWireGuard() << true << "client-1" << wgConfig << true
                                   << "51820" << "udp";
        QTest::newRow("openvpn") << Proto::OpenVpn << fullOpenVpn() << true << "ovpn-1"
                                 << "client\nremote vpn.example.org 1194\n" << true << "1194" << "tcp";
        // Port and transport come from the server keys, so they are there without last_config.
        QTest::newRow("openvpn bare") << Proto::OpenVpn << json(R"({"port":"1194","transport_proto":"udp"})")
                                      << false << "" << "" << false << "1194" << "udp";
        QTest::newRow("xray") << Proto::Xray << fullXray() << true << "vless-id" << "{\"log\":{}}" << false << "8443"
                              << "tcp";
        QTest::newRow("ssxray") << Proto::SSXray << fullXray() << true << "vless-id" << "{\"log\":{}}" << false
                                << "8443" << "tcp";
        QTest::newRow("sftp") << Proto::Sftp << fullSftp() << false << "" << "" << false << "2222" << "";
        // A missing SFTP port stays empty, unlike the three proxies below that fall back to 443.
        QTest::newRow("sftp no port") << Proto::Sftp << QJsonObject() << false << "" << "" << false << "" << "";
        QTest::newRow("socks5") << Proto::Socks5Proxy << fullSftp() << false << "" << "" << false << "2222" << "";
        QTest::newRow("mtproxy") << Proto::MtProxy << fullMtProxy() << false << "" << "" << false << "8443" << "tcp";
        QTest::newRow("mtproxy no port") << Proto::MtProxy << QJsonObject() << false << "" << "" << false << "443"
                                         << "tcp";
        QTest::newRow("telemt no port") << Proto::Telemt << QJsonObject() << false << "" << "" << false << "443"
                                        << "tcp";
        QTest::newRow("tproxy no port") << Proto::TProxy << QJsonObject() << false << "" << "" << false << "443"
                                        << "tcp";
        QTest::newRow("tproxy") << Proto::TProxy << fullTProxy() << false << "" << "" << false << "8443" << "tcp";
        // A client part doesn't imply a port: this row expects neither port nor transport.
        QTest::newRow("ikev2") << Proto::Ikev2 << fullIkev2() << true << "ike-1" << "conn" << true << "" << "";
        QTest::newRow("tor") << Proto::TorWebSite << fullTor() << false << "" << "" << false << "" << "";
        QTest::newRow("dns") << Proto::Dns << QJsonObject() << false << "" << "" << false << "" << "";
    }

    void accessors()
    {
        QFETCH(Proto, proto);
        QFETCH(QJsonObject, object);
        const ProtocolConfig config = ProtocolConfig::fromJson(object, proto);
        // QTEST compares with the column named in its second argument, so each accessor is checked
        // against its own column.
        QTEST(config.hasClientConfig(), "hasClient");
        QTEST(config.clientId(), "clientId");
        QTEST(config.nativeConfig(), "nativeConfig");
        QTEST(config.isThirdPartyConfig(), "thirdParty");
        QTEST(config.port(), "port");
        QTEST(config.transportProto(), "transport");
    }

    // The accessor rows serve again here and in the next two tests; each takes only the columns it
    // needs.
    void clientConfigToJsonIsTheStoredClientPart_data() { accessors_data(); }
    void clientConfigToJsonIsTheStoredClientPart()
    {
        QFETCH(Proto, proto);
        QFETCH(QJsonObject, object);
        QFETCH(bool, hasClient);
        // With no last_config the text is empty and fails to parse, and object() then gives an
        // empty object.
        const QJsonObject stored =
            QJsonDocument::fromJson(object.value(QStringLiteral("last_config")).toString().toUtf8()).object();
        COMPARE_JSON(ProtocolConfig::fromJson(object, proto).clientConfigToJson(), hasClient ? stored : QJsonObject());
    }

    void setNativeConfigChangesOnlyPresentClientParts_data() { accessors_data(); }
    void setNativeConfigChangesOnlyPresentClientParts()
    {
        QFETCH(Proto, proto);
        QFETCH(QJsonObject, object);
        QFETCH(bool, hasClient);
        ProtocolConfig config = ProtocolConfig::fromJson(object, proto);
        // The snapshot is needed for rows without a client part: setting a native configuration
        // there must not create one or change anything that is written.
        const QJsonObject before = config.toJson();
        config.setNativeConfig(QStringLiteral("replaced"));
        QCOMPARE(config.hasClientConfig(), hasClient);
        if (hasClient)
            QCOMPARE(config.nativeConfig(), QStringLiteral("replaced"));
        else
            COMPARE_JSON(config.toJson(), before);
    }

    void clearClientConfigKeepsServerSettings_data() { accessors_data(); }
    void clearClientConfigKeepsServerSettings()
    {
        QFETCH(Proto, proto);
        QFETCH(QJsonObject, object);
        ProtocolConfig config = ProtocolConfig::fromJson(object, proto);
        // Taken from the written form, not from the input, because writing can add defaults: an
        // MtProxy read from {} writes its two flags. Removing last_config then leaves the server
        // settings that must remain.
        QJsonObject expected = config.toJson();
        expected.remove(QStringLiteral("last_config"));
        config.clearClientConfig();
        QVERIFY(!config.hasClientConfig());
        QCOMPARE(config.clientId(), QString());
        COMPARE_JSON(config.toJson(), expected);
    }
};

// No application object is created; the tests run no event loop.
QTEST_APPLESS_MAIN(TestProtocolConfig)
#include "tst_protocolconfig.moc"
