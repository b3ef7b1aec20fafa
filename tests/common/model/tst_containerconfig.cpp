// A container's JSON form: which protocol key it reads and writes, and what
// unknown or retired containers become.

#include <QTest>

#include "common/model/containerconfig.h"
#include "common/model/modelmetatypes.h"
#include "modeltestjson.h"
#include "protocolsamples.h"

using namespace corvel;
using namespace modeltest;

// Each private slot is one test, and a slot ending in _data fills the table for the slot it is
// named after. Most of them read an object with ContainerConfig::fromJson() and check the fields,
// the typed getters or what toJson() writes back.
class TestContainerConfig : public QObject
{
    Q_OBJECT

private slots:
    void readsAndWritesUnderTheProtocolKey_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<DockerContainer>("container");
        // The index the protocol's type must have in protocolConfig. Containers sharing a type
        // share a number, as cwg and cwg2 do with 0, so reordering the types means renumbering
        // this table.
        QTest::addColumn<int>("alternative");

        const auto element = [](const char *id, const char *key, const QJsonObject &protocol) {
            return QJsonObject{{"container", id}, {key, protocol}};
        };
        QTest::newRow("xray") << element("corvel-xray", "xray", fullXray()) << DockerContainer::Xray << 3;
        QTest::newRow("ssxray") << element("corvel-ssxray", "ssxray", fullXray()) << DockerContainer::SSXray << 3;
        QTest::newRow("cwg") << element("corvel-cwg", "cwg", fullCwg()) << DockerContainer::Cwg << 0;
        QTest::newRow("cwg2") << element("corvel-cwg2", "cwg", fullCwg()) << DockerContainer::Cwg2 << 0;
        QTest::newRow("wireguard") << element("corvel-wireguard", "wireguard", fullWireGuard())
                                   << DockerContainer::WireGuard << 1;
        QTest::newRow("openvpn") << element("corvel-openvpn", "openvpn", fullOpenVpn()) << DockerContainer::OpenVpn
                                 << 2;
        // The protocol key cannot be derived from the id here: "corvel-ipsec" stores its object
        // under "ikev2".
        QTest::newRow("ipsec") << element("corvel-ipsec", "ikev2", fullIkev2()) << DockerContainer::Ipsec << 9;
        QTest::newRow("sftp") << element("corvel-sftp", "sftp", fullSftp()) << DockerContainer::Sftp << 4;
        // Has the same content as the sftp row but expects 5 instead of 4, so the type must come
        // from the container and not from the keys found.
        QTest::newRow("socks5") << element("corvel-socks5proxy", "socks5proxy", fullSftp())
                                << DockerContainer::Socks5Proxy << 5;
        QTest::newRow("mtproxy") << element("corvel-mtproxy", "mtproxy", fullMtProxy()) << DockerContainer::MtProxy
                                 << 6;
        QTest::newRow("telemt") << element("corvel-telemt", "telemt", fullTelemt()) << DockerContainer::Telemt << 7;
        QTest::newRow("tproxy") << element("corvel-tproxy", "tproxy", fullTProxy()) << DockerContainer::TProxy << 8;
        QTest::newRow("tor") << element("corvel-torwebsite", "torwebsite", fullTor()) << DockerContainer::TorWebSite
                             << 10;
        QTest::newRow("dns") << element("corvel-dns", "dns", {}) << DockerContainer::Dns << 11;
    }
    void readsAndWritesUnderTheProtocolKey()
    {
        QFETCH(QJsonObject, object);
        QFETCH(DockerContainer, container);
        QFETCH(int, alternative);
        const ContainerConfig config = ContainerConfig::fromJson(object);
        QCOMPARE(config.container, container);
        QCOMPARE(int(config.protocolConfig.index()), alternative);
        // Equality works in both directions: a key lost in reading and a default added in writing
        // both fail.
        COMPARE_JSON(config.toJson(), object);

        // Unknown members must vanish on writing. "openvpn_extra" begins like a real protocol key,
        // so matching by prefix would be caught.
        QJsonObject withUnknown = object;
        withUnknown.insert("note", "dropped");
        withUnknown.insert("openvpn_extra", QJsonObject{{"port", "1"}});
        COMPARE_JSON(ContainerConfig::fromJson(withUnknown).toJson(), object);
    }

    void dnsContainerWritesAnEmptyObject()
    {
        COMPARE_JSON(ContainerConfig::fromJson(json(R"({"container":"corvel-dns"})")).toJson(),
                     json(R"({"container":"corvel-dns","dns":{}})"));
    }

    void missingProtocolObjectReadsDefaults()
    {
        const ContainerConfig config = ContainerConfig::fromJson(json(R"({"container":"corvel-openvpn"})"));
        // The getter's result is dereferenced on the next line, so it is checked first; QVERIFY
        // leaves the test when it fails.
        QVERIFY(config.getOpenVpnProtocolConfig());
        QCOMPARE(*config.getOpenVpnProtocolConfig(), OpenVpnProtocolConfig());
        QVERIFY(!config.protocolConfig.hasClientConfig());
    }

    void containersWithoutProtocolReadEmptyCwg_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<DockerContainer>("container");
        // Several rows carry a filled CorvelWG object as bait. The container has no protocol to
        // read, so the result must still equal a default CwgProtocolConfig.
        QTest::newRow("cloak") << QJsonObject{{"container", "corvel-openvpn-cloak"}, {"cwg", fullCwg()}}
                               << DockerContainer::Cloak;
        QTest::newRow("shadowsocks") << QJsonObject{{"container", "corvel-shadowsocks"}, {"", fullCwg()}}
                                     << DockerContainer::ShadowSocks;
        QTest::newRow("unknown id") << QJsonObject{{"container", "corvel-future"}, {"cwg", fullCwg()}}
                                    << DockerContainer::None;
        QTest::newRow("id of wrong type") << QJsonObject{{"container", 8}} << DockerContainer::None;
        QTest::newRow("no id") << fullCwg() << DockerContainer::None;
    }
    void containersWithoutProtocolReadEmptyCwg()
    {
        QFETCH(QJsonObject, object);
        QFETCH(DockerContainer, container);
        const ContainerConfig config = ContainerConfig::fromJson(object);
        QCOMPARE(config.container, container);
        QCOMPARE(config.protocol(), Proto::Unknown);
        QCOMPARE(config.protocolConfig, ProtocolConfig(CwgProtocolConfig{}));
        // toObject() gives an empty object for a missing key as well, so this passes whether
        // toJson() writes an empty object there or nothing, and fails only on a filled one.
        QCOMPARE(config.toJson().value(QString()).toObject(), QJsonObject());
    }

    void typedViewsEditInPlace()
    {
        ContainerConfig config = ContainerConfig::fromJson(QJsonObject{{"container", "corvel-xray"},
                                                                       {"xray", fullXray()}});
        // Getters for types other than the stored one return null. The Xray getter points into the
        // config rather than at a copy: the port changes from 8443 to 9443 both in protocolConfig
        // and in the written JSON.
        QVERIFY(!config.getCwgProtocolConfig());
        QVERIFY(!config.getTorProtocolConfig());
        config.getXrayProtocolConfig()->serverConfig.port = QStringLiteral("9443");
        QCOMPARE(config.protocolConfig.port(), QStringLiteral("9443"));
        QCOMPARE(config.toJson().value("xray").toObject().value("port").toString(), QStringLiteral("9443"));
    }

    void valueTypesTravelByName_data()
    {
        QTest::addColumn<QByteArray>("name");
        // The lookup is by exact text, so names carry their full namespaces, and the map has no
        // space after its comma, as in Qt's normalised type names.
        for (const char *name : {"corvel::ContainerConfig", "corvel::ProtocolConfig", "corvel::CwgProtocolConfig",
                                 "corvel::WireGuardProtocolConfig", "corvel::OpenVpnProtocolConfig",
                                 "corvel::Ikev2ProtocolConfig", "corvel::XrayProtocolConfig",
                                 "corvel::XrayServerConfig", "corvel::MtProxyProtocolConfig",
                                 "corvel::TelemtProtocolConfig", "corvel::TProxyProtocolConfig",
                                 "corvel::SftpProtocolConfig", "corvel::Socks5ProxyProtocolConfig",
                                 "corvel::TorProtocolConfig", "corvel::ServerCredentials", "corvel::ServerDescription",
                                 "corvel::ServerConfigType", "QMap<corvel::ContainerEnumNS::DockerContainer,corvel::ContainerConfig>"})
            QTest::newRow(name) << QByteArray(name);
    }
    void valueTypesTravelByName()
    {
        QFETCH(QByteArray, name);
        // Registration has to come first, because fromName() finds only built-in types and those
        // already registered.
        registerModelMetaTypes();
        QVERIFY(QMetaType::fromName(name).isValid());
    }

    void defaultIsNoContainerWithEmptyCwg()
    {
        // Without any JSON the config holds the CorvelWG type, index 0 in the first table, with no
        // client part and no third-party mark.
        const ContainerConfig config;
        QCOMPARE(config.container, DockerContainer::None);
        QVERIFY(config.getCwgProtocolConfig());
        QVERIFY(!config.protocolConfig.hasClientConfig());
        QVERIFY(!config.protocolConfig.isThirdPartyConfig());
    }
};

// Runs the slots without creating an application object, so a test added here cannot rely on an
// event loop. The .moc include is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestContainerConfig)
#include "tst_containerconfig.moc"
