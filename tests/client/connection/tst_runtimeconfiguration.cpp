/*
 * Checks which keys a connection request carries and where their values come from.
 * ConnectionController builds the base request from a stored server record, and the two append
 * functions then add split tunnelling and kill switch keys from the settings to the same
 * QJsonObject. The tests drive these steps separately, except for the service container test,
 * which runs them in that order. Stored records and settings live in a SettingsFixture that is
 * made anew for each test and data row.
 */
#include <QJsonArray>
#include <QTest>

#include "client/connection/connectioncontroller.h"
#include "client/connection/runtimeconfiguration.h"
#include "tests/support/logcapture.h"
#include "support/serverrecords.h"
#include "support/settingsfixture.h"

using namespace corvel;

namespace {

// "name|package|path" per application.
QList<InstalledAppInfo> apps(const QStringList &entries)
{
    QList<InstalledAppInfo> list;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split('|');
        // value() gives an empty string for a missing part instead of reading out of range.
        // "Mail|com.mail|" yields an application with an empty path, which one row below depends
        // on.
        list << InstalledAppInfo{parts.value(0), parts.value(1), parts.value(2)};
    }
    return list;
}

} // namespace

class TestRuntimeConfiguration : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;

private slots:
    // Qt Test calls init() and cleanup() around each data row too, so settings stored by one row
    // do not reach the next through the fixture object.
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void splitTunnelKeys_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<bool>("sitesEnabled");
        // Held as a plain number and cast to RouteMode in the test. In these rows 1 routes only
        // the listed sites through the tunnel and 2 routes all but them.
        QTest::addColumn<int>("routeMode");
        QTest::addColumn<QVariantMap>("sites");
        QTest::addColumn<bool>("appsEnabled");
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QJsonObject>("expected"); // the keys that must hold these values

        const QJsonObject xray{{"protocol", "xray"}, {"dns1", "1.1.1.1"}, {"dns2", "1.0.0.1"}};
        const QVariantMap mixed{{"10.1.2.3", QStringList{}}, {"example.org", QStringList{"10.1.2.3", "10.9.9.0/24"}}};

        // Mode 1 and the sites are stored, but the switch is off, so the type is 0 and the list is
        // empty.
        QTest::newRow("sites off") << xray << false << 1 << mixed << false << QStringList{}
                                   << QJsonObject{{"splitTunnelType", 0}, {"splitTunnelSites", QJsonArray{}},
                                                  {"appSplitTunnelType", 0}, {"splitTunnelApps", QJsonArray{}}};
        // With nothing to list, the type falls back to 0, and the resolvers are not listed on
        // their own. Mode 1 with an empty list would otherwise send no site through the tunnel.
        QTest::newRow("only these sites, none listed") << xray << true << 1 << QVariantMap{} << false << QStringList{}
                                   << QJsonObject{{"splitTunnelType", 0}, {"splitTunnelSites", QJsonArray{}}};
        // The sites come first without the duplicate, then dns1 and dns2 in that order.
        QTest::newRow("only these sites, resolvers follow them")
            << xray << true << 1 << mixed << false << QStringList{}
            << QJsonObject{{"splitTunnelType", 1},
                           {"splitTunnelSites", QJsonArray{"10.1.2.3", "10.9.9.0/24", "1.1.1.1", "1.0.0.1"}}};
        // In mode 2 the list names what stays outside the tunnel, so resolvers added to it would
        // bypass the tunnel as well.
        QTest::newRow("all but these sites, no resolvers")
            << xray << true << 2 << mixed << false << QStringList{}
            << QJsonObject{{"splitTunnelType", 2}, {"splitTunnelSites", QJsonArray{"10.1.2.3", "10.9.9.0/24"}}};
        QTest::newRow("what is not IPv4 is skipped")
            << xray << true << 2
            << QVariantMap{{"::1", QStringList{}}, {"10.0.0.0/33", QStringList{}},
                           {"v6.example", QStringList{"fe80::1", "300.1.1.1", "", "10.2.0.0/16"}}}
            << false << QStringList{}
            << QJsonObject{{"splitTunnelType", 2}, {"splitTunnelSites", QJsonArray{"10.2.0.0/16"}}};
        // The emptiness test applies after filtering: one site is stored, none survives, and the
        // type becomes 0 as if none had been stored.
        QTest::newRow("only non-IPv4 sites fall back to all sites")
            << xray << true << 2 << QVariantMap{{"v6.example", QStringList{"fe80::1"}}} << false << QStringList{}
            << QJsonObject{{"splitTunnelType", 0}, {"splitTunnelSites", QJsonArray{}}};
        // Mail has an empty path, so its package stands in for it; Web has both, and the path
        // wins.
        QTest::newRow("an app without a path is listed by its package")
            << xray << false << 0 << QVariantMap{} << true << QStringList{"Mail|com.mail|", "Web|com.web|/usr/bin/web"}
            << QJsonObject{{"appSplitTunnelType", 1}, {"splitTunnelApps", QJsonArray{"com.mail", "/usr/bin/web"}}};
        QTest::newRow("apps on without apps")
            << xray << false << 0 << QVariantMap{} << true << QStringList{}
            << QJsonObject{{"appSplitTunnelType", 0}, {"splitTunnelApps", QJsonArray{}}};

        const QJsonObject partialWireGuard{
            {"protocol", "wireguard"}, {"dns1", "1.1.1.1"}, {"dns2", "1.0.0.1"},
            {"wireguard_config_data",
             QJsonObject{{"config", "[Interface]\nAddress = 10.8.0.2/32\n[Peer]\nAllowedIPs = 10.0.0.0/8, 192.168.0.0/16\n"
                                    "PersistentKeepalive = 25\nEndpoint = 203.0.113.9:51820\n"}}}};
        // Unlike the xray rows, an empty list leaves the type at 1 here. The AllowedIPs line is
        // also split into an array and the keepalive copied as the text "25", while the profile
        // text stays unchanged. The nested object is compared whole, so an additional key in it
        // would fail the row.
        QTest::newRow("a partial WireGuard tunnel keeps the mode without sites")
            << partialWireGuard << true << 1 << mixed << false << QStringList{}
            << QJsonObject{{"splitTunnelType", 1}, {"splitTunnelSites", QJsonArray{}},
                           {"wireguard_config_data",
                            QJsonObject{{"config", partialWireGuard.value("wireguard_config_data")["config"]},
                                        {"allowed_ips", QJsonArray{"10.0.0.0/8", "192.168.0.0/16"}},
                                        {"persistent_keep_alive", "25"}}}};
        // The ranges come as one comma-separated string and the profile text is empty, so the
        // expected array can only stem from that string.
        const QJsonObject fullCwg{{"protocol", "cwg"},
                                  {"cwg_config_data", QJsonObject{{"allowed_ips", "0.0.0.0/0, ::/0"}, {"config", ""}}}};
        QTest::newRow("a full CorvelWG tunnel lists the sites")
            << fullCwg << true << 2 << mixed << false << QStringList{}
            << QJsonObject{{"splitTunnelType", 2}, {"splitTunnelSites", QJsonArray{"10.1.2.3", "10.9.9.0/24"}},
                           {"cwg_config_data", QJsonObject{{"allowed_ips", QJsonArray{"0.0.0.0/0", "::/0"}}, {"config", ""}}}};
        // The profile has neither an AllowedIPs nor a PersistentKeepalive line. Both derived keys
        // must then be absent rather than empty, and without a full range the site list stays
        // empty while the type remains 2.
        const QJsonObject bareWireGuard{{"protocol", "wireguard"}, {"wireguard_config_data", QJsonObject{{"config", "[Peer]\n"}}}};
        QTest::newRow("a WireGuard profile without the lines leaves the keys out")
            << bareWireGuard << true << 2 << mixed << false << QStringList{}
            << QJsonObject{{"splitTunnelType", 2}, {"splitTunnelSites", QJsonArray{}},
                           {"wireguard_config_data", QJsonObject{{"config", "[Peer]\n"}}}};
    }
    void splitTunnelKeys()
    {
        QFETCH(QJsonObject, request);
        QFETCH(bool, sitesEnabled);
        QFETCH(int, routeMode);
        QFETCH(QVariantMap, sites);
        QFETCH(bool, appsEnabled);
        QFETCH(QStringList, apps);
        QFETCH(QJsonObject, expected);

        SecureAppSettingsRepository &settings = m_fixture->settings;
        settings.setSitesSplitTunnelingEnabled(sitesEnabled);
        settings.setRouteMode(RouteMode(routeMode));
        // Sites are stored per mode, so they go under the same mode that was just made active.
        settings.setVpnSites(RouteMode(routeMode), sites);
        settings.setAppsSplitTunnelingEnabled(appsEnabled);
        settings.setAppsRouteMode(AppsRouteMode::VpnOnlyForwardApps);
        // The leading :: is needed because QFETCH declared a local variable named apps, which
        // hides the helper function.
        settings.setVpnApps(AppsRouteMode::VpnOnlyForwardApps, ::apps(apps));
        const QVariantMap sitesBefore = settings.vpnSites(RouteMode(routeMode));

        QJsonObject configuration = request;
        appendSplitTunnelingConfig(configuration, &settings);
        // Only the keys a row names are compared, so a row may leave out what it is not about. A
        // missing key gives an undefined value, which does not equal the expected one.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(configuration.value(it.key()), it.value());
        QCOMPARE(settings.vpnSites(RouteMode(routeMode)), sitesBefore); // nothing stored changes
    }

    void killSwitchKeys_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("option");
        // The option is carried as text, not as a JSON boolean, in both states.
        QTest::newRow("on") << true << "true";
        QTest::newRow("off is the text false") << false << "false";
    }
    void killSwitchKeys()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, option);
        m_fixture->settings.setKillSwitchEnabled(enabled);
        m_fixture->settings.setAllowedDnsServers({"9.9.9.9", "149.112.112.112"});
        QJsonObject configuration;
        appendKillSwitchConfig(configuration, &m_fixture->settings);
        // toString() gives an empty string for a JSON boolean, so checking the type first makes a
        // wrong type show up as such.
        QVERIFY(configuration.value("killSwitchOption").isString());
        QCOMPARE(configuration.value("killSwitchOption").toString(), option);
        // The DNS list is written in both rows, also with the kill switch off, and keeps its
        // order. The QJsonValue wrapper gives both sides of QCOMPARE the same type.
        QCOMPARE(configuration.value("allowedDnsServers"), QJsonValue(QJsonArray{"9.9.9.9", "149.112.112.112"}));
    }

    void withoutSettingsNothingIsAdded()
    {
        LogCapture log;
        QJsonObject configuration{{"protocol", "xray"}};
        // A null repository is tolerated: each function logs a critical line and leaves the
        // request as it was.
        appendKillSwitchConfig(configuration, nullptr);
        appendSplitTunnelingConfig(configuration, nullptr);
        QCOMPARE(configuration, QJsonObject({{"protocol", "xray"}}));
        QVERIFY(log.contains("critical: VpnConnection::appendKillSwitchConfig: repositories not initialized"));
        QVERIFY(log.contains("critical: VpnConnection::appendSplitTunnelingConfig: repositories not initialized"));
    }

    // What the window's request carries for each kind of stored record.
    void requestKeysPerRecordKind_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("protocolKey");
        QTest::addColumn<int>("configVersion");
        QTest::addColumn<QString>("dns1");
        QTest::addColumn<QString>("dns2");

        // Only this row expects a config version other than 0 and a first resolver other than the
        // stored 8.8.8.8. The second resolver is still the stored one, so the two are settled
        // independently.
        QTest::newRow("gateway") << records::gateway(records::openVpnContainer()) << "openvpn_config_data" << 2
                                 << "10.10.0.1" << "8.8.4.4";
        QTest::newRow("self-hosted") << records::selfHosted(records::openVpnContainer()) << "openvpn_config_data" << 0
                                     << "8.8.8.8" << "8.8.4.4";
        QTest::newRow("native") << records::native(records::xrayContainer("reality")) << "xray_config_data" << 0
                                << "8.8.8.8" << "8.8.4.4";
        QTest::newRow("imported") << records::native(records::openVpnContainer(true)) << "openvpn_config_data" << 0
                                  << "8.8.8.8" << "8.8.4.4";
    }
    void requestKeysPerRecordKind()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, protocolKey);
        QFETCH(int, configVersion);
        QFETCH(QString, dns1);
        QFETCH(QString, dns2);

        m_fixture->settings.setPrimaryDns("8.8.8.8");
        m_fixture->settings.setSecondaryDns("8.8.4.4");
        const QString id = m_fixture->add(record);
        QVERIFY(!id.isEmpty());
        ConnectionController controller(&m_fixture->servers, &m_fixture->settings, nullptr);

        QJsonObject configuration;
        DockerContainer container = DockerContainer::None;
        QCOMPARE(controller.prepareVpnConfiguration(id, &configuration, &container), ErrorCode::NoError);
        // The complete key set is compared, so a split tunnelling or kill switch key appearing at
        // this stage would fail: those are appended later.
        QStringList expectedKeys{protocolKey, "protocol", "dns1", "dns2", "hostName", "description", "config_version"};
        // QJsonObject::keys() returns its keys sorted, so the expected list must be sorted as
        // well.
        expectedKeys.sort();
        QCOMPARE(configuration.keys(), expectedKeys);
        // The part before the first underscore is the protocol name: "openvpn_config_data" gives
        // "openvpn".
        QCOMPARE(configuration.value("protocol").toString(), protocolKey.section('_', 0, 0));
        // The default of -1 tells a missing or non-numeric version from a real 0, which three of
        // the four rows expect.
        QCOMPARE(configuration.value("config_version").toInt(-1), configVersion);
        QCOMPARE(configuration.value("dns1").toString(), dns1);
        QCOMPARE(configuration.value("dns2").toString(), dns2);
        QCOMPARE(configuration.value("hostName").toString(), record.value("hostName").toString());
        QCOMPARE(configuration.value("description").toString(), record.value("description").toString());
        // The configurator put the resolvers into the profile text.
        const QString profile = configuration.value(protocolKey).toObject().value("config").toString();
        // An empty profile would pass the placeholder check below without proving anything.
        QVERIFY(!profile.isEmpty());
        QVERIFY(!profile.contains("$PRIMARY_DNS"));
    }

    void serviceContainerGivesAnEmptyRequest()
    {
        const QString id = m_fixture->add(records::selfHosted({{"container", "corvel-sftp"}, {"sftp", QJsonObject{}}}));
        QVERIFY(!id.isEmpty());
        ConnectionController controller(&m_fixture->servers, &m_fixture->settings, nullptr);
        // The object starts with an old key to show that the call replaces the contents instead of
        // adding to them.
        QJsonObject configuration{{"stale", true}};
        DockerContainer container = DockerContainer::None;
        // A container without a VPN protocol is no error: the call succeeds, reports the container
        // and leaves the request empty. A caller has to look at the request or the container to
        // notice.
        QCOMPARE(controller.prepareVpnConfiguration(id, &configuration, &container), ErrorCode::NoError);
        QCOMPARE(container, DockerContainer::Sftp);
        QCOMPARE(configuration, QJsonObject());

        // The worker thread's keys follow even so.
        appendKillSwitchConfig(configuration, &m_fixture->settings);
        // Both functions also work on a request without a protocol or resolvers, and together they
        // add exactly the six keys below.
        appendSplitTunnelingConfig(configuration, &m_fixture->settings);
        QStringList keys{"killSwitchOption", "allowedDnsServers", "splitTunnelType", "splitTunnelSites",
                         "appSplitTunnelType", "splitTunnelApps"};
        keys.sort();
        QCOMPARE(configuration.keys(), keys);
    }

    void unknownRecordsGiveInternalError()
    {
        ConnectionController controller(&m_fixture->servers, &m_fixture->settings, nullptr);
        QJsonObject configuration;
        DockerContainer container = DockerContainer::None;
        QCOMPARE(controller.prepareVpnConfiguration("no-such-id", &configuration, &container), ErrorCode::InternalError);
        // The legacy record is accepted by the store and gets an id, so the error comes from
        // preparing it and not from a failed lookup as with the unknown id above.
        const QString legacyId = m_fixture->add(records::legacy());
        QVERIFY(!legacyId.isEmpty());
        QCOMPARE(controller.prepareVpnConfiguration(legacyId, &configuration, &container), ErrorCode::InternalError);
    }
};

QTEST_GUILESS_MAIN(TestRuntimeConfiguration)
#include "tst_runtimeconfiguration.moc"
