// CorvelWG, WireGuard, OpenVPN and IKEv2 configurations: generation
// inference, settings equality, checks of the settings page and the
// reading rules particular to each.

#include <QTest>

#include "common/model/cwgprotocolconfig.h"
#include "common/model/ikev2protocolconfig.h"
#include "common/model/openvpnprotocolconfig.h"
#include "common/model/wireguardprotocolconfig.h"
#include "modeltestjson.h"
#include "protocolsamples.h"

using namespace corvel;
using namespace modeltest;

class TestVpnProtocolConfigs : public QObject
{
    Q_OBJECT

private slots:
    void interfaceKeysInPublishedOrder()
    {
        // List comparison depends on order, so moving a key fails this test just as adding or
        // dropping one does.
        const QStringList expected = {"Jc", "Jmin", "Jmax", "S1", "S2", "S3", "S4", "H1", "H2",
                                      "H3", "H4", "I1", "I2", "I3", "I4", "I5", "HeaderProtectionKey",
                                      "ContentPaddingAddition", "RekeyAfterTime", "RekeyTimeout",
                                      "RejectAfterTime", "KeepaliveTimeout", "MaxHandshakeAttempts",
                                      "RandomTrailers", "DisableCookies"};
        QCOMPARE(cwgExtraInterfaceKeys(), expected);
    }

    // The rows pin the order of precedence: a setting of 3.1 outranks one of 2, which outranks one
    // of 1.5. "I2 and S4" therefore gives 2, and a protection key beside S4 gives 3.1. Blank text
    // counts as not set.
    void inferredServerVersion_data()
    {
        QTest::addColumn<QJsonObject>("server");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing set") << QJsonObject() << "" << "";
        // The generation is worked out from the settings themselves; a stored protocol_version has
        // no say in it.
        QTest::newRow("stored version alone") << json(R"({"protocol_version":"2"})") << "" << "";
        QTest::newRow("I2") << json(R"({"I2":"<b 0x1>"})") << "1.5" << " (version 1.5)";
        QTest::newRow("blank I1") << json(R"({"I1":"  "})") << "" << "";
        QTest::newRow("I2 and S4") << json(R"({"I2":"x","S4":"16"})") << "2" << " (version 2)";
        QTest::newRow("S3") << json(R"({"S3":"8"})") << "2" << " (version 2)";
        // It is the range form that points to version 2. Four plain header numbers, as in the next
        // row, point to no generation.
        QTest::newRow("header range") << json(R"({"H3":"100-200"})") << "2" << " (version 2)";
        QTest::newRow("plain headers") << json(R"({"H1":"1","H2":"2","H3":"3","H4":"4"})") << "" << "";
        QTest::newRow("blank protection key") << json(R"({"HeaderProtectionKey":"   "})") << "" << "";
        QTest::newRow("protection key") << json(R"({"HeaderProtectionKey":"k","S4":"1"})") << "3.1"
                                        << " (version 3.1)";
        QTest::newRow("rekey timeout") << json(R"({"RekeyTimeout":"5"})") << "3.1" << " (version 3.1)";
        // The two switches count only when they are on, so "off" in any case or padding gives no
        // generation, while other text such as "yes" gives 3.1.
        QTest::newRow("trailers off") << json(R"({"RandomTrailers":"off"})") << "" << "";
        QTest::newRow("trailers OFF") << json(R"({"RandomTrailers":" OFF "})") << "" << "";
        QTest::newRow("trailers on") << json(R"({"RandomTrailers":"on"})") << "3.1" << " (version 3.1)";
        QTest::newRow("cookies yes") << json(R"({"DisableCookies":"yes"})") << "3.1" << " (version 3.1)";
        QTest::newRow("cookies blank") << json(R"({"DisableCookies":" "})") << "" << "";
    }
    void inferredServerVersion()
    {
        QFETCH(QJsonObject, server);
        QFETCH(QString, version);
        const CwgProtocolConfig config = CwgProtocolConfig::fromJson(server);
        QCOMPARE(config.inferredServerVersion(), version);
        // These objects have no client part, so server settings must not leak into the client's
        // answer.
        QCOMPARE(config.inferredClientVersion(), QString());
        QTEST(cwgLabelForVersion(config.inferredServerVersion()), "label");
        QCOMPARE(config.hasVersion31Settings(), version == QLatin1String("3.1"));
    }

    // The two parts get different generations on purpose: S4 on the server gives 2 and I1 on the
    // client gives 1.5. Had either method read the wrong part or merged both, the answers would
    // not come out this way round.
    void inferredClientVersionReadsTheClientPart()
    {
        const CwgProtocolConfig config =
            CwgProtocolConfig::fromJson(withClientPart(json(R"({"S4":"1"})"), json(R"({"I1":"x"})")));
        QCOMPARE(config.inferredServerVersion(), QStringLiteral("2"));
        QCOMPARE(config.inferredClientVersion(), QStringLiteral("1.5"));
    }

    // An unknown generation text must survive reading and writing unchanged, neither corrected nor
    // dropped, even though inference ignores it.
    void storedGenerationIsKeptAsRead()
    {
        const QJsonObject object = json(R"({"protocol_version":"weird"})");
        COMPARE_JSON(CwgProtocolConfig::fromJson(object).toJson(), object);
    }

    void labelForVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::newRow("3.1") << "3.1" << " (version 3.1)";
        QTest::newRow("2") << "2" << " (version 2)";
        QTest::newRow("1.5") << "1.5" << " (version 1.5)";
        // The match is on the exact text, so "2.0" is not taken for "2" and gets an empty label,
        // as does any version the function does not know.
        QTest::newRow("2.0") << "2.0" << "";
        QTest::newRow("empty") << "" << "";
    }
    void labelForVersion()
    {
        QFETCH(QString, version);
        QTEST(cwgLabelForVersion(version), "label");
    }

    // A switch is off when its text, trimmed and compared without regard to case, is blank or
    // "off". Other text, such as "1", turns it on.
    void switchOn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << "on" << true;
        QTest::newRow("anything") << "1" << true;
        QTest::newRow("off") << "off" << false;
        QTest::newRow("Off padded") << "  Off\t" << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("empty") << "" << false;
    }
    void switchOn()
    {
        QFETCH(QString, text);
        QTEST(isCwgSwitchOn(text), "on");
    }

    // One matching pair is enough for equality, but blank headers never match each other.
    void headersEqual_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<bool>("equal");
        QTest::newRow("two equal, two blank") << QStringList{"5", "", "5", " "} << true;
        // Trimming decides only whether a header is blank. The comparison uses the text as it
        // stands, so "5" and " 5" differ.
        QTest::newRow("leading space differs") << QStringList{"5", " 5", "6", "7"} << false;
        QTest::newRow("all blank") << QStringList{"", " ", "", "\t"} << false;
        QTest::newRow("all different") << QStringList{"1", "2", "3", "4"} << false;
        QTest::newRow("last two equal") << QStringList{"1", "2", "4", "4"} << true;
    }
    void headersEqual()
    {
        QFETCH(QStringList, headers);
        QTEST(CwgProtocolConfig::isHeadersEqual(headers[0], headers[1], headers[2], headers[3]), "equal");
    }

    // Sizes clash by fixed offsets, not by being the same number. The offsets in the rows agree
    // with one another: two sizes clash when two of s1 + 116, s2 + 60, s3 + 32 and s4 are the
    // same. For 10, 66, 0, 0 the first two both give 126. Four zeros give 116, 60, 32 and 0, so
    // they do not clash.
    void packetSizeEqual_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<bool>("equal");
        QTest::newRow("s2 = s1 + 56") << QList<int>{10, 66, 0, 0} << true;
        QTest::newRow("zeros") << QList<int>{0, 0, 0, 0} << false;
        QTest::newRow("s3 = s1 + 84") << QList<int>{1, 0, 85, 0} << true;
        QTest::newRow("s4 = s1 + 116") << QList<int>{1, 0, 0, 117} << true;
        QTest::newRow("s3 = s2 + 28") << QList<int>{0, 2, 30, 0} << true;
        QTest::newRow("s4 = s2 + 60") << QList<int>{0, 2, 0, 62} << true;
        QTest::newRow("s4 = s3 + 32") << QList<int>{0, 0, 3, 35} << true;
        // A near miss: s1 + 56 is 71, not 68, and the other offsets do not match either.
        QTest::newRow("distinct") << QList<int>{15, 68, 20, 30} << false;
    }
    void packetSizeEqual()
    {
        QFETCH(QList<int>, sizes);
        QTEST(CwgProtocolConfig::isPacketSizeEqual(sizes[0], sizes[1], sizes[2], sizes[3]), "equal");
    }

    // Each row changes one key of a complete server object; the client part
    // never counts.
    void serverSettingsEquality_data()
    {
        // A row expecting true proves something only while its value differs from the one in the
        // complete sample object; keep that in mind when changing the samples.
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("equal");
        QTest::newRow("cwg port") << "cwg" << "port" << QJsonValue("1") << false;
        QTest::newRow("cwg subnet") << "cwg" << "subnet_address" << QJsonValue("10.9.0.0") << false;
        QTest::newRow("cwg Jc") << "cwg" << "Jc" << QJsonValue("9") << false;
        QTest::newRow("cwg DisableCookies") << "cwg" << "DisableCookies" << QJsonValue("on") << false;
        // Clearing a key counts as a change too, which relies on the sample having a non-empty I5.
        QTest::newRow("cwg I5") << "cwg" << "I5" << QJsonValue("") << false;
        QTest::newRow("cwg transport") << "cwg" << "transport_proto" << QJsonValue("tcp") << true;
        QTest::newRow("cwg cidr") << "cwg" << "subnet_cidr" << QJsonValue("16") << true;
        // The stored generation is left out of the comparison, in line with inference, which also
        // ignores it.
        QTest::newRow("cwg stored version") << "cwg" << "protocol_version" << QJsonValue("3.1") << true;
        QTest::newRow("cwg third party") << "cwg" << "isThirdPartyConfig" << QJsonValue(false) << true;
        QTest::newRow("cwg client part") << "cwg" << "last_config" << QJsonValue("{}") << true;
        QTest::newRow("wg port") << "wireguard" << "port" << QJsonValue("1") << false;
        QTest::newRow("wg subnet") << "wireguard" << "subnet_address" << QJsonValue("1.1.1.0") << false;
        QTest::newRow("wg mask") << "wireguard" << "subnet_mask" << QJsonValue("255.0.0.0") << true;
        QTest::newRow("wg transport") << "wireguard" << "transport_proto" << QJsonValue("tcp") << true;
        QTest::newRow("ovpn port") << "openvpn" << "port" << QJsonValue("1") << false;
        QTest::newRow("ovpn transport") << "openvpn" << "transport_proto" << QJsonValue("udp") << false;
        QTest::newRow("ovpn subnet") << "openvpn" << "subnet_address" << QJsonValue("10.1.0.0") << false;
        QTest::newRow("ovpn cipher") << "openvpn" << "cipher" << QJsonValue("AES-128-GCM") << false;
        QTest::newRow("ovpn hash") << "openvpn" << "hash" << QJsonValue("SHA256") << false;
        QTest::newRow("ovpn ncp") << "openvpn" << "ncp_disable" << QJsonValue(false) << false;
        // A missing tls_auth reads as true, so this row differs only because the sample has it
        // turned off.
        QTest::newRow("ovpn tls auth") << "openvpn" << "tls_auth" << QJsonValue(true) << false;
        QTest::newRow("ovpn server extra") << "openvpn" << "additional_server_config" << QJsonValue("x") << false;
        QTest::newRow("ovpn client extra") << "openvpn" << "additional_client_config" << QJsonValue("x") << true;
        QTest::newRow("ovpn mask") << "openvpn" << "subnet_mask" << QJsonValue("255.0.0.0") << true;
        QTest::newRow("ovpn cidr") << "openvpn" << "subnet_cidr" << QJsonValue("8") << true;
        QTest::newRow("ovpn third party") << "openvpn" << "isThirdPartyConfig" << QJsonValue(false) << true;
        QTest::newRow("ovpn client part") << "openvpn" << "last_config" << QJsonValue("") << true;
    }
    void serverSettingsEquality()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, equal);
        // Takes the address of a type's fromJson, so one body serves the three protocols. Equality
        // is checked in both directions and of an object with itself. A failing QCOMPARE returns
        // from the lambda only, not from the test, so code added after a call to it would still
        // run.
        const auto check = [&](auto read, const QJsonObject &full) {
            QJsonObject changed = full;
            changed.insert(key, value);
            QCOMPARE(read(full).hasEqualServerSettings(read(changed)), equal);
            QCOMPARE(read(changed).hasEqualServerSettings(read(full)), equal);
            QVERIFY(read(full).hasEqualServerSettings(read(full)));
        };
        // Protocol text other than "cwg" and "wireguard" ends up at OpenVPN, so rows for another
        // protocol need a branch of their own here.
        if (protocol == QLatin1String("cwg"))
            check(&CwgProtocolConfig::fromJson, fullCwg());
        else if (protocol == QLatin1String("wireguard"))
            check(&WireGuardProtocolConfig::fromJson, fullWireGuard());
        else
            check(&OpenVpnProtocolConfig::fromJson, fullOpenVpn());
    }

    // The client part is stored as text that holds a JSON object. Broken text, text holding
    // something other than an object, and values that are not text must all read as no client
    // part.
    void unusableClientTextLeavesNoClientPart_data()
    {
        QTest::addColumn<QJsonValue>("lastConfig");
        QTest::newRow("not JSON") << QJsonValue("{broken");
        QTest::newRow("array") << QJsonValue("[1,2]");
        QTest::newRow("empty") << QJsonValue("");
        // A real object is refused even though its content would be usable, because last_config
        // has to be text.
        QTest::newRow("object, not text") << QJsonValue(QJsonObject{{"config", "x"}});
        QTest::newRow("number") << QJsonValue(3);
        // The brackets balance, but Qt's JSON parser refuses nesting this deep, so the reader
        // meets a parse error here.
        QTest::newRow("nested too deep") << QJsonValue(QString(5000, '[') + QString(5000, ']'));
    }
    void unusableClientTextLeavesNoClientPart()
    {
        QFETCH(QJsonValue, lastConfig);
        QJsonObject object = json(R"({"port":"1194"})");
        object.insert(QStringLiteral("last_config"), lastConfig);
        const OpenVpnProtocolConfig openVpn = OpenVpnProtocolConfig::fromJson(object);
        QVERIFY(!openVpn.hasClientConfig());
        // The unusable value is not carried along: writing gives back the port without
        // last_config.
        COMPARE_JSON(openVpn.toJson(), json(R"({"port":"1194"})"));
        QVERIFY(!CwgProtocolConfig::fromJson(object).hasClientConfig());
        QVERIFY(!WireGuardProtocolConfig::fromJson(object).hasClientConfig());
        QVERIFY(!Ikev2ProtocolConfig::fromJson(object).hasClientConfig());
    }

    // A flag is left out when it has its default value. tls_auth defaults to true, so only false
    // is written, and ncp_disable is dropped when false. The client's block_outside_dns is the
    // exception and is written even when false.
    void openVpnFlagsWriteRules()
    {
        COMPARE_JSON(OpenVpnProtocolConfig::fromJson({}).toJson(), QJsonObject());
        QVERIFY(OpenVpnProtocolConfig::fromJson({}).serverConfig.tlsAuth);
        const QJsonObject tlsAuthOff = json(R"({"tls_auth":false})");
        COMPARE_JSON(OpenVpnProtocolConfig::fromJson(tlsAuthOff).toJson(), tlsAuthOff);
        COMPARE_JSON(OpenVpnProtocolConfig::fromJson(json(R"({"ncp_disable":false,"tls_auth":true})")).toJson(),
                     QJsonObject());
        COMPARE_JSON(OpenVpnClientConfig{}.toJson(), json(R"({"block_outside_dns":false})"));
    }

    // Reading and writing follow different rules: -5 is kept in the field as read, yet only a port
    // above zero is written. Text and fractions read as 0, so "51820" in quotes is lost rather
    // than converted.
    void clientPort_data()
    {
        QTest::addColumn<QJsonValue>("port");
        QTest::addColumn<int>("read");
        QTest::addColumn<bool>("written");
        QTest::newRow("positive") << QJsonValue(51820) << 51820 << true;
        QTest::newRow("zero") << QJsonValue(0) << 0 << false;
        QTest::newRow("negative") << QJsonValue(-5) << -5 << false;
        QTest::newRow("text") << QJsonValue("51820") << 0 << false;
        QTest::newRow("fraction") << QJsonValue(1.5) << 0 << false;
    }
    void clientPort()
    {
        QFETCH(QJsonValue, port);
        QFETCH(int, read);
        const WireGuardClientConfig client = WireGuardClientConfig::fromJson(QJsonObject{{"port", port}});
        QCOMPARE(client.port, read);
        QTEST(client.toJson().contains(QStringLiteral("port")), "written");
        // The CorvelWG client must read the port by the same rules; only reading is compared here.
        QCOMPARE(CwgClientConfig::fromJson(QJsonObject{{"port", port}}).port, read);
    }

    // The settings are text in JSON, so the number 4 for Jc is not converted to "4". It reads as
    // empty, and since empty settings are not written, the key is gone after a round trip.
    void obfuscationValueOfWrongTypeReadsEmpty()
    {
        const CwgProtocolConfig config = CwgProtocolConfig::fromJson(json(R"({"Jc":4,"H1":"7"})"));
        QCOMPARE(config.serverConfig.jc, QString());
        QCOMPARE(config.serverConfig.h1, QStringLiteral("7"));
        COMPARE_JSON(config.toJson(), json(R"({"H1":"7"})"));
    }

    // Of the four keys only Jc stays: H1 is empty, S1 is a number instead of text, and Unknown is
    // not an interface key.
    void wireGuardKeepsOnlyNonEmptyInterfaceKeys()
    {
        const WireGuardClientConfig client =
            WireGuardClientConfig::fromJson(json(R"({"Jc":"4","H1":"","S1":7,"Unknown":"x"})"));
        // The extra parentheses keep the commas inside the braces from being split into separate
        // macro arguments.
        QCOMPARE(client.cwgExtraSettings, (QMap<QString, QString>{{"Jc", "4"}}));
        COMPARE_JSON(client.toJson(), json(R"({"Jc":"4"})"));
    }

    // An element that is not text becomes an empty string instead of being skipped, so the list
    // keeps its length and positions. An empty list is not written at all.
    void allowedIpsKeepNonStringElementsAsEmptyText()
    {
        const WireGuardClientConfig client = WireGuardClientConfig::fromJson(json(R"({"allowed_ips":["10.0.0.0/8",5]})"));
        QCOMPARE(client.allowedIps, (QStringList{"10.0.0.0/8", ""}));
        QVERIFY(WireGuardClientConfig::fromJson(json(R"({"allowed_ips":[]})")).toJson().isEmpty());
    }

    void setClientConfigReplacesTheClientPart()
    {
        OpenVpnProtocolConfig openVpn;
        openVpn.setClientConfig({QStringLiteral("profile"), QStringLiteral("id"), true});
        QVERIFY(openVpn.hasClientConfig());
        QCOMPARE(OpenVpnProtocolConfig::fromJson(openVpn.toJson()), openVpn);

        // Starting from the complete sample shows that the old client part is replaced, not merged
        // with the new one.
        Ikev2ProtocolConfig ikev2 = Ikev2ProtocolConfig::fromJson(fullIkev2());
        ikev2.setClientConfig(Ikev2ClientConfig{});
        // A default client part writes as an empty object, but it still counts as present, so
        // last_config stays. The host name and the third-party flag are untouched.
        COMPARE_JSON(ikev2.toJson(), withClientPart(json(R"({"hostName":"vpn.example.org","isThirdPartyConfig":true})"),
                                                    QJsonObject()));
    }
};

// Runs the tests without creating an application object, so a test added here must not depend on
// one or on its event loop. The moc include below is needed because the Q_OBJECT class is declared
// in a source file.
QTEST_APPLESS_MAIN(TestVpnProtocolConfigs)
#include "tst_vpnprotocolconfigs.moc"
