#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QNetworkDatagram>
#include <QScopeGuard>
#include <QSettings>
#include <QUdpSocket>
#include <QTest>

#include "client/config/configurators/openvpnudpprofile.h"
#include "client/connection/connectioncontroller.h"
#include "client/connection/openvpn/openvpnprotocol.h"
#include "client/connection/smart/kyopenvpnsmartprotocol.h"
#include "client/connection/storedserver.h"
#include "tests/doubles/platform/system/inmemoryprocesslist.h"
#include "support/connectionrig.h"
#include "support/servedservice.h"
#include "support/serverrecords.h"
#include "tests/client/config/configurators/support/strictudpprofile.h"

using namespace corvel;
using namespace corvel::ipctest;

namespace {

// A process of the service's name with nothing serving its socket.
const InMemoryProcessList kServiceNameOnly(QStringList {"init", "KestrelYard-service"});

// A container with a name and no client document, for rows whose outcome must follow from the kind
// of container alone.
QJsonObject container(const QString &id)
{
    return {{"container", id}};
}

} // namespace

class TestConnectionController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Shared by all tests. Its recording is null while stopped, so a test that stops it must start
    // it again for the ones that follow.
    std::unique_ptr<ServedService> m_service;

private slots:
    void initTestCase()
    {
        // Lets the state be carried by queued signals and read back from a spy's QVariant
        // arguments.
        qRegisterMetaType<Vpn::ConnectionState>();
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        m_service = std::make_unique<ServedService>();
        QVERIFY(m_service->start());
    }
    void cleanupTestCase() { m_service.reset(); }

    void connectionPossibility_data()
    {
        QTest::addColumn<QJsonObject>("record"); // empty: nothing stored
        QTest::addColumn<QString>("id");         // used when nothing is stored
        QTest::addColumn<QString>("service"); // "running", "stopped" or "name only"
        QTest::addColumn<ErrorCode>("expected");

        const QJsonObject openVpn = records::selfHosted(records::openVpnContainer());
        QTest::newRow("empty id") << QJsonObject() << "" << "running" << ErrorCode::InternalError;
        // The same record passes in the "openvpn" row, so the refusal here comes from the stopped
        // service and not from the server.
        QTest::newRow("service not running") << openVpn << "" << "stopped" << ErrorCode::CorvelServiceNotRunning;
        // Whatever runs under its name elsewhere, nothing serves its socket.
        QTest::newRow("only a process of its name") << openVpn << "" << "name only"
                                                    << ErrorCode::CorvelServiceNotRunning;
        QTest::newRow("not stored") << QJsonObject() << "no-such-id" << "running" << ErrorCode::InternalError;
        QTest::newRow("legacy before it is read") << records::legacy() << "" << "running" << ErrorCode::LegacyApiV1NotSupportedError;
        // A gateway may be opened with no container stored, while the self-hosted record in the
        // next row is refused for the same lack.
        QTest::newRow("gateway without a container") << records::gateway() << "" << "running" << ErrorCode::NoError;
        QTest::newRow("self-hosted without a container") << records::selfHosted() << "" << "running"
                                                         << ErrorCode::NoInstalledContainersError;
        QTest::newRow("cloak") << records::selfHosted(container("corvel-openvpn-cloak")) << "" << "running"
                               << ErrorCode::LegacyContainerNotSupportedError;
        QTest::newRow("openvpn") << openVpn << "" << "running" << ErrorCode::NoError;
        QTest::newRow("gateway openvpn") << records::gateway(records::openVpnContainer()) << "" << "running" << ErrorCode::NoError;
        // This build's proxy engine carries VLESS with TLS, not REALITY.
        QTest::newRow("xray with reality") << records::native(records::xrayContainer("reality")) << "" << "running"
                                           << ErrorCode::ProxyEngineCannotCarry;
        QTest::newRow("imported xray with reality") << records::native(records::xrayContainer("reality", true)) << "" << "running"
                                                    << ErrorCode::ProxyEngineCannotCarry;
        QTest::newRow("ipsec") << records::selfHosted(container("corvel-ipsec")) << "" << "running" << ErrorCode::NoError;
        // Differs from the REALITY row above only in the security value, which shows that this
        // value alone decides between acceptance and refusal.
        QTest::newRow("xray with tls") << records::native(records::xrayContainer("tls")) << "" << "running"
                                       << ErrorCode::NoError;
        // The container has the Xray name but no "last_config", so there is no document to judge,
        // and the error differs from the one for an unsuitable document.
        QTest::newRow("xray without a client document") << records::selfHosted(container("corvel-xray")) << "" << "running"
                                                        << ErrorCode::NotSupportedOnThisPlatform;
        QTest::newRow("ssxray") << records::selfHosted(container("corvel-ssxray")) << "" << "running"
                                << ErrorCode::NotSupportedOnThisPlatform;
        QTest::newRow("cwg") << records::selfHosted(container("corvel-cwg")) << "" << "running"
                             << ErrorCode::NotSupportedOnThisPlatform;
        QTest::newRow("cwg2") << records::selfHosted(container("corvel-cwg2")) << "" << "running"
                              << ErrorCode::NotSupportedOnThisPlatform;
        QTest::newRow("wireguard") << records::gateway(container("corvel-wireguard")) << "" << "running"
                                   << ErrorCode::NotSupportedOnThisPlatform;
    }
    void connectionPossibility()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, id);
        QFETCH(QString, service);
        QFETCH(ErrorCode, expected);

        SettingsFixture fixture;
        if (!record.isEmpty()) {
            // The id column is replaced by the one the store gave out; add() returns an empty id
            // when the record was refused, which would otherwise look like the "empty id" row.
            id = fixture.add(record);
            QVERIFY(!id.isEmpty());
        }
        // Taken after the record is added, so the comparison at the end covers the checks alone.
        const QVariant storedBefore = fixture.store.value(SecureServersRepository::kServersListKey);
        ConnectionController controller(&fixture.servers, &fixture.settings, nullptr);
        QVERIFY(m_service->start());
        // QCOMPARE leaves the function on failure, so the restart sits in a guard that runs on
        // that path too. start() does nothing when the service is already up.
        const auto restart = qScopeGuard([this] { m_service->start(); });
        if (service != "running")
            m_service->stop();
        controller.setProcessList(service == "name only" ? static_cast<const ProcessList *>(&kServiceNameOnly)
                                                         : m_service.get());
        QCOMPARE(controller.checkConnectionPossibility(id), expected);
        // Asked twice on purpose: the first check must leave nothing behind that changes the
        // second answer.
        QCOMPARE(controller.checkConnectionPossibility(id), expected);
        QCOMPARE(fixture.store.value(SecureServersRepository::kServersListKey), storedBefore); // nothing stored changes
    }

    // A server setting the engine would take as a file or a list kept in one
    // refuses the connection before anything starts, naming the setting.
    void aServerSettingThatNamesAFileIsRefusedByName()
    {
        QJsonObject document = records::xrayDocument("tls");
        QJsonArray outbounds = document.value("outbounds").toArray();
        QJsonObject vless = outbounds.at(0).toObject();
        vless.insert("streamSettings", QJsonObject { { "network", "tcp" }, { "security", "tls" },
                                                     { "tlsSettings", QJsonObject { { "serverName", "ext:../../etc/shadow:x" } } } });
        // Qt's JSON values are copies, so the changed outbound has to be written back into the
        // array, and the array into the document, before the document is stored.
        outbounds[0] = vless;
        document.insert("outbounds", outbounds);
        SettingsFixture fixture;
        const QString id = fixture.add(records::native(
            { { "container", "corvel-xray" }, { "xray", QJsonObject { { "last_config", records::compact(document) } } } }));
        QVERIFY(!id.isEmpty());
        ConnectionController controller(&fixture.servers, &fixture.settings, nullptr);
        controller.setProcessList(m_service.get());
        QCOMPARE(controller.checkConnectionPossibility(id), ErrorCode::ProxyEngineCannotCarry);
        // The refusal gives the setting's path from the root of the client document; the index 0
        // is the VLESS outbound, which xrayDocument() puts first.
        QCOMPARE(controller.refusedSetting(id),
                 QStringLiteral("a file or list named in outbounds[0].streamSettings.tlsSettings.serverName"));
    }

    void kindsWithoutAReaderGiveNothing_data()
    {
        QTest::addColumn<int>("kind");
        for (int kind : {4, 6, 7, 11, 0, 2})
            QTest::addRow("%d", kind) << kind;
    }
    void kindsWithoutAReaderGiveNothing()
    {
        QFETCH(int, kind);
        SettingsFixture fixture;
        const QString id = fixture.add(records::selfHosted(records::openVpnContainer()));
        QVERIFY(!StoredServer::readAs(fixture.servers, id, ServerConfigType(kind)));
        // Reading the same record as self-hosted succeeds, so the empty results above come from
        // the kind asked for and not from a record that cannot be read.
        QVERIFY(StoredServer::readAs(fixture.servers, id, ServerConfigType::SelfHosted));
    }

    // With site split tunnelling on, a strict profile goes out as it is
    // stored, still of the shape the service runs: the factory builds the
    // smart mode from it, and plain OpenVPN under the global mode.
    void strictProfileGoesOutAsStoredWithSiteSplitOn_data()
    {
        QTest::addColumn<QString>("trafficMode");
        QTest::addColumn<bool>("smart");
        QTest::newRow("smart") << "smart" << true;
        QTest::newRow("global") << "global" << false;
    }
    void strictProfileGoesOutAsStoredWithSiteSplitOn()
    {
        QFETCH(QString, trafficMode);
        QFETCH(bool, smart);
        ConnectionRig rig;
        // Set through a default-constructed QSettings and not through the rig's repositories; the
        // last statement of the test removes it again.
        QSettings().setValue(QStringLiteral("KestrelYardV4/trafficMode"), trafficMode);
        rig.fixture.settings.setVpnSites(RouteMode::VpnOnlyForwardSites, {{"198.51.100.0/24", QString()}});
        rig.fixture.settings.setRouteMode(RouteMode::VpnOnlyForwardSites);
        rig.fixture.settings.setSitesSplitTunnelingEnabled(true);
        const QString profile = udp_profile::strictProfile();
        const QJsonObject openvpn{{"last_config", records::compact({{"config", profile}})}};
        const QString id = rig.fixture.add(records::selfHosted({{"container", "corvel-openvpn"}, {"openvpn", openvpn}}));
        ConnectionController controller(&rig.fixture.servers, &rig.fixture.settings, &rig.vpn);

        QJsonObject configuration;
        DockerContainer container = DockerContainer::None;
        QCOMPARE(controller.prepareVpnConfiguration(id, &configuration, &container), ErrorCode::NoError);
        QCOMPARE(container, DockerContainer::OpenVpn);
        const QString sent = configuration.value("openvpn_config_data").toObject().value("config").toString();
        // Compared as whole text, so a single line added for the split sites, such as a route,
        // would fail here.
        QCOMPARE(sent, profile);
        QVERIFY(parseUdpProfile(sent));
        // Calls the real static factory instead of the rig's scripted one, because the class it
        // picks is what is being tested. The protocol is built and destroyed but never started.
        const std::unique_ptr<VpnProtocol> built(VpnProtocol::factory(container, configuration));
        QVERIFY(built);
        QCOMPARE(qobject_cast<KyOpenVpnSmartProtocol *>(built.get()) != nullptr, smart);
        // Together the two casts also require that the smart protocol is not a kind of
        // OpenVpnProtocol: in the "smart" row this cast has to give null.
        QCOMPARE(qobject_cast<OpenVpnProtocol *>(built.get()) != nullptr, !smart);
        QSettings().remove(QStringLiteral("KestrelYardV4/trafficMode"));
    }

    // A profile the service would refuse never leaves: the window is told
    // which line is to blame, with an error of its own.
    void unsupportedProfileIsRefusedBeforeTheRequest_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("named");
        const QString runnable =
            records::openVpnContainer().value("openvpn").toObject().value("last_config").toString();
        // The stored client document is itself a string of JSON, so it is parsed again to get the
        // profile text. The rows each change one thing in this runnable text, which ties the
        // refusal to that change.
        const QString text = QJsonDocument::fromJson(runnable.toUtf8()).object().value("config").toString();
        QTest::newRow("script directive") << text + "up /etc/evil.sh\n" << "\"up\"";
        // The "#" and 260 letters make one line of 261 characters. Being a comment does not excuse
        // it: the length itself is refused.
        QTest::newRow("hidden after a long comment") << text + "#" + QString(260, 'x') + "\n" << "longer than OpenVPN reads";
        // replace() edits in place, so it works on a copy and the other rows keep the unchanged
        // text. The profile then begins with "client", "proto tcp-server", "dev tun".
        QTest::newRow("TCP server mode") << QString(text).replace("client\n", "client\nproto tcp-server\n")
                                         << "\"proto\"";
        QTest::newRow("no remote") << QString(text).replace("remote 203.0.113.5 1194 udp\n", "") << "\"remote\"";
    }
    void unsupportedProfileIsRefusedBeforeTheRequest()
    {
        QFETCH(QString, profile);
        QFETCH(QString, named);
        ConnectionRig rig;
        const QJsonObject openvpn{{"last_config", records::compact({{"config", profile}})}};
        const QString id = rig.fixture.add(records::selfHosted({{"container", "corvel-openvpn"}, {"openvpn", openvpn}}));
        ConnectionController controller(&rig.fixture.servers, &rig.fixture.settings, &rig.vpn);
        QSignalSpy requests(&controller, &ConnectionController::openConnectionRequested);
        QCOMPARE(controller.openConnection(id), ErrorCode::OpenVpnProfileNotSupported);
        // Needs no waiting, since the request signal is emitted inside openConnection(), as the
        // test with two opens also relies on.
        QCOMPARE(requests.count(), 0);
        QVERIFY2(controller.lastProfileRefusalText().contains(named), qPrintable(controller.lastProfileRefusalText()));
        QVERIFY(controller.lastProfileRefusalText().startsWith("This OpenVPN profile is not supported"));

        // The next open of a runnable profile forgets the refusal.
        const QString good = rig.fixture.add(records::selfHosted(records::openVpnContainer()));
        QCOMPARE(controller.openConnection(good), ErrorCode::NoError);
        QVERIFY(controller.lastProfileRefusalText().isEmpty());
    }

    // Either end, the user's disconnect or the window's stop that keeps
    // the kill switch's block, overtakes an open not yet carried out.
    void openThenCloseMakesTheOpenStale_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::newRow("the user's disconnect") << true;
        QTest::newRow("a stop keeping the block") << false;
    }
    void openThenCloseMakesTheOpenStale()
    {
        QFETCH(bool, byUser);
        ConnectionRig rig;
        const QString id = rig.fixture.add(records::selfHosted(records::openVpnContainer()));
        ConnectionController controller(&rig.fixture.servers, &rig.fixture.settings, &rig.vpn);
        QSignalSpy spy(&controller, &ConnectionController::connectionStateChanged);
        // NoError means that the request was accepted, not that a tunnel is up. The close follows
        // without a return to the event loop, so it comes before the open is carried out.
        QCOMPARE(controller.openConnection(id), ErrorCode::NoError);
        if (byUser)
            controller.disconnectByUser();
        else
            controller.stopTunnelKeepingBlock();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<Vpn::ConnectionState>(), Vpn::Disconnected);
        // The rig's factory notes a call before it does anything else, so an empty list proves
        // that no protocol was even asked for.
        QVERIFY(rig.factoryCalls.isEmpty());
        QVERIFY(!controller.isConnected());
    }

    // Two opens in a row from the same thread: both are accepted and posted, and the connection
    // has to drop the first when it gets to it.
    void onlyTheLastOfTwoOpensIsHandled()
    {
        ConnectionRig rig;
        const QString first = rig.fixture.add(records::selfHosted(records::openVpnContainer()));
        const QString second = rig.fixture.add(records::native(records::xrayContainer("tls")));
        ConnectionController controller(&rig.fixture.servers, &rig.fixture.settings, &rig.vpn);
        QSignalSpy requests(&controller, &ConnectionController::openConnectionRequested);
        QCOMPARE(controller.openConnection(first), ErrorCode::NoError);
        QCOMPARE(controller.openConnection(second), ErrorCode::NoError);
        QCOMPARE(requests.count(), 2); // both saw their own number as the latest
        // Compares the whole list. Had the first open been handled, the list would begin with
        // OpenVpn and could never become equal, so the check would time out.
        QTRY_COMPARE(rig.factoryCalls, QList<DockerContainer>{DockerContainer::Xray});
        QCOMPARE(rig.vpn.vpnConfiguration().value("hostName").toString(), "203.0.113.6");
        // The scripted protocol reports no state by itself; the test raises Connected in its place
        // and expects the controller to follow.
        rig.current()->setConnectionState(Vpn::Connected);
        QVERIFY(controller.isConnected());
    }

    void badRecordsPostNothing()
    {
        ConnectionRig rig;
        ConnectionController controller(&rig.fixture.servers, &rig.fixture.settings, &rig.vpn);
        QSignalSpy requests(&controller, &ConnectionController::openConnectionRequested);
        QCOMPARE(controller.openConnection("no-such-id"), ErrorCode::InternalError);
        // With no repositories there is nowhere to look the id up, and the controller must answer
        // with an error instead of using the null pointers.
        ConnectionController withoutRepositories(nullptr, nullptr, &rig.vpn);
        QCOMPARE(withoutRepositories.openConnection("x"), ErrorCode::InternalError);
        QCOMPARE(requests.count(), 0);
    }

    void gatewayPayloadsGoOutBeforeTheRequest()
    {
        QUdpSocket receiver;
        // Port 0 makes the system choose a free port, which is then written into the record's
        // endpoint, so the datagram comes back to this socket.
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        QJsonObject record = records::gateway(records::openVpnContainer());
        // The payload is given as hex bytes in a tag: 4b is "K" and 59 is "Y", so the receiver
        // must get the two bytes "KY" and not the tag's text.
        record.insert("send_payload", QJsonArray{QJsonObject{{"endpoint", QStringLiteral("127.0.0.1:%1").arg(receiver.localPort())},
                                                             {"protocol", "udp"},
                                                             {"payload", "<b 4b59>"}}});
        ConnectionRig rig;
        const QString id = rig.fixture.add(record);
        ConnectionController controller(&rig.fixture.servers, &rig.fixture.settings, &rig.vpn);
        QCOMPARE(controller.openConnection(id), ErrorCode::NoError);
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        QCOMPARE(receiver.receiveDatagram().data(), QByteArray("KY"));
    }

    // The connection lives on the worker thread, as in the program: its
    // state, last error and notices reach the window's thread safely.
    void workerThreadStateReachesTheWindow()
    {
        SettingsFixture fixture;
        fixture.settings.setAppsSplitTunnelingEnabled(true);
        // Per-application splitting is switched on with one application listed, which is what
        // makes the connection send the notice checked below.
        fixture.settings.setVpnApps(AppsRouteMode::VpnAllApps, {{"Web", "org.web", ""}});
        const QString id = fixture.add(records::selfHosted(records::openVpnContainer()));

        QThread worker;
        // Has no parent, because a QObject with a parent cannot be moved to another thread. It is
        // deleted through deleteLater when the worker finishes, so nothing here deletes it.
        auto *vpn = new VpnConnection(&fixture.servers, &fixture.settings);
        // A factory that returns null makes the open fail with InternalError without any tunnel.
        // It is set before the move, while this thread still owns the connection.
        vpn->setProtocolFactory([](DockerContainer, const QJsonObject &) { return nullptr; });
        vpn->moveToThread(&worker);
        connect(&worker, &QThread::finished, vpn, &QObject::deleteLater);
        worker.start();

        ConnectionController controller(&fixture.servers, &fixture.settings, vpn);
        QSignalSpy states(&controller, &ConnectionController::connectionStateChanged);
        QSignalSpy notices(&controller, &ConnectionController::connectionNotice);
        QCOMPARE(controller.openConnection(id), ErrorCode::NoError);
        QTRY_COMPARE(states.count(), 2);
        QCOMPARE(states.at(1).at(0).value<Vpn::ConnectionState>(), Vpn::Error);
        // Checked without waiting, so the notice must have reached this thread no later than the
        // second state did.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(),
                 "Per-application split tunnelling is not available; all applications use the tunnel");
        QCOMPARE(controller.getLastConnectionError(), ErrorCode::InternalError);
        QVERIFY(!controller.isConnected());

        worker.quit();
        // The worker has to end before the locals go: destroying a running QThread aborts the
        // program, and the connection holds pointers to the fixture's repositories.
        QVERIFY(worker.wait(5000));
    }

    // Whether the service keeps the kill switch's block, as the connection
    // learns it, reaches the window's side of the controller.
    void killSwitchHoldIsForwarded()
    {
        SettingsFixture fixture;
        VpnConnection vpn(&fixture.servers, &fixture.settings);
        ConnectionController controller(&fixture.servers, &fixture.settings, &vpn);
        QSignalSpy held(&controller, &ConnectionController::killSwitchHeldChanged);
        // Emitted straight from the connection, so no service is involved. Both objects live in
        // this thread, and the count is checked without running the event loop.
        emit vpn.killSwitchHeldChanged(true);
        emit vpn.killSwitchHeldChanged(false);
        QCOMPARE(held.count(), 2);
        QCOMPARE(held.at(0).at(0).toBool(), true);
        QCOMPARE(held.at(1).at(0).toBool(), false);
    }

    void killSwitchRequestsNeedAConnection()
    {
        // Without a connection the requests must be harmless no-ops, and the last error is
        // reported as InternalError because there is nothing to ask.
        ConnectionController detached(nullptr, nullptr, nullptr);
        QSignalSpy spy(&detached, &ConnectionController::killSwitchModeChangedRequested);
        detached.requestKillSwitchModeChange(true);
        detached.disconnectByUser();
        detached.stopTunnelKeepingBlock();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(detached.getLastConnectionError(), ErrorCode::InternalError);

        ConnectionRig rig;
        ConnectionController controller(&rig.fixture.servers, &rig.fixture.settings, &rig.vpn);
        RecordingIpcService &service = *m_service->recording();
        // The recording is shared with earlier tests, whose calls would otherwise be counted here.
        service.clearCalls();
        controller.requestKillSwitchModeChange(true);
        // Then whether a block outlived the last run, for the window.
        QTRY_COMPARE(service.calls().size(), 2);
        // serviceCalls() joins a call's name and arguments with spaces, so the bool shows as
        // "true" and a call without arguments is its bare name. The list fixes the order too: the
        // mode is refreshed first, then the hold is queried.
        QCOMPARE(serviceCalls(service), QStringList({"refreshKillSwitch true", "isKillSwitchHeld"}));
    }
};

// Runs on a QCoreApplication, which needs no display but still provides the event loop that the
// queued requests and signals depend on.
QTEST_GUILESS_MAIN(TestConnectionController)
#include "tst_connectioncontroller.moc"
