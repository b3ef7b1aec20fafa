#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTranslator>
#include <QTest>

#include <atomic>

#include "client/account/checkout/checkout.h"
#include "client/connection/connectioncontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/connectionuicontroller.h"
#include "fakeprotocol.h"
#include "platform/checkout/checkoutruntime.h"
#include "platform/system/interactivesession.h"
#include "servedservice.h"
#include "serverrecords.h"
#include "settingsfixture.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

// The window's controller over the real connection path: the connection on a
// worker thread with scripted protocols, its states coming back queued as in
// the program, and the service's stand-in serving its socket. Every event the
// window could see is written to one journal.
struct Rig
{
    // Declared before the objects that are given pointers to its stores, and so destroyed after
    // them.
    SettingsFixture fixture;
    ServedService service;
    QThread worker;
    // Null when the rig is built without a connection. It is not owned by a smart pointer, since
    // it must be deleted on the worker thread.
    VpnConnection *vpn = nullptr;
    // The latest protocol made. The factory sets it on the worker thread while the test thread
    // polls it, hence the atomic.
    std::atomic<FakeProtocol *> protocol{nullptr};
    std::unique_ptr<ConnectionController> connection;
    std::unique_ptr<ServersController> servers;
    std::unique_ptr<ConnectionUiController> ui;
    // Written on the test thread only: each recording lambda has the window's controller as its
    // context, so Qt runs it in that object's thread.
    QStringList journal;

    // Without a connection the rig starts no worker thread, and opening a tunnel is refused with
    // error 101.
    explicit Rig(bool withConnection = true)
    {
        // Records a failure but does not leave the constructor, so the rest of the rig is still
        // built and can be torn down as usual.
        if (!service.start())
            QTest::qFail("the service's stand-in cannot serve its socket", __FILE__, __LINE__);
        if (withConnection) {
            // Made without a parent, because Qt refuses to move an object that has one to another
            // thread.
            vpn = new VpnConnection(&fixture.servers, &fixture.settings);
            // Set before the move and the start, while no other thread can be using the
            // connection.
            vpn->setProtocolFactory([this](DockerContainer, const QJsonObject &configuration) {
                auto *made = new FakeProtocol(configuration);
                protocol = made;
                return made;
            });
            vpn->moveToThread(&worker);
            // Qt still carries out deferred deletions as a thread finishes, so the connection is
            // deleted on its own thread once the event loop has ended.
            QObject::connect(&worker, &QThread::finished, vpn, &QObject::deleteLater);
            worker.start();
        }
        connection = std::make_unique<ConnectionController>(&fixture.servers, &fixture.settings, vpn);
        connection->setProcessList(&service);
        servers = std::make_unique<ServersController>(&fixture.servers, &fixture.settings);
        ui = std::make_unique<ConnectionUiController>(connection.get(), servers.get());
        // Must come last, as it connects to both the window's controller and the connection
        // controller. Signals emitted while they were being built are not in the journal.
        record();
    }

    // Takes the parts down from the window inwards: each controller goes before what it was given.
    // The worker must have ended before its QThread member is destroyed, as destroying a running
    // QThread aborts the program. The wait also means that the connection is gone while the stores
    // and the service still exist. In a rig without a connection the thread never started, and
    // wait() returns at once.
    ~Rig()
    {
        ui.reset();
        connection.reset();
        worker.quit();
        worker.wait();
    }

    // Puts the signals of both controllers into one list, so that their order relative to each
    // other can be tested. The window's controller is the context object throughout, and the
    // connections end with it.
    void record()
    {
        ConnectionUiController *c = ui.get();
        // The flags are read when the signal arrives and print as 0 or 1: "state 0 1
        // Connecting..." means not connected but in progress.
        QObject::connect(c, &ConnectionUiController::connectionStateChanged, c, [this, c] {
            journal << QStringLiteral("state %1 %2 %3")
                           .arg(c->isConnected())
                           .arg(c->isConnectionInProgress())
                           .arg(c->connectionStateText());
        });
        QObject::connect(c, &ConnectionUiController::connectionErrorOccurred, c,
                         [this](ErrorCode code) { journal << QStringLiteral("error %1").arg(int(code)); });
        QObject::connect(c, &ConnectionUiController::unsupportedConnectDrawerRequested, c,
                         [this] { journal << "drawer"; });
        QObject::connect(c, &ConnectionUiController::noInstalledContainers, c, [this] { journal << "no containers"; });
        QObject::connect(c, &ConnectionUiController::prepareConfig, c, [this] { journal << "prepare"; });
        QObject::connect(c, &ConnectionUiController::preparingConfig, c, [this] { journal << "preparing"; });
        // From here on the entries are requests passed down to the connection layer, not signals
        // meant for the window.
        QObject::connect(connection.get(), &ConnectionController::openConnectionRequested, c,
                         [this](const QString &serverId) { journal << "open " + serverId; });
        QObject::connect(connection.get(), &ConnectionController::disconnectByUserRequested, c,
                         [this] { journal << "close"; });
        QObject::connect(connection.get(), &ConnectionController::stopTunnelRequested, c,
                         [this] { journal << "stop keeping the block"; });
    }

    // Ends the update start-up as an accepting updater would.
    void acceptUpdateStartup()
    {
        // The handshake answers within the call, so the start-up is no longer pending when this
        // function returns.
        ui->setUpdateStartupHandshake([](UpdateStartupHandshake::Done done) { done(true); });
        ui->kyAcknowledgeUpdateStartup();
    }

    // The returned id is what the journal's "open" entry will carry.
    QString addDefault(const QJsonObject &record)
    {
        const QString id = fixture.add(record);
        servers->setDefaultServer(id);
        return id;
    }

    // A tunnel attempt whose protocol now waits on the worker thread.
    bool startTunnel()
    {
        // Returns false when the request is refused or the wait times out, so callers must check
        // the result.
        const QString id = addDefault(records::selfHosted(records::openVpnContainer()));
        if (connection->openConnection(id) != ErrorCode::NoError)
            return false;
        // Both conditions are needed: the protocol is made on the worker thread, but the state
        // reaches the window later, through the event loop that this wait keeps running.
        return QTest::qWaitFor([this] { return protocol.load() && ui->isConnectionInProgress(); });
    }

    // Runs the call on the worker thread and blocks until it is done. It needs a rig with a
    // connection, and calling it from the worker thread itself would deadlock. States set by the
    // call may still be queued for the test thread on return, so callers wait for the journal.
    void onWorker(const std::function<void()> &call)
    {
        QMetaObject::invokeMethod(vpn, call, Qt::BlockingQueuedConnection);
    }
};

} // namespace

// The window's connection controller: what the window binds to for each
// state, which requests reach the connection, how refusals are reported, the
// revoke guard and the QML interface's order.
class TestConnectionUiController : public QObject
{
    Q_OBJECT

private slots:
    // Lets the state travel as an argument of queued signals between the threads.
    void initTestCase() { qRegisterMetaType<Vpn::ConnectionState>(); }

    // Each row gives a state, the last error known at that time, and the whole journal expected
    // from entering the state.
    void stateMapping_data()
    {
        QTest::addColumn<Vpn::ConnectionState>("state");
        // 0 means that no error is set on the protocol.
        QTest::addColumn<int>("lastError");
        QTest::addColumn<QStringList>("seen");

        const int error = int(ErrorCode::KyDataPlaneUnavailable);
        // Only Unknown and Error report the last error, and they do so before the state entry.
        // With no error set they give the state alone.
        QTest::newRow("unknown") << Vpn::Unknown << error << QStringList{"error 805", "state 0 0 Connect"};
        QTest::newRow("unknown without error") << Vpn::Unknown << 0 << QStringList{"state 0 0 Connect"};
        // An error is set here and in the rows down to "reconnecting" to show that these states
        // leave it unreported.
        QTest::newRow("disconnected") << Vpn::Disconnected << error << QStringList{"state 0 0 Connect"};
        QTest::newRow("preparing") << Vpn::Preparing << error << QStringList{"state 0 1 Preparing..."};
        QTest::newRow("connecting") << Vpn::Connecting << error << QStringList{"state 0 1 Connecting..."};
        QTest::newRow("connected") << Vpn::Connected << error << QStringList{"state 1 0 Connected"};
        QTest::newRow("disconnecting") << Vpn::Disconnecting << error << QStringList{"state 0 1 Disconnecting..."};
        QTest::newRow("reconnecting") << Vpn::Reconnecting << error << QStringList{"state 0 1 Reconnecting..."};
        QTest::newRow("error") << Vpn::Error << error << QStringList{"error 805", "state 0 0 Connect"};
        QTest::newRow("error without error") << Vpn::Error << 0 << QStringList{"state 0 0 Connect"};
    }
    void stateMapping()
    {
        QFETCH(Vpn::ConnectionState, state);
        QFETCH(int, lastError);
        QFETCH(QStringList, seen);
        Rig rig;
        QVERIFY(rig.startTunnel());
        if (lastError != 0) {
            // The protocol's error also ends its attempt; the window sees that first.
            const int before = rig.journal.size();
            rig.onWorker([&] { rig.protocol.load()->setLastError(ErrorCode(lastError)); });
            // The error entry comes first and the state entry ends the sequence. Waiting for the
            // state keeps a late entry from landing in the journal after it is cleared below.
            QTRY_VERIFY(rig.journal.size() > before && rig.journal.last().startsWith("state"));
        }
        rig.journal.clear();

        rig.onWorker([&] { rig.vpn->setConnectionState(state); });

        // Waits for the closing state entry as above; stopping at the first entry would compare
        // "error 805" before its state had arrived.
        QTRY_VERIFY(!rig.journal.isEmpty() && rig.journal.last().startsWith("state"));
        QCOMPARE(rig.journal, seen);
    }

    // A local HTTP server counts the connections it accepts. As long as the manager reuses its
    // kept one the count stands still, and a higher count shows that the kept connection was
    // dropped.
    void connectedClearsTheNetworkManagersConnections()
    {
        QTcpServer server;
        // With no port given, the system picks a free one, which the URL below asks for.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int accepted = 0;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++accepted;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The reply gives its length and does not ask to close, so under HTTP/1.1 the
                    // connection stays open for the next request.
                    if (socket->readAll().contains("\r\n\r\n"))
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                });
            }
        });
        QNetworkAccessManager manager;
        // Keeps a proxy set on the machine from standing between the manager and the local server,
        // which would spoil the count.
        manager.setProxy(QNetworkProxy::NoProxy);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        const auto fetch = [&] {
            std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
            // The wait runs the event loop, which also serves the server's side, as both ends live
            // on this thread.
            return QTest::qWaitFor([&] { return reply->isFinished(); }) && reply->readAll() == "ok";
        };
        Rig rig(false);
        rig.ui->setNetworkAccessManager(&manager);

        QVERIFY(fetch());
        QVERIFY(fetch());
        QCOMPARE(accepted, 1); // the second request reused the connection
        // Connecting must not touch the kept connection yet; only Connected does.
        rig.connection->setConnectionState(Vpn::Connecting);
        QVERIFY(fetch());
        QCOMPARE(accepted, 1);
        rig.connection->setConnectionState(Vpn::Connected);
        QVERIFY(fetch());
        // The count rises from 1 to 2: the fetch after Connected needed a new connection.
        QCOMPARE(accepted, 2);
    }

    // Each row breaks one condition for opening a tunnel and names the one event that reports it.
    // The numbers in brackets are the error codes behind the refusals.
    void openConnection_data()
    {
        QTest::addColumn<QJsonObject>("record"); // empty: no server
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("serviceRunning");
        QTest::addColumn<bool>("withConnection");
        QTest::addColumn<QStringList>("seen"); // "open" stands for the request with the default id

        const QJsonObject openVpn = records::selfHosted(records::openVpnContainer());
        // Refused in silence: without permission the window hears nothing, and the same holds
        // while the update start-up is pending.
        QTest::newRow("not allowed") << openVpn << false << false << true << true << QStringList();
        QTest::newRow("update start-up pending") << openVpn << true << true << true << true << QStringList();
        // No error here, only a state entry that shows the window as disconnected.
        QTest::newRow("no default server") << QJsonObject() << true << false << true << true
                                           << QStringList{"state 0 0 Connect"};
        // This refusal and the next reach the window as signals of their own, so no "error 905" or
        // "error 902" may appear.
        QTest::newRow("legacy backend (905)") << records::legacy() << true << false << true << true
                                              << QStringList{"drawer"};
        QTest::newRow("no containers (902)") << records::selfHosted() << true << false << true << true
                                             << QStringList{"no containers"};
        QTest::newRow("open refused (101)") << openVpn << true << false << true << false << QStringList{"error 101"};
        QTest::newRow("service not running (103)") << openVpn << true << false << false << true
                                                   << QStringList{"error 103"};
        QTest::newRow("not on this platform (104)") << records::native(QJsonObject{{"container", "corvel-ssxray"}}) << true << false
                                                    << true << true << QStringList{"error 104"};
        QTest::newRow("legacy container (906)")
            << records::selfHosted(QJsonObject{{"container", "corvel-openvpn-cloak"}}) << true << false << true << true
            << QStringList{"error 906"};
        // The id exists only once the record has been added, so the test body completes this
        // entry.
        QTest::newRow("passes") << openVpn << true << false << true << true << QStringList{"open"};
    }
    void openConnection()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, allowed);
        QFETCH(bool, pending);
        QFETCH(bool, serviceRunning);
        QFETCH(bool, withConnection);
        QFETCH(QStringList, seen);
        Rig rig(withConnection);
        QVERIFY(rig.ui->kyUpdateStartupPending()); // this test runs as a client the updater started
        // For a pending row the handshake is never run, so the start-up stays as the process
        // arguments left it.
        if (!pending)
            rig.acceptUpdateStartup();
        QCOMPARE(rig.ui->kyUpdateStartupPending(), pending);
        const QString id = record.isEmpty() ? QString() : rig.addDefault(record);
        // The rig's constructor starts the service, so it has to be stopped afterwards.
        if (!serviceRunning)
            rig.service.stop();
        rig.ui->kyAllowConnection(allowed);
        // Permission alone is not enough: while the update start-up is pending, the property stays
        // false although the call asked for true.
        QCOMPARE(rig.ui->property("kyConnectionAllowed").toBool(), allowed && !pending);

        rig.ui->openConnection();

        // Anchored at both ends, so that only the bare word "open" gets the id.
        seen.replaceInStrings(QRegularExpression("^open$"), "open " + id);
        // Compared without waiting: the refusal or request must be in the journal when
        // openConnection() returns.
        QCOMPARE(rig.journal, seen);
    }

    // The button has one call for both directions, so the state decides whether it closes, opens
    // or only reports.
    void toggleConnection_data()
    {
        QTest::addColumn<Vpn::ConnectionState>("state");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QJsonObject>("record"); // empty: no server
        QTest::addColumn<QStringList>("seen");

        const QJsonObject openVpn = records::selfHosted(records::openVpnContainer());
        // Ending a tunnel needs no permission: these three rows close although connecting is not
        // allowed.
        QTest::newRow("connected, not allowed") << Vpn::Connected << false << openVpn << QStringList{"close"};
        QTest::newRow("connecting, not allowed") << Vpn::Connecting << false << openVpn << QStringList{"close"};
        QTest::newRow("disconnecting, not allowed") << Vpn::Disconnecting << false << openVpn << QStringList{"close"};
        // While preparing, the button neither closes nor starts again; the window is only told
        // that preparation is running.
        QTest::newRow("preparing") << Vpn::Preparing << true << openVpn << QStringList{"preparing"};
        QTest::newRow("disconnected, not allowed") << Vpn::Disconnected << false << openVpn << QStringList();
        // Passing the pre-check asks the window to prepare the configuration. No "open" entry
        // follows from the toggle itself.
        QTest::newRow("passes the pre-check") << Vpn::Disconnected << true << openVpn << QStringList{"prepare"};
        // Nothing at all is reported here, unlike openConnection(), which gives a state entry in
        // the same case.
        QTest::newRow("no default server") << Vpn::Disconnected << true << QJsonObject() << QStringList();
        QTest::newRow("legacy backend (905)") << Vpn::Error << true << records::legacy() << QStringList{"drawer"};
    }
    void toggleConnection()
    {
        QFETCH(Vpn::ConnectionState, state);
        QFETCH(bool, allowed);
        QFETCH(QJsonObject, record);
        QFETCH(QStringList, seen);
        Rig rig;
        rig.acceptUpdateStartup();
        if (!record.isEmpty())
            rig.addDefault(record);
        rig.ui->kyAllowConnection(allowed);
        rig.connection->setConnectionState(state);
        // Setting the state writes entries too, such as an error followed by a state; only those
        // of the toggle should be compared.
        rig.journal.clear();

        rig.ui->toggleConnection();

        QCOMPARE(rig.journal, seen);
    }

    // The journal is still empty right after the signal and fills only once the event loop runs.
    // The window's own handler of the click can therefore finish first, for example by changing
    // the permission that the toggle then reads.
    void theConnectButtonTogglesAfterItsHandler()
    {
        Rig rig;
        rig.acceptUpdateStartup();
        rig.addDefault(records::selfHosted(records::openVpnContainer()));
        rig.ui->kyAllowConnection(true);
        emit rig.ui->connectButtonClicked();
        QVERIFY(rig.journal.isEmpty());
        QTRY_COMPARE(rig.journal, QStringList{"prepare"});
    }

    void perApplicationNoticeReachesTheWindowOncePerConnect()
    {
        Rig rig;
        rig.acceptUpdateStartup();
        rig.fixture.settings.setAppsSplitTunnelingEnabled(true);
        // Gives the enabled application split tunnelling an entry to act on, which is what brings
        // up the notice.
        rig.fixture.settings.setVpnApps(AppsRouteMode::VpnAllApps, {{"Web", "org.web", ""}});
        rig.addDefault(records::selfHosted(records::openVpnContainer()));
        QSignalSpy notices(rig.ui.get(), &ConnectionUiController::connectionNotice);
        rig.ui->kyAllowConnection(true);

        // The second round shows that the notice comes again with a new connect and is not limited
        // to the first one.
        for (int connects = 1; connects <= 2; ++connects) {
            rig.ui->openConnection();
            QTRY_COMPARE(notices.count(), connects);
            // Gives events already queued another turn, so that a second notice for the same
            // connect would be counted by the check below.
            QTest::qWait(0);
            QCOMPARE(notices.count(), connects);
        }
        // The text is the connection's own constant, passed on to the window unchanged.
        QCOMPARE(notices.first().first().toString(), VpnConnection::kAppSplitTunnellingUnavailable);
    }

    // The connection learns whether the service keeps the kill switch's
    // block, and whether another user set it; the window's properties
    // follow, told once per change.
    void killSwitchHoldReachesTheWindow()
    {
        Rig rig;
        QSignalSpy changes(rig.ui.get(), &ConnectionUiController::killSwitchHeldChanged);
        QVERIFY(!rig.ui->property("killSwitchHeld").toBool());
        // The test emits the connection's signal itself, so no tunnel and no real block are
        // needed.
        emit rig.connection->killSwitchHeldChanged(true);
        QTRY_COMPARE(changes.count(), 1);
        QVERIFY(rig.ui->property("killSwitchHeld").toBool());
        // Repeats the value already held. Of the two emissions only the one to false may be told,
        // which takes the count from 1 to 2 and not to 3.
        emit rig.connection->killSwitchHeldChanged(true);
        emit rig.connection->killSwitchHeldChanged(false);
        QTRY_COMPARE(changes.count(), 2);
        QVERIFY(!rig.ui->property("killSwitchHeld").toBool());

        // The same check for the second property: a repeated true is not told, a change to false
        // is.
        QSignalSpy owners(rig.ui.get(), &ConnectionUiController::heldBlockOwnerChanged);
        QVERIFY(!rig.ui->property("heldBlockAnotherUsers").toBool());
        emit rig.connection->heldBlockOwnerChanged(true);
        QTRY_COMPARE(owners.count(), 1);
        QVERIFY(rig.ui->property("heldBlockAnotherUsers").toBool());
        emit rig.connection->heldBlockOwnerChanged(true);
        emit rig.connection->heldBlockOwnerChanged(false);
        QTRY_COMPARE(owners.count(), 2);
    }

    // The window's two ends of a tunnel are two calls and two requests: the
    // user's disconnect, and a stop that keeps the kill switch's block.
    void theUsersDisconnectAndTheWindowsStopAreDistinctRequests()
    {
        Rig rig;
        rig.journal.clear();
        rig.ui->stopTunnel();
        rig.ui->disconnectByUser();
        rig.ui->stopTunnel();
        // The stop is called before and after the disconnect to show that neither call changes
        // what the other one requests.
        QCOMPARE(rig.journal, QStringList({ "stop keeping the block", "close", "stop keeping the block" }));
    }

    // The first row is the blocked case, and most of the others change one value of it. The guard
    // applies to the active server and container of a self-hosted record, while connecting or
    // connected.
    void revokeGuard_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<Vpn::ConnectionState>("state");
        QTest::addColumn<bool>("sameServer");
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("blocked");

        const QJsonObject mine = records::selfHosted(records::openVpnContainer()); // client "client-1"
        const int openVpn = int(DockerContainer::OpenVpn);
        QTest::newRow("equal id") << mine << Vpn::Connected << true << openVpn << "client-1" << true;
        // The match is containment, not equality: "ent-" lies within "client-1", so revoking it is
        // blocked as well.
        QTest::newRow("contained id") << mine << Vpn::Connected << true << openVpn << "ent-" << true;
        QTest::newRow("while connecting") << mine << Vpn::Connecting << true << openVpn << "client-1" << true;
        // Every string contains the empty one, so an empty id has to be ruled out separately or it
        // would always block.
        QTest::newRow("empty client id") << mine << Vpn::Connected << true << openVpn << "" << false;
        QTest::newRow("not connected") << mine << Vpn::Disconnected << true << openVpn << "client-1" << false;
        QTest::newRow("another server") << mine << Vpn::Connected << false << openVpn << "client-1" << false;
        QTest::newRow("another container") << mine << Vpn::Connected << true << int(DockerContainer::Xray)
                                           << "client-1" << false;
        // Containment runs one way only: "client-1" does not contain "client-12". The next row
        // shows that case counts.
        QTest::newRow("longer id") << mine << Vpn::Connected << true << openVpn << "client-12" << false;
        QTest::newRow("other case") << mine << Vpn::Connected << true << openVpn << "Client-1" << false;
        // Client id, container and state all match here; the kind of server alone lifts the block,
        // as in the native row.
        QTest::newRow("backend server") << records::gateway(records::openVpnContainer()) << Vpn::Connected << true
                                        << openVpn << "client-1" << false;
        QTest::newRow("native server") << records::native(records::openVpnContainer()) << Vpn::Connected << true
                                       << openVpn << "client-1" << false;
    }
    void revokeGuard()
    {
        QFETCH(QJsonObject, record);
        QFETCH(Vpn::ConnectionState, state);
        QFETCH(bool, sameServer);
        QFETCH(int, container);
        QFETCH(QString, clientId);
        QFETCH(bool, blocked);
        Rig rig;
        // Built from the same record as the self-hosted default, so in the "another server" row
        // only the server id differs.
        const QString other = rig.fixture.add(records::selfHosted(records::openVpnContainer()));
        const QString id = rig.addDefault(record);
        rig.connection->setConnectionState(state);
        QCOMPARE(rig.ui->isRevokeBlockedDuringActiveConnection(sameServer ? id : other, container, clientId), blocked);
    }

    void retranslatingInErrorChangesOnlyTheText()
    {
        class German : public QTranslator
        {
        public:
            // Translates a single text of a single context. The null string returned for the rest
            // makes Qt fall back to the source text.
            QString translate(const char *context, const char *source, const char *, int) const override
            {
                return QByteArray(context) == "ConnectionUiController" && QByteArray(source) == "Connect"
                    ? QStringLiteral("Verbinden")
                    : QString();
            }
            // The base class would report itself empty, as no translation file is loaded; this
            // translator has its text in code.
            bool isEmpty() const override { return false; }
        } german;
        Rig rig(false); // no connection: the last error is 101
        rig.connection->setConnectionState(Vpn::Error);
        QCOMPARE(rig.journal, (QStringList{"error 101", "state 0 0 Connect"}));
        rig.journal.clear();

        QCoreApplication::installTranslator(&german);
        rig.ui->onTranslationsUpdated();
        // Removed before the comparison, because a failed QCOMPARE returns at once and would leave
        // the German text in place for the code that follows.
        QCoreApplication::removeTranslator(&german);

        // A second "error 101" here would mean that a change of language replays the error to the
        // user.
        QCOMPARE(rig.journal, QStringList{"state 0 0 Verbinden"});
    }

    void theQmlInterfaceKeepsItsOrder()
    {
        // The offsets skip what is inherited from QObject, so only the controller's own members
        // are compared.
        const QMetaObject &meta = ConnectionUiController::staticMetaObject;
        QStringList properties;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties << QString::fromLatin1(meta.property(i).name());
        // kyConnectionAllowed is not among them although other tests read it through property():
        // it is a dynamic property, set at run time and absent from the static meta-object.
        QCOMPARE(properties, (QStringList{"kyUpdateStartupPending", "isConnected", "isConnectionInProgress",
                                          "connectionStateText", "isDisconnecting", "killSwitchHeld",
                                          "heldBlockAnotherUsers"}));

        QStringList methods;
        // moc lists a method with a default argument once more without that argument, so adding or
        // dropping a default changes this list too.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        // Meta-method indexes follow this order: signals, then slots, then invokables, each in
        // order of declaration. Types are spelled as the header writes them, which is why the
        // namespace stands before ErrorCode. A new member has to be entered at its own place, not
        // just anywhere in its group.
        const QStringList expected = {
            // signals
            "kyUpdateStartupChanged()", "kySecureCheckoutClosed()", "kySecureCheckoutState(QString)",
            "kyPublicInformationReady(QString,bool,QString)", "kyTrayConnectRequested()",
            "kyTrayDisconnectRequested()", "kyTrayQuitRequested()", "connectionStateChanged()",
            "connectionErrorOccurred(corvel::ErrorCode)", "connectionRefusedWithDetail(corvel::ErrorCode,QString)",
            "connectButtonClicked()", "preparingConfig()",
            "prepareConfig()", "unsupportedConnectDrawerRequested()", "noInstalledContainers()",
            "connectionNotice(QString)", "killSwitchHeldChanged()", "heldBlockOwnerChanged()",
            "serviceReturned()",
            // slots
            "kyPreference(QString,QString)", "kyPreference(QString)", "kyCreateRequestId()",
            "kyStorePreference(QString,QString)", "kyAllowConnection(bool)", "kyBootMilliseconds()",
            "kyPrivateNineNodeTestAllowed()", "kyPrivateNineNodeRecord(QString,QVariantMap)",
            "kyRecordConnectionFailure(QString,QString,QVariantMap)", "toggleConnection()", "openConnection()",
            "disconnectByUser()", "stopTunnel()", "isRevokeBlockedDuringActiveConnection(QString,int,QString)",
            "getLastConnectionError()", "onConnectionStateChanged(Vpn::ConnectionState)", "onTranslationsUpdated()",
            "setKillSwitchHeld(bool)", "setHeldBlockAnotherUsers(bool)",
            // invokables
            "kyUiTimingBegin()", "kyUiTimingMark(double,int)", "kyCloseSecureCheckout()",
            "kyCheckoutEnvironmentStatus()", "kyOpenSecureCheckout(QString,QObject*,double)",
            "kyPreparePublicCheckout(QObject*,QString,double)", "kyDiscardPreparedCheckout()",
            "kyReadPublicInformation(QString,QString,QString)", "kyCancelPublicInformation()",
            "kyFormatLocalTime(QString,QString)", "kySha256(QString)", "kyOpenVpnUdpProfileValid(QString)",
            "kyOpenVpnUdpProfileMatches(QString,QString,int)", "kyAcknowledgeUpdateStartup()", "kyReadSession()",
            "kySaveSession(QString,QString)", "kyClearSession()", "kyReadDeletionReceipts()",
            "kySaveDeletionReceipt(QString,QString,QString)",
            "kySetDeletionReceiptState(QString,QString,QString,QString)",
            "kyClearDeletionReceipt(QString,QString,QString)", "kyArchiveLegacyDeletionReceipt()",
            "kyClearSessionIfTokenMatches(QString)", "kyCanRememberLogin()", "kyMacLocalTestReady()",
            "kyReadRememberedLogin()", "kySaveRememberedLogin(QString,QString)", "kyClearRememberedLogin()",
        };
        QCOMPARE(methods, expected);
    }

    void anUpdateStartupEndsOnceAndOpensTheGate()
    {
        Rig rig;
        QSignalSpy changed(rig.ui.get(), &ConnectionUiController::kyUpdateStartupChanged);
        // Keeps the handshake's callback, so that the test decides when the updater answers and
        // can look at the time before it.
        UpdateStartupHandshake::Done pending;
        int handshakes = 0;
        rig.ui->setUpdateStartupHandshake([&](UpdateStartupHandshake::Done done) {
            ++handshakes;
            pending = std::move(done);
        });
        rig.ui->kyAcknowledgeUpdateStartup();
        rig.ui->kyAcknowledgeUpdateStartup(); // every drawn frame asks again
        QCOMPARE(handshakes, 1);
        rig.ui->kyAllowConnection(true);
        // The handshake has begun but not ended, and the gate must stay shut until the answer
        // arrives.
        QVERIFY(!rig.ui->property("kyConnectionAllowed").toBool());
        pending(true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!rig.ui->kyUpdateStartupPending());
        // After the end, a further acknowledgement must not begin a second handshake.
        rig.ui->kyAcknowledgeUpdateStartup();
        QCOMPARE(handshakes, 1);
        // Permission is asked for again after the start-up has ended, and this time it takes
        // effect.
        rig.ui->kyAllowConnection(true);
        QVERIFY(rig.ui->property("kyConnectionAllowed").toBool());
    }

    void theAccountMembersAnswerAsWithoutAnEmbeddedBrowser()
    {
        Rig rig(false);
        ConnectionUiController &ui = *rig.ui;
        // The answers are JSON text, so a failure is a normal reply with "ok" false and not an
        // empty string.
        QCOMPARE(ui.kyReadRememberedLogin(), QString("{\"ok\":false}"));
        QVERIFY(!ui.kyCanRememberLogin());
        QVERIFY(!ui.kySaveRememberedLogin("user@example.org", "secret"));
        QVERIFY(!ui.kyClearRememberedLogin());
        QVERIFY(!ui.kyMacLocalTestReady());
        QVERIFY(!ui.kyOpenSecureCheckout("https://www.kestrelyard.example/", &ui, 1));
        QVERIFY(!ui.kyPreparePublicCheckout(&ui, "en", 1));
        // A malformed id or page is refused before anything is read.
        QVERIFY(!ui.kyReadPublicInformation("job 1", "features", "en"));
        QVERIFY(!ui.kyReadPublicInformation("job-1", "download", "en"));
        // The session is looked at before the browser runtime: without an interactive one the
        // answer is "unsupported-host".
        setInteractiveSessionForTests(false);
        QCOMPARE(ui.kyCheckoutEnvironmentStatus(), QString("unsupported-host"));
        setInteractiveSessionForTests(true);
        // With the session now accepted, the lack of a registered runtime is what the status
        // reports.
        setCheckoutBrowserRuntime(nullptr);
        QCOMPARE(ui.kyCheckoutEnvironmentStatus(), QString("runtime-missing"));
        setCheckoutRuntimeForTests(CheckoutRuntime::Available); // the test setting comes first
        QCOMPARE(ui.kyCheckoutEnvironmentStatus(), QString("available"));
        // These settings live outside the rig, so they are taken back here or later tests would
        // run with them.
        setCheckoutRuntimeForTests(std::nullopt);
        setInteractiveSessionForTests(std::nullopt);
    }

    // The kept sign-in and the deletion receipts go to the user's credential
    // store under the product's names, so only a throw-away keyring will do.
    void theAccountRecordsAreKeptInTheCredentialStore()
    {
        // Both conditions must hold: a session bus, through which the keyring is reached, and a
        // home folder below the temporary one. A developer's real home fails the second, so their
        // own records are not touched.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDir::homePath().startsWith(QDir::tempPath()))
            KY_FIXTURE_UNAVAILABLE("runs only with a throw-away HOME and keyring (scripts/run-tests.sh provides one)");
        Rig rig(false);
        ConnectionUiController &ui = *rig.ui;
        const QString id = "6f1c2a3b-1d2e-4f5a-9b8c-0d1e2f3a4b5c";
        QVERIFY(ui.kySaveSession("token-1", "user@example.org"));
        // Compared as text, which works because QJsonObject writes its keys in sorted order:
        // email, ok, token.
        QCOMPARE(ui.kyReadSession(), QString("{\"email\":\"user@example.org\",\"ok\":true,\"token\":\"token-1\"}"));
        QVERIFY(ui.kySaveDeletionReceipt(id, "owner-1", "token-1"));
        // The change of state names the same id, owner and token that the receipt was saved with,
        // and so does the removal below.
        QVERIFY(ui.kySetDeletionReceiptState(id, "owner-1", "token-1", "accepted"));
        QVERIFY(ui.kyReadDeletionReceipts().contains("\"state\":\"accepted\""));
        QVERIFY(ui.kyClearDeletionReceipt(id, "owner-1", "token-1"));
        // The token equals the saved one, so the session is cleared, which the next read confirms.
        QVERIFY(ui.kyClearSessionIfTokenMatches("token-1"));
        // An empty store is not a failure: "ok" stays true and the token is simply absent. The
        // receipts likewise come back as an empty list.
        QCOMPARE(ui.kyReadSession(), QString("{\"ok\":true}"));
        QCOMPARE(ui.kyReadDeletionReceipts(), QString("{\"ok\":true,\"receipts\":[]}"));
    }
};

// The controller reads the update start-up from the process's arguments: this
// test runs as a client that an updater started.
int main(int argc, char **argv)
{
    // A copy of the argument pointers, because the array handed to main() has no room for one
    // more.
    std::vector<char *> arguments(argv, argv + argc);
    // QCoreApplication keeps referring to the count and the arguments it was given, so this
    // buffer, the vector and the count must all outlive it. As locals declared before it, they do.
    QByteArray proof = ConnectionUiController::kUpdateProofArgument.toUtf8();
    arguments.push_back(proof.data());
    int count = int(arguments.size());
    QCoreApplication application(count, arguments.data());
    TestConnectionUiController test;
    // Passes only the first argc arguments on, since Qt Test would reject the appended one as an
    // unknown option. Started with 2 arguments, the application sees 3 and the test runner the
    // first 2.
    return QTest::qExec(&test, QCoreApplication::arguments().mid(0, argc));
}

#include "tst_connectionuicontroller.moc"
