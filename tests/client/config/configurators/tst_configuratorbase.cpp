#include "client/config/configurators/configuratorfactory.h"
#include "client/config/configurators/ikev2configurator.h"
#include "client/config/configurators/openvpnconfigurator.h"
#include "client/config/configurators/xrayconfigurator.h"

#include <QTest>

using namespace corvel;

class TestConfiguratorBase : public QObject
{
    Q_OBJECT

private slots:
    void factory_data()
    {
        QTest::addColumn<Proto>("proto");
        QTest::addColumn<QString>("className"); // empty: no configurator
        QTest::newRow("OpenVpn") << Proto::OpenVpn << u"corvel::OpenVpnConfigurator"_qs;
        QTest::newRow("Ikev2") << Proto::Ikev2 << u"corvel::Ikev2Configurator"_qs;
        QTest::newRow("Xray") << Proto::Xray << u"corvel::XrayConfigurator"_qs;
        QTest::newRow("SSXray") << Proto::SSXray << u"corvel::XrayConfigurator"_qs;
        for (const Proto proto : {Proto::Unknown, Proto::WireGuard, Proto::Cwg, Proto::TorWebSite, Proto::Dns, Proto::Sftp,
                                  Proto::Socks5Proxy, Proto::MtProxy, Proto::Telemt, Proto::TProxy})
            QTest::newRow(QMetaEnum::fromType<Proto>().valueToKey(int(proto))) << proto << QString();
    }

    void factory()
    {
        QFETCH(Proto, proto);
        QFETCH(QString, className);
        const std::unique_ptr<ConfiguratorBase> configurator = createConfigurator(proto, nullptr);
        QCOMPARE(configurator ? QString::fromLatin1(configurator->metaObject()->className()) : QString(), className);
    }

    void dnsPlaceholders_data()
    {
        QTest::addColumn<ProtocolConfig>("config");
        OpenVpnProtocolConfig openVpn;
        openVpn.setClientConfig(OpenVpnClientConfig{u"a $PRIMARY_DNS b $SECONDARY_DNS c $PRIMARY_DNS"_qs, u"id"_qs, false});
        XrayProtocolConfig xray;
        xray.setClientConfig(XrayClientConfig{u"a $PRIMARY_DNS b $SECONDARY_DNS c $PRIMARY_DNS"_qs, u"10808"_qs, u"id"_qs});
        QTest::newRow("OpenVPN") << ProtocolConfig(openVpn);
        QTest::newRow("Xray") << ProtocolConfig(xray);
    }

    // Every occurrence is filled, whatever the configurator and the step.
    void dnsPlaceholders()
    {
        QFETCH(ProtocolConfig, config);
        const QString expected = u"a 9.9.9.9 b 149.112.112.112 c 9.9.9.9"_qs;
        ProtocolConfig direct = config;
        ConfiguratorBase::processConfigWithDnsSettings({u"9.9.9.9"_qs, u"149.112.112.112"_qs}, direct);
        QCOMPARE(direct.nativeConfig(), expected);

        XrayConfigurator xray(nullptr);
        QCOMPARE(xray.processConfigWithExportSettings({u"9.9.9.9"_qs, u"149.112.112.112"_qs}, config).nativeConfig(), expected);
        ConnectionSettings settings;
        settings.primaryDns = u"9.9.9.9"_qs;
        settings.secondaryDns = u"149.112.112.112"_qs;
        Ikev2Configurator ikev2(nullptr);
        QCOMPARE(ikev2.processConfigWithLocalSettings(settings, config).nativeConfig(), expected);
    }

    void dnsTextsThatAreNoAddressesChangeNothing_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::newRow("primary with a line break") << u"9.9.9.9\nscript-security 2\nup /tmp/x.sh"_qs << u"1.1.1.1"_qs;
        QTest::newRow("secondary with a line break") << u"9.9.9.9"_qs << u"1.1.1.1\nup /tmp/x.sh"_qs;
        QTest::newRow("trailing line break") << u"9.9.9.9\n"_qs << u"1.1.1.1"_qs;
        QTest::newRow("empty") << QString() << u"1.1.1.1"_qs;
        QTest::newRow("host name") << u"dns.example.org"_qs << u"1.1.1.1"_qs;
        QTest::newRow("quote") << u"9.9.9.9\""_qs << u"1.1.1.1"_qs;
    }

    // A DNS text becomes part of a directive line: anything but an address
    // is refused, in every step that fills the placeholders.
    void dnsTextsThatAreNoAddressesChangeNothing()
    {
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        const QString profile = u"client\ndhcp-option DNS $PRIMARY_DNS\ndhcp-option DNS $SECONDARY_DNS\n"_qs;
        OpenVpnProtocolConfig openVpn;
        openVpn.setClientConfig(OpenVpnClientConfig{profile, u"id"_qs, false});
        const ProtocolConfig config(openVpn);

        ProtocolConfig direct = config;
        QVERIFY(!ConfiguratorBase::isUsableDnsPair({primary, secondary}));
        QVERIFY(!ConfiguratorBase::processConfigWithDnsSettings({primary, secondary}, direct));
        QCOMPARE(direct, config);

        OpenVpnConfigurator openVpnConfigurator(nullptr);
        const QString exported = openVpnConfigurator.processConfigWithExportSettings({primary, secondary}, config)
                                     .nativeConfig();
        QVERIFY(!exported.contains(u"script-security"_qs));
        QVERIFY(exported.contains(u"$PRIMARY_DNS"_qs));
        ConnectionSettings settings;
        settings.primaryDns = primary;
        settings.secondaryDns = secondary;
        settings.isSitesSplitTunnelingEnabled = true;
        const QString local = openVpnConfigurator.processConfigWithLocalSettings(settings, config).nativeConfig();
        QCOMPARE(local, profile);
    }

    void placeholderThatIsAbsentNeedsNoAddress()
    {
        OpenVpnProtocolConfig openVpn;
        openVpn.setClientConfig(OpenVpnClientConfig{u"client\ndhcp-option DNS $PRIMARY_DNS\n"_qs, u"id"_qs, false});
        ProtocolConfig config(openVpn);
        QVERIFY(ConfiguratorBase::processConfigWithDnsSettings({u"9.9.9.9"_qs, QString()}, config));
        QCOMPARE(config.nativeConfig(), u"client\ndhcp-option DNS 9.9.9.9\n"_qs);
    }

    void dnsPlaceholdersWithoutClientPart()
    {
        ProtocolConfig config = OpenVpnProtocolConfig();
        ConfiguratorBase::processConfigWithDnsSettings({u"9.9.9.9"_qs, u"1.1.1.1"_qs}, config);
        QCOMPARE(config, ProtocolConfig(OpenVpnProtocolConfig()));
        QVERIFY(!config.hasClientConfig());
    }
};

QTEST_GUILESS_MAIN(TestConfiguratorBase)
#include "tst_configuratorbase.moc"
