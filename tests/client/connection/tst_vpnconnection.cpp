#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "client/connection/ipcconnectionservice.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/messageframing.h"
#include "common/ipc/rep_ipc_interface_source.h"
#include "support/connectionrig.h"
#include "tests/support/logcapture.h"
#include "support/serverrecords.h"

using namespace corvel;
using namespace corvel::ipctest;

namespace {

// A service that is not there: asking whether it answers waits, and what
// the thread's event loop delivers meanwhile is handled inside that wait.
class AbsentService : public ConnectionService
{
public:
    std::function<void()> whileWaiting;

    bool isReachable() override
    {
        if (const std::function<void()> delivered = std::exchange(whileWaiting, nullptr))
            delivered();
        return false;
    }
    bool flushDns() override { return false; }
    bool clearSavedRoutes() override { return false; }
    bool refreshKillSwitch(bool) override { return false; }
    bool releaseKillSwitch() override { return false; }
    bool isKillSwitchHeld() override { return false; }
    bool isHeldBlockAnotherUsers() override { return false; }
    bool restoreIpv6Routing() override { return false; }
    void routeAddList(const QString &, const QStringList &) override {}
    void routeDeleteList(const QString &, const QStringList &) override {}
    void flushDnsLater(QObject *, std::function<void(bool)> done) override { done(false); }
    void connectNetworkEvents(QObject *, const char *) override {}
};

// A service that answers until the test says it died, and again once it
// says it returned, keeping the kill switch's block as the real one does.
class VanishingService : public ConnectionService
{
public:
    bool answers = true;
    bool held = false;
    // A new number once the service was started again.
    quint64 connection = 1;
    QStringList calls;

    bool isReachable() override { return answers; }
    quint64 serviceConnection() override { return connection; }
    bool flushDns() override { return answers; }
    bool clearSavedRoutes() override { return answers; }
    bool refreshKillSwitch(bool) override { return answers; }
    bool releaseKillSwitch() override
    {
        calls << QStringLiteral("releaseKillSwitch");
        if (answers)
            held = false;
        return answers;
    }
    bool isKillSwitchHeld() override { return answers && held; }
    bool isHeldBlockAnotherUsers() override { return false; }
    bool restoreIpv6Routing() override
    {
        calls << QStringLiteral("restoreIpv6Routing");
        return answers;
    }
    void routeAddList(const QString &, const QStringList &) override {}
    void routeDeleteList(const QString &, const QStringList &) override {}
    void flushDnsLater(QObject *, std::function<void(bool)> done) override { done(answers); }
    void connectNetworkEvents(QObject *, const char *) override {}
};

// Runs the service watch's calls the rig holds, as their time comes.
void runServiceWatch(ConnectionRig &rig)
{
    const QList<ConnectionRig::Delayed> due = std::exchange(rig.delayed, {});
    for (const ConnectionRig::Delayed &call : due) {
        if (call.delayMs == VpnConnection::kServiceWatchMs && call.context)
            call.call();
        else
            rig.delayed << call;
    }
}

} // namespace

class TestVpnConnection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    std::unique_ptr<RecordingIpcService> m_service;

    // Every call sent so far, once the service has received them all: a
    // waited-for call behind them marks the end.
    QStringList settledCalls()
    {
        if (!IpcConnectionService().refreshKillSwitch(true))
            return {QStringLiteral("service did not answer")};
        QStringList calls = serviceCalls(*m_service);
        calls.removeLast();
        return calls;
    }

    // A tunnel whose service died under it: ended, its teardown never
    // confirmed. Null when it did not get there.
    QPointer<FakeProtocol> loseTheServiceUnderATunnel(ConnectionRig &rig, const std::shared_ptr<VanishingService> &service)
    {
        rig.vpn.setService(service);
        rig.connect();
        if (!rig.current())
            return {};
        rig.current()->setConnectionState(Vpn::Connected);
        service->answers = false;
        runServiceWatch(rig);
        if (rig.vpn.connectionState() != Vpn::Error)
            return {};
        rig.current()->teardownPending = true;
        return rig.current();
    }

    // A connection that came up on a protocol that flushes nothing itself.
    void connectAndComeUp(ConnectionRig &rig, DockerContainer container = DockerContainer::OpenVpn)
    {
        rig.connect(container);
        QVERIFY(rig.current());
        rig.current()->setConnectionState(Vpn::Connected);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connected);
    }

    // A tunnel up with the kill switch on, over a service the test can take away.
    void comeUpUnderTheKillSwitch(ConnectionRig &rig, const std::shared_ptr<VanishingService> &service)
    {
        rig.vpn.setService(service);
        rig.fixture.settings.setKillSwitchEnabled(true);
        connectAndComeUp(rig);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Vpn::ConnectionState>();
        qRegisterMetaType<ErrorCode>();
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        m_service = std::make_unique<RecordingIpcService>();
        QVERIFY(m_service->listen());
        QVERIFY(IpcConnectionService().isReachable());
    }
    void init() { m_service->clearCalls(); }
    void cleanupTestCase() { m_service.reset(); }

    void staleRequestsAreDroppedWithoutATrace()
    {
        ConnectionRig rig;
        QSignalSpy spy(&rig.vpn, &VpnConnection::connectionStateChanged);
        const quint64 older = rig.vpn.takeNewIntent();
        const quint64 newer = rig.vpn.takeNewIntent();
        {
            LogCapture log;
            rig.vpn.connectToVpnForIntent("a", DockerContainer::OpenVpn, ConnectionRig::request(), older);
            rig.vpn.disconnectByUserForIntent(older);
            QCOMPARE(log.lines(), QStringList());
        }
        QCOMPARE(spy.count(), 0);
        QVERIFY(rig.factoryCalls.isEmpty());

        rig.vpn.connectToVpnForIntent("a", DockerContainer::OpenVpn, ConnectionRig::request(), newer);
        QCOMPARE(rig.factoryCalls.size(), 1);
        QCOMPARE(rig.journal, QStringList({"prepare", "start"}));
    }

    void connectWhileConnectedStopsTheOldProtocolQuietly()
    {
        ConnectionRig rig;
        rig.configure = [](FakeProtocol &protocol) {
            protocol.onStop = [](FakeProtocol &self) { self.setConnectionState(Vpn::Disconnected); };
        };
        connectAndComeUp(rig);
        const QPointer<FakeProtocol> old = rig.current();
        QSignalSpy spy(&rig.vpn, &VpnConnection::connectionStateChanged);
        rig.journal.clear();

        rig.connect();
        QCOMPARE(signalledStates(spy), QList<int>{Vpn::Connecting});
        QCOMPARE(rig.journal, QStringList({"stop", "prepare", "start"}));
        QVERIFY(!old); // released with the last reference
        QVERIFY(!rig.current()->signalsBlocked());
    }

    void pendingTeardownRefusesANewProtocol()
    {
        ConnectionRig rig;
        rig.configure = [](FakeProtocol &protocol) {
            protocol.onStop = [](FakeProtocol &self) { self.teardownPending = true; };
        };
        connectAndComeUp(rig);
        QSignalSpy spy(&rig.vpn, &VpnConnection::connectionStateChanged);
        QSignalSpy errors(&rig.vpn, &VpnConnection::vpnProtocolError);

        rig.connect();
        QCOMPARE(signalledStates(spy), QList<int>{Vpn::Disconnecting});
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<ErrorCode>(), ErrorCode::CorvelServiceConnectionFailed);
        QCOMPARE(rig.factoryCalls.size(), 1);
    }

    void factoryMissEndsInErrorWithoutAnErrorSignal()
    {
        ConnectionRig rig;
        rig.factoryGivesNone = true;
        QSignalSpy spy(&rig.vpn, &VpnConnection::connectionStateChanged);
        QSignalSpy errors(&rig.vpn, &VpnConnection::vpnProtocolError);
        rig.connect(DockerContainer::Cwg);
        QCOMPARE(signalledStates(spy), QList<int>({Vpn::Connecting, Vpn::Error}));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(rig.vpn.lastError(), ErrorCode::InternalError);
    }

    void failedStartEndsTheAttempt_data()
    {
        QTest::addColumn<bool>("cleansUpItself");
        QTest::addColumn<QStringList>("journal");
        QTest::newRow("plain protocol") << false << QStringList{"prepare", "start"};
        QTest::newRow("a protocol that cleans up is stopped") << true << QStringList{"prepare", "start", "stop"};
    }
    void failedStartEndsTheAttempt()
    {
        QFETCH(bool, cleansUpItself);
        QFETCH(QStringList, journal);
        ConnectionRig rig;
        rig.configure = [cleansUpItself](FakeProtocol &protocol) {
            protocol.cleansUpItself = cleansUpItself;
            protocol.onStart = [](FakeProtocol &) { return ErrorCode::OpenVpnUnknownError; };
        };
        QSignalSpy errors(&rig.vpn, &VpnConnection::vpnProtocolError);
        rig.connect();
        QCOMPARE(rig.journal, journal);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Error);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<ErrorCode>(), ErrorCode::OpenVpnUnknownError);
    }

    void connectedInModeAllExceptSites()
    {
        ConnectionRig rig;
        // A tunnel with half-default routes keeps them: all but the sites go through it.
        rig.configure = [](FakeProtocol &protocol) { protocol.halfDefaultRoutes = true; };
        rig.fixture.settings.setSitesSplitTunnelingEnabled(true);
        rig.fixture.settings.setRouteMode(RouteMode::VpnAllExceptSites);
        rig.fixture.settings.setVpnSites(RouteMode::VpnAllExceptSites,
                                         {{"10.1.2.3", QStringList{}},
                                          {"a.example", QStringList{"10.5.0.0/16"}},
                                          {"b.example", QStringList{}},
                                          {"fe80::1", QStringList{}}});
        connectAndComeUp(rig);
        QCOMPARE(settledCalls(), QStringList({
                                     "flushDns",
                                     "routeAddList 10.8.0.1 1.1.1.1,1.0.0.1",
                                     "routeDeleteList 10.8.0.1 0.0.0.0/0",
                                     "routeAddList 10.8.0.1 0.0.0.0/1",
                                     "routeAddList 10.8.0.1 128.0.0.0/1",
                                     "routeAddList 192.168.1.1 203.0.113.5",
                                     "routeAddList 192.168.1.1 10.1.2.3,10.5.0.0/16",
                                 }));
        QCOMPARE(rig.lookups.size(), 2);

        // a.example resolves to what is routed already: no route, nothing
        // stored, no flush; b.example brings a new address.
        m_service->clearCalls();
        rig.lookups.at(0).done({"10.5.0.0/16"});
        rig.lookups.at(1).done({"10.7.7.7", "10.7.7.7"});
        QTRY_COMPARE(serviceCalls(*m_service), QStringList({"routeAddList 192.168.1.1 10.7.7.7", "flushDns"}));
        const QVariantMap stored = rig.fixture.settings.vpnSites(RouteMode::VpnAllExceptSites);
        QCOMPARE(stored.value("b.example").toStringList(), QStringList{"10.7.7.7"});
        QCOMPARE(stored.value("a.example").toStringList(), QStringList{"10.5.0.0/16"});
    }

    void lookupAfterTheConnectionDroppedIsIgnored()
    {
        ConnectionRig rig;
        rig.fixture.settings.setSitesSplitTunnelingEnabled(true);
        rig.fixture.settings.setRouteMode(RouteMode::VpnAllExceptSites);
        rig.fixture.settings.setVpnSites(RouteMode::VpnAllExceptSites, {{"b.example", QStringList{}}});
        connectAndComeUp(rig);
        rig.vpn.disconnectByUser();
        settledCalls();
        m_service->clearCalls();
        rig.lookups.at(0).done({"10.7.7.7"});
        QCOMPARE(settledCalls(), QStringList());
        QVERIFY(!rig.fixture.settings.vpnSites(RouteMode::VpnAllExceptSites).value("b.example").toStringList().contains("10.7.7.7"));
    }

    void connectedInModeOnlyTheseSites_data()
    {
        QTest::addColumn<bool>("dropBeforeDelay");
        QTest::addColumn<bool>("halfDefaultRoutes");
        QTest::addColumn<QString>("deleted");
        QTest::newRow("still connected") << false << false << "0.0.0.0/0";
        QTest::newRow("dropped meanwhile") << true << false << "0.0.0.0/0";
        // OpenVPN's own def1 routes would still carry everything.
        QTest::newRow("a tunnel with half-default routes")
            << false << true << "0.0.0.0/0,0.0.0.0/1,128.0.0.0/1";
    }
    void connectedInModeOnlyTheseSites()
    {
        QFETCH(bool, dropBeforeDelay);
        QFETCH(bool, halfDefaultRoutes);
        QFETCH(QString, deleted);
        ConnectionRig rig;
        rig.configure = [halfDefaultRoutes](FakeProtocol &protocol) { protocol.halfDefaultRoutes = halfDefaultRoutes; };
        rig.fixture.settings.setSitesSplitTunnelingEnabled(true);
        rig.fixture.settings.setRouteMode(RouteMode::VpnOnlyForwardSites);
        rig.fixture.settings.setVpnSites(RouteMode::VpnOnlyForwardSites, {{"10.1.2.3", QStringList{}}});
        connectAndComeUp(rig);
        QCOMPARE(settledCalls(), QStringList({"flushDns", "routeAddList 10.8.0.1 1.1.1.1,1.0.0.1",
                                              "routeDeleteList 10.8.0.1 " + deleted}));
        // Beside the service's watch.
        QCOMPARE(rig.delayed.size(), 2);
        const ConnectionRig::Delayed routing = rig.delayed.at(1);
        QCOMPARE(rig.delayed.at(0).delayMs, VpnConnection::kServiceWatchMs);
        QCOMPARE(routing.delayMs, 1000);
        QCOMPARE(routing.context.data(), rig.current());

        if (dropBeforeDelay)
            rig.current()->setConnectionState(Vpn::Error);
        m_service->clearCalls();
        routing.call();
        const QStringList calls = settledCalls();
        QCOMPARE(calls.contains("routeAddList 10.8.0.1 10.1.2.3"), !dropBeforeDelay);
    }

    // A tunnel that goes down by itself says Disconnecting too: its service
    // dying meanwhile (its stop, as the system stops it, ends the tunnel's
    // processes first) is a loss, and the block holds.
    void aTunnelGoingDownByItselfAsItsServiceDiesIsALoss()
    {
        const auto service = std::make_shared<VanishingService>();
        ConnectionRig rig;
        comeUpUnderTheKillSwitch(rig, service);
        QSignalSpy held(&rig.vpn, &VpnConnection::killSwitchHeldChanged);
        rig.current()->setConnectionState(Vpn::Disconnecting);
        service->answers = false;
        runServiceWatch(rig);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Error);
        QCOMPARE(held.count(), 1);
        QVERIFY(held.at(0).at(0).toBool());
    }

    // A site list longer than the service takes in one call goes in parts:
    // every address reaches the service and the connection to it stays (the
    // service closes one that sends a longer list).
    void aLongSiteListGoesInParts()
    {
        QVariantMap sites;
        const int count = 2 * int(kMaxRoutesPerCall) + 5;
        for (int i = 0; i < count; ++i)
            sites.insert(QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255), QStringList());
        ConnectionRig rig;
        rig.fixture.settings.setSitesSplitTunnelingEnabled(true);
        rig.fixture.settings.setRouteMode(RouteMode::VpnOnlyForwardSites);
        rig.fixture.settings.setVpnSites(RouteMode::VpnOnlyForwardSites, sites);
        connectAndComeUp(rig);
        settledCalls();
        m_service->clearCalls();
        const auto routing = std::find_if(rig.delayed.cbegin(), rig.delayed.cend(),
                                          [](const auto &call) { return call.delayMs == 1000; });
        QVERIFY(routing != rig.delayed.cend());
        routing->call();
        QVERIFY(!settledCalls().contains(QStringLiteral("service did not answer")));
        QSet<QString> routed;
        QList<qsizetype> parts;
        for (const RecordedIpcCall &call : m_service->calls("routeAddList")) {
            const QStringList addresses = call.arguments.at(1).toStringList();
            parts << addresses.size();
            routed.unite(QSet<QString>(addresses.cbegin(), addresses.cend()));
        }
        QCOMPARE(parts, QList<qsizetype>({ kMaxRoutesPerCall, kMaxRoutesPerCall, 5 }));
        QCOMPARE(routed.size(), count);
    }

    // Only a protocol that does not flush the resolver cache itself gets a
    // flush from the connection when it comes up.
    void comingUpFlushesDnsUnlessTheProtocolDoes_data()
    {
        QTest::addColumn<bool>("flushesItself");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("a protocol that leaves it to the connection")
            << false << QStringList{"flushDns", "routeAddList 10.8.0.1 1.1.1.1,1.0.0.1"};
        QTest::newRow("a protocol that flushes itself") << true << QStringList{"routeAddList 10.8.0.1 1.1.1.1,1.0.0.1"};
    }
    void comingUpFlushesDnsUnlessTheProtocolDoes()
    {
        QFETCH(bool, flushesItself);
        QFETCH(QStringList, calls);
        ConnectionRig rig;
        rig.configure = [flushesItself](FakeProtocol &protocol) { protocol.flushesDnsOnItsOwn = flushesItself; };
        connectAndComeUp(rig);
        QCOMPARE(settledCalls(), calls);
    }

    void endOfTunnelCleansUp_data()
    {
        QTest::addColumn<int>("endState");
        QTest::addColumn<bool>("cleansUpItself");
        QTest::addColumn<QStringList>("calls");
        const QStringList both{"isKillSwitchHeld", "flushDns", "clearSavedRoutes"};
        QTest::newRow("disconnected") << int(Vpn::Disconnected) << false << both;
        QTest::newRow("error") << int(Vpn::Error) << false << both;
        QTest::newRow("a protocol that cleans up itself") << int(Vpn::Error) << true << QStringList{};
    }
    void endOfTunnelCleansUp()
    {
        QFETCH(int, endState);
        QFETCH(bool, cleansUpItself);
        QFETCH(QStringList, calls);
        ConnectionRig rig;
        rig.configure = [cleansUpItself](FakeProtocol &protocol) { protocol.cleansUpItself = cleansUpItself; };
        rig.connect();
        settledCalls();
        m_service->clearCalls();
        rig.current()->setConnectionState(Vpn::ConnectionState(endState));
        QCOMPARE(settledCalls(), calls);
    }

    void networkChangeReconnectsOnlyWhenConnected()
    {
        ConnectionRig rig;
        rig.connect();
        rig.current()->setConnectionState(Vpn::Connecting);
        rig.journal.clear();
        {
            LogCapture log;
            m_service->emitOnService([](IpcInterfaceSource &source) { emit source.networkChanged(); });
            QTRY_VERIFY(log.contains("during inappropriate state: Connecting"));
        }
        QCOMPARE(rig.journal, QStringList());

        rig.current()->setConnectionState(Vpn::Connected);
        QSignalSpy spy(&rig.vpn, &VpnConnection::connectionStateChanged);
        m_service->emitOnService([](IpcInterfaceSource &source) { emit source.wakeup(); });
        QTRY_COMPARE(rig.journal, QStringList({"stop", "start"}));
        QCOMPARE(signalledStates(spy), QList<int>{Vpn::Reconnecting});
        QCOMPARE(rig.factoryCalls.size(), 1); // the same protocol goes on
    }

    // An older connect waits inside prepare while a newer request is handled.
    void newerRequestDuringANestedWaitWins_data()
    {
        QTest::addColumn<bool>("newerIsConnect");
        QTest::newRow("newer connect") << true;
        QTest::newRow("newer disconnect") << false;
    }
    void newerRequestDuringANestedWaitWins()
    {
        QFETCH(bool, newerIsConnect);
        ConnectionRig rig;
        bool nested = false;
        rig.configure = [&](FakeProtocol &protocol) {
            if (rig.protocols.size() > 0)
                return; // only the first (older) protocol waits
            protocol.onPrepare = [&](FakeProtocol &) {
                nested = true;
                const quint64 intent = rig.vpn.takeNewIntent();
                QMetaObject::invokeMethod(&rig.vpn, [&rig, intent, newerIsConnect] {
                    if (newerIsConnect)
                        rig.vpn.connectToVpnForIntent("b", DockerContainer::OpenVpn, ConnectionRig::request(), intent);
                    else
                        rig.vpn.disconnectByUserForIntent(intent);
                }, Qt::QueuedConnection);
                QEventLoop loop; // the blocking wait for a service reply
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
                loop.exec();
                return ErrorCode::NoError;
            };
        };
        QSignalSpy errors(&rig.vpn, &VpnConnection::vpnProtocolError);
        rig.connect();
        QVERIFY(nested);
        if (newerIsConnect) {
            // The older protocol was stopped by the newer request and never started.
            QCOMPARE(rig.journal, QStringList({"prepare", "stop", "prepare", "start"}));
            QCOMPARE(rig.protocols.size(), 2);
            QCOMPARE(rig.vpn.connectionState(), Vpn::Connecting);
        } else {
            QCOMPARE(rig.journal, QStringList({"prepare", "stop"}));
            QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        }
        QCOMPARE(errors.count(), 0);
    }

    // The service went away: a close arrives while the connect still asks
    // whether the service answers. The attempt ends there, its protocol
    // stopped and never prepared, and the connection reads Disconnected.
    void closeWhileAskingForAGoneServiceEndsTheAttempt()
    {
        ConnectionRig rig;
        const auto service = std::make_shared<AbsentService>();
        rig.vpn.setService(service);
        service->whileWaiting = [&rig] { rig.vpn.disconnectByUserForIntent(rig.vpn.takeNewIntent()); };
        QSignalSpy states(&rig.vpn, &VpnConnection::connectionStateChanged);
        rig.connect();
        QVERIFY(!service->whileWaiting);
        QCOMPARE(rig.journal, QStringList({"stop"}));
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        QCOMPARE(signalledStates(states).last(), int(Vpn::Disconnected));
    }

    // The work on Connected follows the container of the request, not the
    // container of the default server.
    void routesFollowTheRequestsContainer_data()
    {
        QTest::addColumn<QString>("defaultContainer");
        QTest::addColumn<DockerContainer>("requested");
        QTest::addColumn<bool>("routed");
        QTest::newRow("OpenVPN server while the default is WireGuard") << "corvel-wireguard" << DockerContainer::OpenVpn << true;
        QTest::newRow("WireGuard server while the default is OpenVPN") << "corvel-openvpn" << DockerContainer::WireGuard << false;
    }
    void routesFollowTheRequestsContainer()
    {
        QFETCH(QString, defaultContainer);
        QFETCH(DockerContainer, requested);
        QFETCH(bool, routed);
        ConnectionRig rig;
        const QString id = rig.fixture.add(records::selfHosted({{"container", defaultContainer}}));
        QVERIFY(!id.isEmpty());
        rig.fixture.servers.setDefaultServer(id);
        QCOMPARE(rig.fixture.servers.defaultServerId(), id);
        connectAndComeUp(rig, requested);
        QCOMPARE(settledCalls().contains("routeAddList 10.8.0.1 1.1.1.1,1.0.0.1"), routed);
    }

    void missingRepositoriesEndInError()
    {
        ConnectionRig rig;
        rig.vpn.setRepositories(nullptr, nullptr);
        LogCapture log;
        rig.connect();
        QCOMPARE(rig.vpn.connectionState(), Vpn::Error);
        QVERIFY(rig.factoryCalls.isEmpty());
        QVERIFY(log.contains("critical: VpnConnection::connectToVpn: repositories not initialized"));
        QVERIFY(log.contains("critical: VpnConnection::onConnectionStateChanged: repositories not initialized"));
        rig.vpn.addSitesRoutes("10.8.0.1", RouteMode::VpnOnlyForwardSites);
        QVERIFY(log.contains("critical: VpnConnection::addSitesRoutes: repositories not initialized"));
    }

    void appSplitTunnellingIsAnnouncedOncePerConnect()
    {
        ConnectionRig rig;
        rig.fixture.settings.setAppsSplitTunnelingEnabled(true);
        rig.fixture.settings.setAppsRouteMode(AppsRouteMode::VpnAllExceptApps);
        rig.fixture.settings.setVpnApps(AppsRouteMode::VpnAllExceptApps, {{"Web", "", "/usr/bin/web"}});
        QSignalSpy notices(&rig.vpn, &VpnConnection::connectionNotice);
        rig.connect();
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), VpnConnection::kAppSplitTunnellingUnavailable);
        // The connection still completes: every application uses the tunnel.
        QCOMPARE(rig.journal, QStringList({"prepare", "start"}));
        QCOMPARE(rig.vpn.vpnConfiguration().value("splitTunnelApps").toArray().size(), 1);
        rig.connect();
        QCOMPARE(notices.count(), 2);

        rig.fixture.settings.setVpnApps(AppsRouteMode::VpnAllExceptApps, {});
        rig.connect();
        QCOMPARE(notices.count(), 2);
    }

    void killSwitchModeChangeReachesTheService()
    {
        ConnectionRig rig;
        rig.vpn.onKillSwitchModeChanged(false);
        QCOMPARE(serviceCalls(*m_service), QStringList({"refreshKillSwitch false", "isKillSwitchHeld"}));
    }

    // A service that dies under a running tunnel ends it (never Connected
    // over a dead tunnel) with the block kept; once a service answers again
    // the user's disconnect lifts the block and ends, although the dead
    // service can never confirm the old protocol's teardown.
    void aServiceThatDiesEndsTheTunnelAndKeepsTheBlock()
    {
        const auto service = std::make_shared<VanishingService>();
        ConnectionRig rig;
        comeUpUnderTheKillSwitch(rig, service);
        service->held = true;
        QSignalSpy held(&rig.vpn, &VpnConnection::killSwitchHeldChanged);

        runServiceWatch(rig);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connected);
        service->answers = false;
        runServiceWatch(rig);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Error);
        QCOMPARE(rig.vpn.lastError(), ErrorCode::CorvelServiceNotRunning);
        QCOMPARE(held.count(), 1);
        QCOMPARE(held.at(0).at(0).toBool(), true);

        // The window's stop of the failed tunnel keeps the block.
        const QPointer<FakeProtocol> old = rig.current();
        old->teardownPending = true;
        rig.vpn.stopTunnel();
        QVERIFY(!service->calls.contains("releaseKillSwitch"));

        // Its last stop has returned: nothing is left to wait for.
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        service->answers = true;
        runServiceWatch(rig);
        QCOMPARE(held.count(), 1);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        rig.vpn.disconnectByUser();
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        QVERIFY(old);
        // The dead tunnel's IPv6 block goes with the user's disconnect too.
        QCOMPARE(service->calls, QStringList({ "releaseKillSwitch", "restoreIpv6Routing" }));
        QCOMPARE(held.count(), 2);
        QCOMPARE(held.at(1).at(0).toBool(), false);
        // Nothing left to follow: the watch ends.
        runServiceWatch(rig);
        QVERIFY(std::none_of(rig.delayed.cbegin(), rig.delayed.cend(),
                             [](const auto &call) { return call.delayMs == VpnConnection::kServiceWatchMs; }));
    }

    // A service lost and started again, whether or not the watch looked
    // while it was away (it may come back within one wait), ends the tunnel
    // it ran (its tunnel processes ended with it) with the block kept, and
    // says once that the service is back, so that the window restores the
    // connection at once; that connection does not wait for the dead
    // tunnel's teardown, which no service can confirm any more.
    void aServiceStartedAgainIsSeenAndItsTunnelIsOver_data()
    {
        QTest::addColumn<bool>("awayForALook");
        QTest::newRow("started again between two looks") << false;
        QTest::newRow("away for a look, then started again") << true;
    }
    void aServiceStartedAgainIsSeenAndItsTunnelIsOver()
    {
        QFETCH(bool, awayForALook);
        const auto service = std::make_shared<VanishingService>();
        ConnectionRig rig;
        comeUpUnderTheKillSwitch(rig, service);
        QSignalSpy returned(&rig.vpn, &VpnConnection::serviceReturned);
        runServiceWatch(rig);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connected);

        if (awayForALook) {
            service->answers = false;
            runServiceWatch(rig);
            QCOMPARE(rig.vpn.connectionState(), Vpn::Error);
        }
        service->answers = true;
        service->held = true;
        ++service->connection;
        runServiceWatch(rig);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Error);
        QCOMPARE(rig.vpn.lastError(), ErrorCode::CorvelServiceNotRunning);
        QCOMPARE(returned.count(), 1);
        runServiceWatch(rig);
        QCOMPARE(returned.count(), 1);

        const QPointer<FakeProtocol> old = rig.current();
        old->teardownPending = true;
        rig.connect();
        QCOMPARE(rig.factoryCalls.size(), 2);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connecting);
        QVERIFY(old);
        rig.current()->setConnectionState(Vpn::Connected);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connected);
        // The new tunnel is followed from the connection it runs on.
        runServiceWatch(rig);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connected);
        QCOMPARE(returned.count(), 1);
    }

    // The last stop of a dead service's tunnel may still run while the
    // next requests come in (its waits let them in): a new connection asked
    // meanwhile waits until that stop returned (or its longest wait passed),
    // never starting beside it; once it returned nothing is left to wait for.
    void aNewTunnelWaitsForTheStopOfADeadServicesTunnel_data()
    {
        QTest::addColumn<bool>("stopReturns");
        QTest::newRow("the stop returns") << true;
        QTest::newRow("its longest wait passes first") << false;
    }
    void aNewTunnelWaitsForTheStopOfADeadServicesTunnel()
    {
        QFETCH(bool, stopReturns);
        const auto service = std::make_shared<VanishingService>();
        ConnectionRig rig;
        const QPointer<FakeProtocol> old = loseTheServiceUnderATunnel(rig, service);
        QVERIFY(old);
        service->answers = true;
        bool inStop = false;
        qsizetype madeDuringTheStop = -1;
        old->onStop = [&](FakeProtocol &) {
            if (std::exchange(inStop, true))
                return;
            // Let in by the stop's waits: the window's stop, then a new connection.
            rig.vpn.stopTunnel();
            rig.connect();
            if (!stopReturns) {
                const auto longest = std::find_if(rig.delayed.cbegin(), rig.delayed.cend(), [](const auto &call) {
                    return call.delayMs == VpnConnection::kRetiredStopWaitMs;
                });
                if (longest != rig.delayed.cend())
                    longest->call();
            }
            madeDuringTheStop = rig.factoryCalls.size();
        };
        rig.vpn.disconnectByUser();
        QCOMPARE(madeDuringTheStop, stopReturns ? 1 : 2);
        QCOMPARE(rig.factoryCalls.size(), 2);
        // Kept, not destroyed: its stop may still be on the stack.
        QVERIFY(old);
        rig.current()->setConnectionState(Vpn::Connected);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connected);
    }

    // A dead service's tunnel whose own stop still runs (it ended itself,
    // and that stop's waits let the next connection in) is retired, and the
    // new tunnel starts once that stop reported its end, never beside it.
    void aNewTunnelWaitsForADeadServicesTunnelStillStoppingItself()
    {
        const auto service = std::make_shared<VanishingService>();
        ConnectionRig rig;
        const QPointer<FakeProtocol> old = loseTheServiceUnderATunnel(rig, service);
        QVERIFY(old);
        old->stopping = true;
        service->answers = true;
        rig.connect();
        QCOMPARE(rig.factoryCalls.size(), 1);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Connecting);
        old->stopping = false;
        emit old->protocolError(ErrorCode::CorvelServiceConnectionFailed);
        QTRY_COMPARE(rig.factoryCalls.size(), 2);
        QVERIFY(old);
    }

    // A window that starts while the service is away learns of the block it
    // kept once the service answers, and says so.
    void aWindowStartedWithoutTheServiceLearnsOfTheBlockWhenItReturns()
    {
        const auto service = std::make_shared<VanishingService>();
        service->answers = false;
        service->held = true;
        ConnectionRig rig;
        rig.vpn.setService(service);
        QSignalSpy held(&rig.vpn, &VpnConnection::killSwitchHeldChanged);
        rig.vpn.followService();
        runServiceWatch(rig);
        QCOMPARE(held.count(), 0);
        service->answers = true;
        runServiceWatch(rig);
        QCOMPARE(held.count(), 1);
        QCOMPARE(held.at(0).at(0).toBool(), true);
        QCOMPARE(rig.delayed.size(), 1);
    }

    // The service dies while the user's disconnect stops a tunnel: that is
    // no unasked end. The window says Disconnected, never a held block of
    // its own making, and the block the service kept through its end is
    // lifted (IPv6 routed again) once it answers; a connection asked before
    // that brings its own block, and nothing is lifted.
    void aDisconnectWhileTheServiceDiesIsCarriedOutOnItsReturn_data()
    {
        QTest::addColumn<bool>("connectFirst");
        QTest::newRow("the service returns") << false;
        QTest::newRow("a new connection before it returns") << true;
    }
    void aDisconnectWhileTheServiceDiesIsCarriedOutOnItsReturn()
    {
        QFETCH(bool, connectFirst);
        const auto service = std::make_shared<VanishingService>();
        ConnectionRig rig;
        comeUpUnderTheKillSwitch(rig, service);
        QSignalSpy held(&rig.vpn, &VpnConnection::killSwitchHeldChanged);
        rig.current()->onStop = [&](FakeProtocol &) {
            // The stop's waits let the service watch in.
            service->answers = false;
            service->held = true;
            runServiceWatch(rig);
        };
        rig.vpn.disconnectByUser();
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        QCOMPARE(held.count(), 0);
        QVERIFY(!service->calls.contains("releaseKillSwitch"));

        if (connectFirst) {
            rig.connect();
            QCOMPARE(rig.vpn.connectionState(), Vpn::Connecting);
        }
        service->answers = true;
        ++service->connection;
        runServiceWatch(rig);
        if (connectFirst) {
            QVERIFY(!service->calls.contains("releaseKillSwitch"));
            return;
        }
        QCOMPARE(service->calls, QStringList({ "releaseKillSwitch", "restoreIpv6Routing" }));
        QVERIFY(!service->held);
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        runServiceWatch(rig);
        QCOMPARE(service->calls.size(), 2);
    }

    // A tunnel whose attempt failed is stopped as its service dies: its
    // stop is left unconfirmed, which no service can ever confirm. The stop
    // ends (no held block of the window's own making: the service says
    // whether one stayed once it answers), and a new connection starts,
    // instead of waiting for a clean-up forever.
    void aStopNoServiceCanConfirmEnds_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("the window stops it") << "stop";
        QTest::newRow("a new connection") << "connect";
        QTest::newRow("the watch looks while its stop waits") << "stop, watch";
    }
    void aStopNoServiceCanConfirmEnds()
    {
        QFETCH(QString, then);
        const auto service = std::make_shared<VanishingService>();
        ConnectionRig rig;
        rig.vpn.setService(service);
        rig.fixture.settings.setKillSwitchEnabled(true);
        rig.connect();
        QVERIFY(rig.current());
        rig.current()->setConnectionState(Vpn::Disconnected);
        QSignalSpy held(&rig.vpn, &VpnConnection::killSwitchHeldChanged);
        rig.current()->teardownPending = true;
        // Dead before the stop, or while it waits.
        service->answers = then == "stop, watch";
        if (then == "connect") {
            rig.connect();
            QCOMPARE(rig.factoryCalls.size(), 2);
            QCOMPARE(rig.vpn.connectionState(), Vpn::Connecting);
            return;
        }
        rig.vpn.stopTunnel();
        if (then == "stop, watch") {
            QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnecting);
            service->answers = false;
            runServiceWatch(rig);
        }
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
        QCOMPARE(held.count(), 0);
    }

    // Only the user's disconnect lifts the block the kill switch holds; a
    // tunnel that ends by itself leaves it, and the window is told so.
    void onlyTheUsersDisconnectReleasesTheHold_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("released");
        QTest::addColumn<QList<bool>>("heldSignals");
        QTest::newRow("the tunnel died") << "error" << false << QList<bool>{true};
        QTest::newRow("the tunnel ended") << "disconnected" << false << QList<bool>{true};
        QTest::newRow("the user disconnected") << "user" << true << QList<bool>{};
        QTest::newRow("the user disconnected after the tunnel died") << "error, then user" << true
                                                                     << QList<bool>{true, false};
        // The window's own end of a tunnel (a failure, a give-up, a switch)
        // is no disconnect of the user's.
        QTest::newRow("the window stopped the tunnel") << "stop" << false << QList<bool>{true};
        QTest::newRow("the window stopped the tunnel twice") << "stop, stop" << false << QList<bool>{true};
        QTest::newRow("the user disconnected after the window stopped the tunnel") << "stop, user" << true
                                                                                   << QList<bool>{true, false};
    }
    void onlyTheUsersDisconnectReleasesTheHold()
    {
        QFETCH(QString, end);
        m_service->setAnswer("isKillSwitchHeld", IpcAnswer::value(true));
        const auto restore = qScopeGuard([this] { m_service->setAnswer("isKillSwitchHeld", IpcAnswer::value(false)); });
        ConnectionRig rig;
        connectAndComeUp(rig);
        settledCalls();
        m_service->clearCalls();
        QSignalSpy held(&rig.vpn, &VpnConnection::killSwitchHeldChanged);
        if (end.startsWith("error"))
            rig.current()->setConnectionState(Vpn::Error);
        else if (end == "disconnected")
            rig.current()->setConnectionState(Vpn::Disconnected);
        else if (end.startsWith("stop"))
            rig.vpn.stopTunnel();
        if (end == "stop, stop")
            rig.vpn.stopTunnel();
        if (end.endsWith("user")) {
            m_service->setAnswer("isKillSwitchHeld", IpcAnswer::value(false));
            rig.vpn.disconnectByUser();
        }
        QTEST(settledCalls().contains("releaseKillSwitch"), "released");
        QList<bool> signalled;
        for (const QList<QVariant> &arguments : std::as_const(held))
            signalled.append(arguments.at(0).toBool());
        QTEST(signalled, "heldSignals");
    }

    // Whose the held block is, as the service says, reaches the window: a
    // block another user set is told so, once per change.
    void anotherUsersHeldBlockIsTold()
    {
        m_service->setAnswer("isKillSwitchHeld", IpcAnswer::value(true));
        m_service->setAnswer("isHeldBlockAnotherUsers", IpcAnswer::value(true));
        const auto restore = qScopeGuard([this] {
            m_service->setAnswer("isKillSwitchHeld", IpcAnswer::value(false));
            m_service->setAnswer("isHeldBlockAnotherUsers", IpcAnswer::value(false));
        });
        ConnectionRig rig;
        connectAndComeUp(rig);
        settledCalls();
        m_service->clearCalls();
        QSignalSpy owner(&rig.vpn, &VpnConnection::heldBlockOwnerChanged);
        rig.current()->setConnectionState(Vpn::Error);
        QVERIFY(settledCalls().contains("isHeldBlockAnotherUsers"));
        QCOMPARE(owner.size(), 1);
        QVERIFY(owner.first().first().toBool());
    }

    // The window, and whoever probes the network once it says so, hears
    // "Disconnected" only after the service lifted the block: a protocol
    // that reports its own end while it stops must not overtake the lift.
    void theUsersDisconnectIsReportedOnceTheBlockIsLifted_data()
    {
        QTest::addColumn<bool>("protocolReportsItsEnd");
        QTest::newRow("the protocol reports its end while it stops") << true;
        QTest::newRow("the protocol reports nothing") << false;
    }
    void theUsersDisconnectIsReportedOnceTheBlockIsLifted()
    {
        QFETCH(bool, protocolReportsItsEnd);
        ConnectionRig rig;
        rig.configure = [protocolReportsItsEnd](FakeProtocol &protocol) {
            if (protocolReportsItsEnd)
                protocol.onStop = [](FakeProtocol &stopped) { stopped.setConnectionState(Vpn::Disconnected); };
        };
        connectAndComeUp(rig);
        settledCalls();
        m_service->clearCalls();
        QStringList callsWhenDisconnected;
        int disconnectedReports = 0;
        connect(&rig.vpn, &VpnConnection::connectionStateChanged, this, [&](Vpn::ConnectionState state) {
            if (state != Vpn::Disconnected)
                return;
            ++disconnectedReports;
            callsWhenDisconnected = serviceCalls(*m_service);
        });
        rig.vpn.disconnectByUser();
        QCOMPARE(disconnectedReports, 1);
        QVERIFY2(callsWhenDisconnected.contains("releaseKillSwitch"), qPrintable(callsWhenDisconnected.join(", ")));
        QCOMPARE(rig.vpn.connectionState(), Vpn::Disconnected);
    }
};

QTEST_GUILESS_MAIN(TestVpnConnection)
#include "tst_vpnconnection.moc"
