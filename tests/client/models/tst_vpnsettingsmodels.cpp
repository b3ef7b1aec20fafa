/*
 * Drives the settings models through the cycle a settings page uses: load with updateModel(), edit
 * single roles with setData(), read the result with getProtocolConfig(). For CorvelWG, WireGuard
 * and OpenVPN that read is more than a getter: when the server settings differ from the loaded
 * ones, it drops the client part inside the model too. Checks on client roles therefore depend on
 * whether they run before or after it. The IKEv2 model takes edits but hands its configuration
 * back unchanged. Most edits go through set(), which checks the return value together with the
 * change signal.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "client/models/cwgconfigmodel.h"
#include "client/models/ikev2configmodel.h"
#include "client/models/openvpnconfigmodel.h"
#include "client/models/wireguardconfigmodel.h"

using namespace corvel;

namespace {

CwgProtocolConfig cwgWithoutClient()
{
    CwgProtocolConfig config;
    config.serverConfig.port = QStringLiteral("51820");
    config.serverConfig.jc = QStringLiteral("4");
    config.serverConfig.protocolVersion = QStringLiteral("2");
    return config;
}

// Sets one role: true when it was taken and reported as one change of that
// role; a refused value that still reports a change counts as taken too, so
// QVERIFY(!set(...)) catches it.
template<typename Model>
bool set(Model &model, int role, const QVariant &value)
{
    // The spy has to exist before setData() runs, or the signal would be missed.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const bool taken = model.setData(model.index(0), value, role);
    // Argument 2 of dataChanged is the list of changed roles. An empty list, which in Qt means
    // that all roles changed, does not pass here.
    const bool reportedOnce =
        changes.count() == 1 && changes.first().at(2).value<QList<int>>() == QList<int>{role};
    // A value that was taken but reported twice, or under another role, gives false. A refused
    // value without a signal gives false as well.
    return taken ? reportedOnce : !changes.isEmpty();
}

} // namespace

// The settings models of CorvelWG, WireGuard, OpenVPN and IKEv2: what they
// show after a load, what they take, and the client part they drop once the
// server settings changed.
class TestVpnSettingsModels : public QObject
{
    Q_OBJECT

private slots:
    void cwgRoles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("shown");
        // The last two columns go together in these rows: an edit on the server side makes the
        // settings differ and costs the client part, an edit on the client side does neither.
        QTest::addColumn<bool>("serverSettingsEqual");
        QTest::addColumn<bool>("clientKept");

        using R = CwgConfigModel;
        QTest::newRow("subnet") << int(R::SubnetAddressRole) << QVariant("10.9.0.0") << QVariant("10.9.0.0") << false
                                << false;
        QTest::newRow("port") << int(R::PortRole) << QVariant("1") << QVariant("1") << false << false;
        // Differs from the 1376 that the load fills in, so reading 1280 back proves the write.
        QTest::newRow("client MTU") << int(R::ClientMtuRole) << QVariant("1280") << QVariant("1280") << true << true;
        QTest::newRow("client Jc") << int(R::ClientJunkPacketCountRole) << QVariant("9") << QVariant("9") << true
                                   << true;
        QTest::newRow("client I5") << int(R::ClientSpecialJunk5Role) << QVariant("<b 0x01>")
                                   << QVariant("<b 0x01>") << true << true;
        QTest::newRow("client handshakes") << int(R::ClientMaxHandshakeAttemptsRole) << QVariant("7")
                                           << QVariant("7") << true << true;
        // Switch roles are written and read as bool here, though the configuration holds them as
        // text; cwgSwitches() covers the stored form.
        QTest::newRow("client trailers") << int(R::ClientRandomTrailersRole) << QVariant(true) << QVariant(true)
                                         << true << true;
        QTest::newRow("server Jc") << int(R::ServerJunkPacketCountRole) << QVariant("5") << QVariant("5") << false
                                   << false;
        QTest::newRow("server S4") << int(R::ServerTransportPacketJunkSizeRole) << QVariant("12")
                                   << QVariant("12") << false << false;
        QTest::newRow("server H4") << int(R::ServerTransportPacketMagicHeaderRole) << QVariant("77")
                                   << QVariant("77") << false << false;
        QTest::newRow("server I1") << int(R::ServerSpecialJunk1Role) << QVariant("<r 2>") << QVariant("<r 2>")
                                   << false << false;
        QTest::newRow("server handshakes") << int(R::ServerMaxHandshakeAttemptsRole) << QVariant("3")
                                           << QVariant("3") << false << false;
        QTest::newRow("server cookies") << int(R::ServerDisableCookiesRole) << QVariant(true) << QVariant(true)
                                        << false << false;
    }

    void cwgRoles()
    {
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(QVariant, shown);
        QFETCH(bool, serverSettingsEqual);
        QFETCH(bool, clientKept);
        CwgConfigModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.updateModel(DockerContainer::Cwg, cwgWithoutClient());
        QCOMPARE(model.data(model.index(0), CwgConfigModel::SubnetAddressRole).toString(), "10.8.1.0");
        QCOMPARE(model.data(model.index(0), CwgConfigModel::ClientMtuRole).toString(), "1376");
        // Values filled in by the load do not count as edits: the loaded and the current settings
        // start out equal.
        QVERIFY(model.isServerSettingsEqual());

        QVERIFY(set(model, role, value));
        QCOMPARE(model.data(model.index(0), role), shown);
        // Asked before getProtocolConfig(), while the client part is still in the model.
        QCOMPARE(model.isServerSettingsEqual(), serverSettingsEqual);
        // The read that performs the drop. The checks below rely on it having run.
        const CwgProtocolConfig returned = model.getProtocolConfig();
        QCOMPARE(returned.hasClientConfig(), clientKept);
        // The model drops it as well: the client roles read empty and take
        // nothing until the next load.
        if (!clientKept) {
            QCOMPARE(model.data(model.index(0), CwgConfigModel::ClientMtuRole).toString(), QString());
            QCOMPARE(model.data(model.index(0), CwgConfigModel::ClientRandomTrailersRole).toBool(), false);
            QVERIFY(!set(model, CwgConfigModel::ClientMtuRole, "1300"));
        }
    }

    void cwgFieldsLandInTheirKeys()
    {
        CwgConfigModel model;
        model.updateModel(DockerContainer::Cwg, cwgWithoutClient());
        // Two server fields and two client fields are edited in one go. The client edits are still
        // taken after the server ones, because the client part stays in the model until
        // getProtocolConfig() is called.
        QVERIFY(set(model, CwgConfigModel::ServerInitPacketJunkSizeRole, "15"));
        QVERIFY(set(model, CwgConfigModel::ServerUnderloadPacketMagicHeaderRole, "333"));
        QVERIFY(set(model, CwgConfigModel::ClientJunkPacketMaxSizeRole, "70"));
        QVERIFY(set(model, CwgConfigModel::ClientRekeyTimeoutRole, "9"));
        const CwgProtocolConfig config = model.getProtocolConfig();
        const QJsonObject json = config.toJson();
        // The JSON keys are checked as well as the struct, so a value stored under a neighbouring
        // key would show up.
        QCOMPARE(json.value("S1").toString(), "15");
        QCOMPARE(json.value("H3").toString(), "333");
        // The neighbour of the edited field must stay empty.
        QCOMPARE(config.serverConfig.s2, QString());
        QVERIFY(!config.hasClientConfig()); // the server changed
        // A fresh load brings a client part back and makes the server settings equal again, so
        // this time the client edits survive the read.
        model.updateModel(DockerContainer::Cwg, cwgWithoutClient());
        QVERIFY(set(model, CwgConfigModel::ClientJunkPacketMaxSizeRole, "70"));
        QVERIFY(set(model, CwgConfigModel::ClientRekeyTimeoutRole, "9"));
        const CwgProtocolConfig client = model.getProtocolConfig();
        QCOMPARE(client.clientConfig->jmax, "70");
        QCOMPARE(client.clientConfig->rekeyTimeout, "9");
        QCOMPARE(client.clientConfig->jmin, QString());
    }

    void cwgSwitches_data()
    {
        // The word "on" counts in any mix of upper and lower case. Other texts, "yes" included,
        // read as off.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << "on" << true;
        QTest::newRow("On") << "On" << true;
        QTest::newRow("ON") << "ON" << true;
        QTest::newRow("off") << "off" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("yes") << "yes" << false;
    }

    void cwgSwitches()
    {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        CwgProtocolConfig config = cwgWithoutClient();
        config.serverConfig.randomTrailers = stored;
        // The client part is optional and has to be created before the next line can reach into
        // it.
        config.clientConfig.emplace();
        config.clientConfig->disableCookies = stored;
        CwgConfigModel model;
        model.updateModel(DockerContainer::Cwg, config);
        QCOMPARE(model.data(model.index(0), CwgConfigModel::ServerRandomTrailersRole).toBool(), on);
        QCOMPARE(model.data(model.index(0), CwgConfigModel::ClientDisableCookiesRole).toBool(), on);
        // Setting false is expected to report one change even where the switch already reads
        // false, as in the rows "off", "empty" and "yes".
        QVERIFY(set(model, CwgConfigModel::ClientDisableCookiesRole, false));
        QVERIFY(set(model, CwgConfigModel::ServerRandomTrailersRole, false));
        const CwgProtocolConfig edited = model.getProtocolConfig();
        // Switching off writes an empty text whatever was stored before, so a loaded "off" or
        // "yes" does not survive the edit.
        QCOMPARE(edited.serverConfig.randomTrailers, QString()); // not "off"
    }

    void cwgVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("cwg2");
        QTest::addColumn<bool>("cwg3");
        QTest::newRow("2") << "2" << true << false;
        // Version 3.1 sets both flags: the newer one does not replace the older.
        QTest::newRow("3.1") << "3.1" << true << true;
        QTest::newRow("1.5") << "1.5" << false << false;
        // As a number 3.10 would equal 3.1 and set both flags. The expected false shows that
        // versions are not compared as numbers.
        QTest::newRow("3.10") << "3.10" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void cwgVersions()
    {
        QFETCH(QString, version);
        QFETCH(bool, cwg2);
        QFETCH(bool, cwg3);
        CwgProtocolConfig config = cwgWithoutClient();
        config.serverConfig.protocolVersion = version;
        CwgConfigModel model;
        // The container is Cwg2 in each row, yet the flags differ, so they follow the protocol
        // version.
        model.updateModel(DockerContainer::Cwg2, config);
        QCOMPARE(model.data(model.index(0), CwgConfigModel::IsCwg2Role).toBool(), cwg2);
        QCOMPARE(model.data(model.index(0), CwgConfigModel::IsCwg3Role).toBool(), cwg3);
    }

    void readOnlyRoles_data()
    {
        QTest::addColumn<QAbstractItemModel *>("model");
        QTest::addColumn<int>("role");
        // The rows store plain pointers and are used after this function has returned, so the
        // models have to be static. Several rows share one model, which works because the test
        // expects its writes to change nothing.
        static CwgConfigModel cwg;
        static OpenVpnConfigModel openVpn;
        static WireGuardConfigModel wireGuard;
        static Ikev2ConfigModel ikev2;
        QTest::newRow("isCwg2") << static_cast<QAbstractItemModel *>(&cwg) << int(CwgConfigModel::IsCwg2Role);
        QTest::newRow("isCwg3") << static_cast<QAbstractItemModel *>(&cwg) << int(CwgConfigModel::IsCwg3Role);
        QTest::newRow("client header protection")
            << static_cast<QAbstractItemModel *>(&cwg) << int(CwgConfigModel::ClientHeaderProtectionEnabledRole);
        QTest::newRow("server header protection")
            << static_cast<QAbstractItemModel *>(&cwg) << int(CwgConfigModel::ServerHeaderProtectionEnabledRole);
        // A bare number, since it stands for a role that the model does not list.
        QTest::newRow("CorvelWG unlisted") << static_cast<QAbstractItemModel *>(&cwg) << 304;
        QTest::newRow("isPortEditable") << static_cast<QAbstractItemModel *>(&openVpn)
                                        << int(OpenVpnConfigModel::IsPortEditableRole);
        QTest::newRow("hasRemoveButton") << static_cast<QAbstractItemModel *>(&openVpn)
                                         << int(OpenVpnConfigModel::HasRemoveButtonRole);
        QTest::newRow("OpenVPN display") << static_cast<QAbstractItemModel *>(&openVpn) << int(Qt::DisplayRole);
        QTest::newRow("WireGuard unlisted") << static_cast<QAbstractItemModel *>(&wireGuard) << 260;
        QTest::newRow("IKEv2 unlisted") << static_cast<QAbstractItemModel *>(&ikev2) << 259;
    }

    void readOnlyRoles()
    {
        QFETCH(QAbstractItemModel *, model);
        QFETCH(int, role);
        // Read first, so that the comparison at the end can show that the refused writes left the
        // value alone.
        const QVariant before = model->data(model->index(0, 0), role);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        QVERIFY(!model->setData(model->index(0, 0), true, role));
        // Writes to a row past the single one, and to no row at all, are refused as well.
        QVERIFY(!model->setData(model->index(1, 0), "x", Qt::UserRole + 1));
        QVERIFY(!model->setData(QModelIndex(), "x", Qt::UserRole + 1));
        // Covers the three refused writes together: none of them may send a signal.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(model->data(model->index(0, 0), role), before);
        QVERIFY(!model->data(model->index(1, 0), Qt::UserRole + 1).isValid());
        QCOMPARE(model->rowCount(), 1);
    }

    void headersEqual_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<bool>("equal");
        // The two blank headers are skipped, although they would match each other after trimming;
        // the two "1" remain and are equal.
        QTest::newRow("blank and empty ignored, two equal") << QStringList{"1", " ", "", "1"} << true;
        // Trimming serves only to tell whether a header is blank. The comparison uses the text as
        // it is, so "1" and " 1" differ.
        QTest::newRow("untrimmed differs") << QStringList{"1", " 1", "2", "3"} << false;
        QTest::newRow("case counts") << QStringList{"a", "A", "", ""} << false;
        // A tab counts as blank, which leaves nothing to compare.
        QTest::newRow("all blank") << QStringList{"", " ", "\t", ""} << false;
    }

    void headersEqual()
    {
        QFETCH(QStringList, headers);
        QFETCH(bool, equal);
        CwgConfigModel model;
        QCOMPARE(model.isHeadersEqual(headers[0], headers[1], headers[2], headers[3]), equal);
    }

    void packetSizeEqual_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<bool>("equal");
        // Sizes count as equal once a fixed amount is added to each: 0 + 56 meets the 56 of s2.
        QTest::newRow("s2 = s1 + 56") << QList<int>{0, 56, 0, 0} << true;
        // Equal inputs alone are no clash, because the added amounts differ.
        QTest::newRow("all zero") << QList<int>{0, 0, 0, 0} << false;
        // Here s3 and s4 meet, 10 + 32 = 42, while s1 and s2 do not: 1 + 56 is 57, not 2.
        QTest::newRow("s4 = s3 + 32") << QList<int>{1, 2, 10, 42} << true;
        // The check also crosses the pairs: 16 + 84 = 100.
        QTest::newRow("s3 = s1 + 84") << QList<int>{16, 0, 100, 0} << true;
        // INT_MAX plus any of the fixed amounts does not fit into an int. The expected answer is
        // still a plain false.
        QTest::newRow("extremes") << QList<int>{INT_MAX, INT_MIN, INT_MAX, INT_MIN} << false;
    }

    void packetSizeEqual()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(bool, equal);
        CwgConfigModel model;
        QCOMPARE(model.isPacketSizeEqual(sizes[0], sizes[1], sizes[2], sizes[3]), equal);
    }

    void wireGuard()
    {
        WireGuardConfigModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 1);
        // Read before any load: the MTU shows its default although the model has no client part
        // yet.
        QCOMPARE(model.data(model.index(0), WireGuardConfigModel::ClientMtuRole).toString(), "1376");
        QVERIFY(set(model, WireGuardConfigModel::ClientMtuRole, "1300")); // makes a client part
        QCOMPARE(model.getProtocolConfig().clientConfig->mtu, "1300");

        WireGuardProtocolConfig loaded;
        loaded.serverConfig.port = QStringLiteral("51820");
        model.updateModel(DockerContainer::WireGuard, loaded);
        QCOMPARE(model.data(model.index(0), WireGuardConfigModel::SubnetAddressRole).toString(), "10.8.1.0");
        QVERIFY(model.isServerSettingsEqual());
        // The loaded configuration had no client part, so the load itself has made one.
        QVERIFY(model.getProtocolConfig().hasClientConfig());
        QVERIFY(set(model, WireGuardConfigModel::PortRole, "51821"));
        QVERIFY(!model.isServerSettingsEqual());
        // The changed port costs the client part here, at the read.
        QVERIFY(!model.getProtocolConfig().hasClientConfig());
        // Unlike the CorvelWG model, which reads empty after the drop, this one shows the default
        // MTU again.
        QCOMPARE(model.data(model.index(0), WireGuardConfigModel::ClientMtuRole).toString(), "1376");
    }

    void openVpnDefaults_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("editable");
        QTest::newRow("OpenVPN") << DockerContainer::OpenVpn << "udp" << true;
        // Inside Cloak the same empty configuration defaults to tcp, and the port, the transport
        // and the remove button are closed to the user.
        QTest::newRow("inside another container") << DockerContainer::Cloak << "tcp" << false;
    }

    void openVpnDefaults()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QString, transport);
        QFETCH(bool, editable);
        OpenVpnConfigModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The configuration is empty, so the values shown below come from the load and the
        // container.
        model.updateModel(container, OpenVpnProtocolConfig());
        // Reads the model anew at each call; it holds a reference, not a copy.
        const auto shown = [&](int role) { return model.data(model.index(0), role); };
        QCOMPARE(shown(OpenVpnConfigModel::TransportProtoRole).toString(), transport);
        QCOMPARE(shown(OpenVpnConfigModel::SubnetAddressRole).toString(), "10.8.0.0");
        QCOMPARE(shown(OpenVpnConfigModel::PortRole).toString(), "1194");
        QCOMPARE(shown(OpenVpnConfigModel::CipherRole).toString(), "AES-256-GCM");
        QCOMPARE(shown(OpenVpnConfigModel::HashRole).toString(), "SHA512");
        QCOMPARE(shown(OpenVpnConfigModel::IsPortEditableRole).toBool(), editable);
        QCOMPARE(shown(OpenVpnConfigModel::IsTransportProtoEditableRole).toBool(), editable);
        QCOMPARE(shown(OpenVpnConfigModel::HasRemoveButtonRole).toBool(), editable);
        QCOMPARE(shown(OpenVpnConfigModel::BlockDnsRole).toBool(), false);
        QVERIFY(model.getProtocolConfig().hasClientConfig());
    }

    void openVpnEdits()
    {
        // Starts with a real client part, so the test can see which edits keep it and which one
        // costs it.
        OpenVpnProtocolConfig stored;
        stored.serverConfig.additionalClientConfig = QStringLiteral("route-nopull");
        stored.clientConfig = OpenVpnClientConfig{QStringLiteral("client\n"), QStringLiteral("c1"), false};
        OpenVpnConfigModel model;
        model.updateModel(DockerContainer::OpenVpn, stored);
        QVERIFY(model.data(model.index(0), OpenVpnConfigModel::BlockDnsRole).toBool());
        QVERIFY(model.data(model.index(0), OpenVpnConfigModel::AutoNegotiateEncryprionRole).toBool());

        // Both edits are taken and neither counts as a change of the server settings.
        QVERIFY(set(model, OpenVpnConfigModel::BlockDnsRole, false));
        QVERIFY(set(model, OpenVpnConfigModel::AdditionalClientCommandsRole, "x"));
        QVERIFY(model.getProtocolConfig().hasClientConfig()); // client-only changes keep it

        // This role is the reverse of the stored ncpDisable: false here sets ncpDisable to true,
        // which is a change of the server settings.
        QVERIFY(set(model, OpenVpnConfigModel::AutoNegotiateEncryprionRole, false));
        const OpenVpnProtocolConfig edited = model.getProtocolConfig();
        QVERIFY(edited.serverConfig.ncpDisable);
        QVERIFY(!edited.hasClientConfig());
        // The false written above went away with the client part, so the role reads true again.
        QVERIFY(model.data(model.index(0), OpenVpnConfigModel::BlockDnsRole).toBool()); // no client part
    }

    void ikev2PassesThrough()
    {
        Ikev2ProtocolConfig stored;
        stored.hostName = QStringLiteral("203.0.113.9");
        stored.isThirdPartyConfig = true;
        // All six fields get a value, so losing one of them would show in the comparison at the
        // end.
        stored.clientConfig = Ikev2ClientConfig{"conf", "host", "user", "cert", "pw", "id"};
        Ikev2ConfigModel model;
        model.updateModel(DockerContainer::Ipsec, stored);
        QCOMPARE(model.data(model.index(0), Ikev2ConfigModel::PortRole).toString(), QString());
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // The write is accepted and reported, but nothing is stored: the roles keep reading empty
        // and the configuration comes back as it was loaded. A true from this model does not mean
        // that the value was kept.
        QVERIFY(model.setData(model.index(0), "500", Ikev2ConfigModel::PortRole));
        QVERIFY(model.setData(model.index(0), "aes", Ikev2ConfigModel::CipherRole));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(model.data(model.index(0), Ikev2ConfigModel::CipherRole).toString(), QString());
        QCOMPARE(model.getProtocolConfig(), stored);
    }

    void longTexts()
    {
        // 64 * 1024 gives 65536 characters, which must come back uncut.
        const QString text(64 * 1024, QLatin1Char('x'));
        CwgConfigModel cwg;
        cwg.updateModel(DockerContainer::Cwg, cwgWithoutClient());
        // Walks the role numbers from first to last, so it depends on the enum having no other
        // start or end. Results are ignored on purpose of the loop: read-only roles refuse the
        // text while others take it.
        for (int role = CwgConfigModel::SubnetAddressRole; role <= CwgConfigModel::IsCwg3Role; ++role)
            cwg.setData(cwg.index(0), text, role);
        // A server role, so its text does not depend on the client part being there.
        QCOMPARE(cwg.data(cwg.index(0), CwgConfigModel::ServerSpecialJunk3Role).toString(), text);
        QVERIFY(!cwg.getProtocolConfig().hasClientConfig());
        OpenVpnConfigModel openVpn;
        // This model was never loaded; edits on its initial state must work too.
        for (int role = OpenVpnConfigModel::SubnetAddressRole; role <= OpenVpnConfigModel::HasRemoveButtonRole; ++role)
            openVpn.setData(openVpn.index(0), text, role);
        QCOMPARE(openVpn.getProtocolConfig().serverConfig.additionalServerConfig, text);
    }
};

QTEST_GUILESS_MAIN(TestVpnSettingsModels)
#include "tst_vpnsettingsmodels.moc"
