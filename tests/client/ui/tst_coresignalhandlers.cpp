/*
 * Each test builds the client's object graph around a CoreController, makes one object speak by
 * emitting its signal or calling it, and reads the effect on another object with QSignalSpy or a
 * getter. Graph owns that set-up: a test fills the store, calls build(), attaches its spies and
 * only then sends, because both a late record and a late spy would miss what matters. The VPN
 * connection lives on a worker thread and the client revocation on a pool, so results from there
 * are awaited, while plain forwarding is checked right after the emit. The two tests that manage
 * Xray clients share one sshd, started on demand and kept by the test object, and they check the
 * files left in the container as well as the models.
 */
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "client/account/controllers/apinewsuicontroller.h"
#include "client/account/models/apicountrymodel.h"
#include "client/base/pageloader.h"
#include "client/config/export/exportcontroller.h"
#include "client/config/import/importcontroller.h"
#include "client/connection/connectioncontroller.h"
#include "client/connection/vpnconnection.h"
#include "client/models/clientmanagementmodel.h"
#include "client/remotehost/ssh/client.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/servers/controllers/userscontroller.h"
#include "client/ui/controllers/connectionuicontroller.h"
#include "client/ui/controllers/installuicontroller.h"
#include "client/ui/controllers/serversuicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "client/ui/controllers/settingsuicontroller.h"
#include "client/ui/controllers/subscriptionuicontroller.h"
#include "client/ui/corecontroller.h"
#include "client/ui/coresignalhandlers.h"
#include "client/ui/pagecontroller.h"
#include "client/ui/tray/systemtraynotificationhandler.h"
#include "client/update/controllers/updateuicontroller.h"
#include "common/ipc/ipcclient.h"
#include "fakeprotocol.h"
#include "servedservice.h"
#include "serverrecords.h"
#include "settingsfixture.h"
#include "sshserverfixture.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// A and B are in the container from the start, at rows 0 and 1; C is the one clientManagement
// appends. Their differing first digits give the stored names "1111" and "2222".
const QString kClientA = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kClientB = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString kClientC = QStringLiteral("33333333-3333-4333-8333-333333333333");

using Send = std::function<void(CoreController &)>;
using Observe = std::function<QObject *(CoreController &)>;

} // namespace

// QFETCH and addColumn carry their values through the meta-type system, so the two function types
// must be declared to it. The macro specialises a Qt template and therefore has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(Observe)

// The wiring between the client's objects: the forwarding rows, the connect
// road from the window's request to the connection's open request, the
// automatic connection at start, the import follow-up and the tray.
class TestCoreSignalHandlers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tempDir;

    // The program's graph over a store of its own, with the connection on a
    // worker thread and scripted protocols, the service's stand-in serving
    // its socket.
    struct Graph
    {
        // Members go in reverse order of declaration, so the store and the service outlive the
        // worker, the connection and the core that use them. Keep the order when adding a member.
        SettingsFixture fixture;
        ServedService service;
        QThread worker;
        QSharedPointer<VpnConnection> vpn;
        std::unique_ptr<CoreController> core;

        // qFail records the failure but cannot return from the test that is constructing the
        // graph, so the test body still runs after it.
        Graph()
        {
            // With deleteLater as the deleter, the last reference may be dropped on any thread;
            // the object is then deleted by the event loop of the thread it lives in.
            vpn.reset(new VpnConnection(nullptr, nullptr), &QObject::deleteLater);
            // Whatever container is asked for, the connection gets a FakeProtocol made from the
            // configuration, so a test can reach Connecting without a VPN program.
            vpn->setProtocolFactory(
                [](DockerContainer, const QJsonObject &configuration) { return new FakeProtocol(configuration); });
            if (!service.start())
                QTest::qFail("the service's stand-in cannot serve its socket", __FILE__, __LINE__);
        }

        // The window makes the tray after its first frame; most tests want
        // it at once.
        enum class Tray { Now, Later };

        // To be called once per graph, after the records are in the store. The tray is made last,
        // since it needs the finished core.
        CoreController &build(Tray tray = Tray::Now)
        {
            core = std::make_unique<CoreController>(vpn, &fixture.store, nullptr);
            // An object can only be pushed away from the thread it lives in, so the move happens
            // here, on the creating thread, and before the worker starts handling events for it.
            vpn->moveToThread(&worker);
            worker.start();
            core->connectionController()->setProcessList(&service);
            // These tests have no window to open the connection gate, so it is opened here;
            // autoConnectAtStart closes it again to test the other way in.
            core->connectionUiController()->kyAllowConnection(true);
            if (tray == Tray::Now)
                core->signalHandlers()->initNotificationHandler();
            return *core;
        }

        // The core goes first, while the connection it talks to still has a running thread.
        // build() must have run: the blocking call below needs a started worker, and would
        // deadlock if the connection still lived on the calling thread.
        ~Graph()
        {
            core.reset();
            // Only the worker may move the connection off itself, so the move is run there, and
            // the call blocks until it is done. Left on the stopped worker, the connection would
            // have no event loop to carry out its deleteLater.
            QMetaObject::invokeMethod(vpn.data(), [this] { vpn->moveToThread(QCoreApplication::instance()->thread()); },
                                      Qt::BlockingQueuedConnection);
            // quit() merely asks the event loop to end; wait() is what makes sure that it has,
            // because destroying a QThread that still runs aborts the program.
            worker.quit();
            worker.wait();
        }

        // Writes through the fixture and not through the core, so tests call it before build().
        // The id returned is the one the store gave the record.
        QString addDefault(const QJsonObject &record)
        {
            const QString id = fixture.add(record);
            fixture.servers.setDefaultServer(id);
            return id;
        }
    };

    // Reduces a spy to the sequence of states it saw, so a test can compare order and number at
    // once: one drop to Disconnected is a list of one. The spied signal must have the state as its
    // first argument.
    static QList<int> states(const QSignalSpy &spy)
    {
        QList<int> seen;
        for (const QList<QVariant> &call : spy)
            seen << call.first().value<Vpn::ConnectionState>();
        return seen;
    }

    // Set only once the sshd runs and the SSH client is configured, so a non-null pointer means
    // both. It is declared after m_tempDir and so is destroyed before that directory is removed.
    std::unique_ptr<SshServerFixture> m_sshd;
    // Empty while nothing has failed. A kept text also stops further attempts, so a machine
    // without a usable sshd pays for one failed start and not for one per test.
    QString m_sshdProblem;

    // A real sshd with folder containers, started on first use.
    SshServerFixture *clientsServer(QString &problem)
    {
        // Three cases: already running, already failed, or not tried yet. Only the last enters the
        // block; the others fall through to the stored pointer and text.
        if (!m_sshd && m_sshdProblem.isEmpty()) {
            auto sshd = std::make_unique<SshServerFixture>();
            m_sshdProblem = sshd->start();
            // Each step runs only if the earlier ones left the problem empty, so the text reported
            // is that of the first failure.
            const QString knownHosts = m_sshdProblem.isEmpty() ? sshd->writeKnownHostsFile() : QString();
            if (m_sshdProblem.isEmpty() && knownHosts.isEmpty())
                m_sshdProblem = QStringLiteral("no known-hosts file");
            if (m_sshdProblem.isEmpty()) {
                libssh::ClientSettings settings;
                settings.knownHostsFile = knownHosts;
                // Names a path from the fixture in place of the system-wide file, so host keys
                // known to the machine cannot sway the result.
                settings.globalKnownHostsFile = sshd->path("no_global_known_hosts");
                settings.connectTimeout = std::chrono::seconds(30);
                settings.inactivityLimit = std::chrono::seconds(60);
                // These settings belong to the client as a whole and not to one connection, so
                // they stay in force for the tests that follow.
                libssh::Client::setSettings(settings);
                // Handed over last: on a failure above, the local pointer destroys the fixture
                // when the block ends and the member stays null.
                m_sshd = std::move(sshd);
            }
        }
        // The caller gets either a server and an empty text, or null and the reason.
        problem = m_sshdProblem;
        return m_sshd.get();
    }

    // A self-hosted record whose login leads to the local sshd. The port is asked of the fixture,
    // so the sshd must have been started before.
    static QJsonObject sshRecord(const SshServerFixture &sshd)
    {
        QJsonObject record = records::selfHosted(records::xrayContainer("reality"));
        record.insert("hostName", "127.0.0.1");
        record.insert("userName", SshServerFixture::kPasswordUser);
        record.insert("password", SshServerFixture::kPassword);
        record.insert("port", sshd.port());
        return record;
    }

    // The login user owns what the container holds, as the server's root
    // would.
    static bool writeOwned(const QString &path, const QByteArray &data)
    {
        // The directory has to exist before the file can be opened for writing; mkpath makes all
        // missing levels and is content if they are there.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A short write counts as a failure too. Empty data passes, since 0 bytes written equals a
        // size of 0, and that is how the .hold-cp marker is made.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            return false;
        file.close();
        ky::test::TestProcess chown;
        // The change of owner starts at the file's directory and goes down. For
        // opt/corvel/xray/server.json that is the xray directory with all it holds, not the levels
        // above; for .hold-cp it is the whole container root.
        chown.start("chown", {"-R", SshServerFixture::kPasswordUser, QFileInfo(path).path()});
        // A chown that is still running after ten seconds counts as a failure, as does a non-zero
        // exit code.
        return chown.waitForFinished(10000) && chown.exitCode() == 0;
    }

    // A fresh corvel-xray with two users and a table naming them.
    QString xrayContainerWithClients(SshServerFixture &sshd)
    {
        // The path returned is the container's root folder on this machine, so the tests can read
        // the files directly while the client reaches them over SSH.
        const QString root = sshd.createContainer("corvel-xray");
        // A marker left from an earlier use of the container would hold back the copies of the
        // next test.
        QFile::remove(root + "/.hold-cp");
        QJsonArray users;
        QJsonArray table;
        // One loop fills both lists, so the table's row and the Xray user of a client have the
        // same index: 0 is A and 1 is B.
        for (const QString &id : {kClientA, kClientB}) {
            users.append(QJsonObject{{"id", id}, {"flow", "xtls-rprx-vision"}});
            table.append(QJsonObject{{"clientId", id}, {"userData", QJsonObject{{"clientName", id.left(4)}}}});
        }
        // The nesting is inbounds, first entry, settings, clients; xrayIds walks the same path
        // back, so the two must change together.
        const QJsonObject server{{"inbounds", QJsonArray{QJsonObject{{"protocol", "vless"},
                                                                      {"settings", QJsonObject{{"clients", users}}}}}}};
        // A failure only warns, and the root is returned all the same; the test then stops at its
        // first comparison against the missing clients.
        if (!writeOwned(root + "/opt/corvel/xray/server.json", QJsonDocument(server).toJson())
            || !writeOwned(root + "/opt/corvel/xray/clientsTable", QJsonDocument(table).toJson()))
            qWarning("the container's files could not be written");
        return root;
    }

    // A missing or malformed file gives a null document, which reads as an empty array or object.
    // The callers then return an empty list, and the test fails on a comparison that shows it.
    static QJsonDocument readJson(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    }

    // Keeps the order of the rows, so a comparison also notices clients that changed places.
    static QStringList tableIds(const QString &root)
    {
        QStringList ids;
        for (const QJsonValue &row : readJson(root + "/opt/corvel/xray/clientsTable").array())
            ids << row.toObject().value("clientId").toString();
        return ids;
    }

    // Looks at the first inbound only. A level missing on the way down turns into an empty object
    // or array, which ends in an empty list.
    static QStringList xrayIds(const QString &root)
    {
        QStringList ids;
        const QJsonObject server = readJson(root + "/opt/corvel/xray/server.json").object();
        const QJsonObject inbound = server.value("inbounds").toArray().first().toObject();
        for (const QJsonValue &user : inbound.value("settings").toObject().value("clients").toArray())
            ids << user.toObject().value("id").toString();
        return ids;
    }

private slots:
    void initTestCase()
    {
        // On Unix, Qt and many programs take their temporary directory from TMPDIR. Set before the
        // first test, it puts their files under m_tempDir, which is removed with the test object.
        qputenv("TMPDIR", m_tempDir.path().toUtf8());
        IpcClient::Waits waits;
        // Shortens the wait for the service to 200 ms for the whole run; the other waits keep
        // their defaults.
        waits.serviceMs = 200;
        IpcClient::setWaits(waits);
        // The texts expected from the tray below, the notification title "KYVPN" and the entry
        // "Show KYVPN", carry this name.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("KYVPN"));
    }

    // Runs after each test and each data row, also after a failed one. Without it the arguments
    // and the zero delay set by autoConnectAtStart would leak into the next test, which needs the
    // defaults.
    void cleanup() { CoreSignalHandlers::overrideStartOptions(std::nullopt); }

    void forwarding_data()
    {
        // A row is one wire: what to send, whose signal to watch, which signal, and the arguments
        // it must carry. Both ends are functions of the core because the rows are made before any
        // core exists.
        QTest::addColumn<Send>("send");
        QTest::addColumn<Observe>("receiver");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("arguments");

        // The return type is spelled out so that the lambdas yield a plain QObject pointer, which
        // is what Observe and the spy work with.
        const auto pages = [](CoreController &c) -> QObject * { return c.pageController(); };
        const auto connection = [](CoreController &c) -> QObject * { return c.connectionUiController(); };
        const auto installUi = [](CoreController &c) -> QObject * { return c.installUiController(); };
        const auto error = QVariant::fromValue(ErrorCode::SshTimeoutError);

        // The signal is given as text and is matched against the signature moc recorded, so the
        // enum needs its namespace here. The text also picks the overload: showErrorMessage exists
        // for a code and for a string.
        QTest::newRow("subscription error") << Send([](CoreController &c) {
            emit c.subscriptionUiController()->errorOccurred(ErrorCode::SshTimeoutError);
        }) << Observe(pages) << QByteArray(SIGNAL(showErrorMessage(corvel::ErrorCode))) << QVariantList{error};
        QTest::newRow("installer busy") << Send([](CoreController &c) { emit c.installController()->serverIsBusy(true); })
                                        << Observe(installUi) << QByteArray(SIGNAL(serverIsBusy(bool)))
                                        << QVariantList{true};
        QTest::newRow("passphrase asked") << Send([](CoreController &c) {
            emit c.installUiController()->passphraseRequestStarted();
        }) << Observe(pages) << QByteArray(SIGNAL(showPassphraseRequestDrawer())) << QVariantList{};
        // The passphrase itself is not passed on: the signal watched here has no arguments, hence
        // the empty list.
        QTest::newRow("passphrase given") << Send([](CoreController &c) {
            emit c.pageController()->passphraseRequestDrawerClosed("secret");
        }) << Observe(installUi) << QByteArray(SIGNAL(passphraseRequestFinished())) << QVariantList{};
        QTest::newRow("subscription unsupported") << Send([](CoreController &c) {
            emit c.subscriptionUiController()->unsupportedConnectDrawerRequested();
        }) << Observe(pages) << QByteArray(SIGNAL(unsupportedConnectDrawerRequested())) << QVariantList{};
        QTest::newRow("connection unsupported") << Send([](CoreController &c) {
            emit c.connectionUiController()->unsupportedConnectDrawerRequested();
        }) << Observe(pages) << QByteArray(SIGNAL(unsupportedConnectDrawerRequested())) << QVariantList{};
        // The forwarding adds what the source signal lacks: updateFound has no arguments, but the
        // page request must name PageUpdate and carry true.
        QTest::newRow("update found") << Send([](CoreController &c) { emit c.updateUiController()->updateFound(); })
                                      << Observe(pages)
                                      << QByteArray(SIGNAL(goToPage(corvel::PageLoader::PageEnum, bool)))
                                      << QVariantList{QVariant::fromValue(PageLoader::PageUpdate), true};
        // The tray rows need a notification handler, which build() makes by default; with
        // Tray::Later the sender would be null.
        QTest::newRow("tray raise") << Send([](CoreController &c) {
            emit c.notificationHandler()->raiseRequested();
        }) << Observe(pages) << QByteArray(SIGNAL(raiseMainWindow())) << QVariantList{};
        QTest::newRow("tray connect") << Send([](CoreController &c) {
            emit c.notificationHandler()->connectRequested();
        }) << Observe(connection) << QByteArray(SIGNAL(kyTrayConnectRequested())) << QVariantList{};
        QTest::newRow("tray disconnect") << Send([](CoreController &c) {
            emit c.notificationHandler()->disconnectRequested();
        }) << Observe(connection) << QByteArray(SIGNAL(kyTrayDisconnectRequested())) << QVariantList{};
        QTest::newRow("tray quit") << Send([](CoreController &c) { emit c.notificationHandler()->quitRequested(); })
                                   << Observe(connection) << QByteArray(SIGNAL(kyTrayQuitRequested()))
                                   << QVariantList{};
        QTest::newRow("settings error") << Send([](CoreController &c) {
            emit c.settingsUiController()->errorOccurred(ErrorCode::SshTimeoutError);
        }) << Observe(pages) << QByteArray(SIGNAL(showErrorMessage(corvel::ErrorCode))) << QVariantList{error};
        // The signal changes its name on the way, and only the flag has to arrive unchanged.
        QTest::newRow("strict kill switch") << Send([](CoreController &c) {
            emit c.settingsUiController()->strictKillSwitchEnabledChanged(true);
        }) << Observe([](CoreController &c) -> QObject * { return c.connectionController(); })
                                            << QByteArray(SIGNAL(killSwitchModeChangedRequested(bool)))
                                            << QVariantList{true};
        // This row starts from a state and not from a bare signal, so it covers the step from the
        // connection controller to the text the tray shows.
        QTest::newRow("connection state to the tray") << Send([](CoreController &c) {
            c.connectionController()->setConnectionState(Vpn::Connected);
        }) << Observe([](CoreController &c) -> QObject * { return c.notificationHandler(); })
                                                      << QByteArray(SIGNAL(notificationShown(QString, QString)))
                                                      << QVariantList{"KYVPN", "VPN Connected"};
    }

    void forwarding()
    {
        QFETCH(Send, send);
        QFETCH(Observe, receiver);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, arguments);
        Graph graph;
        CoreController &core = graph.build();
        QSignalSpy spy(receiver(core), signal.constData());
        // A mistyped signature gives an invalid spy that counts nothing. Checked here, it is not
        // mistaken for a missing wire.
        QVERIFY(spy.isValid());
        send(core);
        // Exactly one, so a wire connected twice fails as well as a missing one. No event loop
        // turn lies between sending and counting, so the forwarding has to be direct.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first(), arguments);
    }

    void connectionErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no error") << 0 << false;
        QTest::newRow("service not running") << int(ErrorCode::CorvelServiceNotRunning) << true;
    }

    void connectionErrors()
    {
        QFETCH(int, code);
        QFETCH(bool, shown);
        Graph graph;
        CoreController &core = graph.build();
        // This is the overload that takes the text, whereas the forwarding rows watch the one that
        // takes the code.
        QSignalSpy banners(core.pageController(), qOverload<QString>(&PageController::showErrorMessage));
        QSignalSpy stateChanges(core.connectionController(), &ConnectionController::connectionStateChanged);
        emit core.connectionUiController()->connectionErrorOccurred(ErrorCode(code));
        QCOMPARE(banners.count(), shown ? 1 : 0);
        // The whole list is compared: an error causes a single change, to Disconnected, and the
        // zero code causes none.
        QCOMPARE(states(stateChanges), shown ? QList<int>{Vpn::Disconnected} : QList<int>{});
    }

    void processedServerClearsTypedCredentials()
    {
        Graph graph;
        CoreController &core = graph.build();
        const QJsonObject record = records::native(records::openVpnContainer());
        const QString id = core.serversRepository()->addServer(QString(), record, getConfigType(record));
        InstallUiController *installUi = core.installUiController();
        installUi->setProcessedServerCredentials("203.0.113.5:2222", "root", "pw");
        core.serversUiController()->setProcessedServerId(QString());
        QCOMPARE(installUi->processedServerCredentials().port, 2222);
        core.serversUiController()->setProcessedServerId(id);
        QCOMPARE(installUi->processedServerCredentials(), ServerCredentials());
    }

    void cancelReachesTheInstaller()
    {
        Graph graph;
        CoreController &core = graph.build();
        emit core.installUiController()->cancelInstallation();
        QVERIFY(core.installController()->isCancelRequested());
    }

    // A connection can begin before the tray is made: the tray then starts
    // from that connection's state, and is made once.
    void trayMadeAfterAConnectionBeganShowsIt_data()
    {
        // Connecting counts like connected: Connect is disabled and Disconnect enabled, so an
        // attempt under way can be stopped from the tray.
        QTest::addColumn<Vpn::ConnectionState>("state");
        QTest::addColumn<bool>("connectEnabled");
        QTest::newRow("connected") << Vpn::Connected << false;
        QTest::newRow("connecting") << Vpn::Connecting << false;
        QTest::newRow("disconnected") << Vpn::Disconnected << true;
    }

    void trayMadeAfterAConnectionBeganShowsIt()
    {
        QFETCH(Vpn::ConnectionState, state);
        QFETCH(bool, connectEnabled);
        Graph graph;
        CoreController &core = graph.build(Graph::Tray::Later);
        QVERIFY(!core.notificationHandler());
        // The state is set while no tray exists to hear the change, so the tray can only learn it
        // by asking when it is made.
        core.connectionController()->setConnectionState(state);
        core.signalHandlers()->initNotificationHandler();
        auto *tray = qobject_cast<SystemTrayNotificationHandler *>(core.notificationHandler());
        QVERIFY(tray);
        // The second call must keep the first tray; the comparison of the pointers shows that no
        // new one took its place.
        core.signalHandlers()->initNotificationHandler();
        QCOMPARE(core.notificationHandler(), tray);
        const QList<QAction *> actions = tray->menu()->actions();
        // Finds a menu entry by its visible text and gives null if there is none. Both entries are
        // checked for null before they are used.
        const auto action = [&](const QString &text) {
            const auto found = std::find_if(actions.begin(), actions.end(),
                                            [&](const QAction *a) { return a->text() == text; });
            return found == actions.end() ? nullptr : *found;
        };
        QVERIFY(action("Connect") && action("Disconnect"));
        QCOMPARE(action("Connect")->isEnabled(), connectEnabled);
        QCOMPARE(action("Disconnect")->isEnabled(), !connectEnabled);
    }

    void trayFollowsTranslationsAndTheSite()
    {
        Graph graph;
        CoreController &core = graph.build();
        auto *tray = qobject_cast<SystemTrayNotificationHandler *>(core.notificationHandler());
        QVERIFY(tray);
        // As a child of the core controller, the tray is deleted together with it.
        QCOMPARE(tray->parent(), &core);
        emit core.websiteUrlChanged("https://www.kestrelyard.example/de/");
        QCOMPARE(tray->websiteUrl(), "https://www.kestrelyard.example/de/");
        QAction *show = tray->menu()->actions().first();
        // The text is spoiled first, because otherwise the comparison would pass even if the
        // translation signal did nothing.
        show->setText("stale");
        emit core.translationsUpdated();
        QCOMPARE(show->text(), "Show KYVPN");
    }

    void importFollowUp_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("disconnected") << false;
        QTest::newRow("connected") << true;
    }

    // While disconnected, the import becomes both the default server and the one being worked on.
    // While connected, both stay with the first server, so the selection does not move away from
    // the running connection.
    void importFollowUp()
    {
        QFETCH(bool, connected);
        Graph graph;
        const QString first = graph.addDefault(records::native(records::openVpnContainer()));
        CoreController &core = graph.build();
        core.serversUiController()->setProcessedServerId(first);
        if (connected)
            core.connectionController()->setConnectionState(Vpn::Connected);
        // Confirms that the state set on the connection controller has reached the UI controller
        // before the import is announced.
        QCOMPARE(core.connectionUiController()->isConnected(), connected);
        const QJsonObject record = records::native(records::openVpnContainer(true));
        // Adding the record and announcing the import are done by hand here, so the test covers
        // the follow-up alone and not the reading of a configuration.
        const QString imported = core.serversRepository()->addServer(QString(), record, getConfigType(record));
        emit core.importController()->importFinished();
        QCOMPARE(core.serversController()->getDefaultServerId(), connected ? first : imported);
        QCOMPARE(core.serversUiController()->getProcessedServerId(), connected ? first : imported);
    }

    // A restored backup brings its own server list to the window.
    void restoredBackupRefreshesTheServerList()
    {
        Graph graph;
        graph.addDefault(records::native(records::openVpnContainer()));
        CoreController &core = graph.build();
        // The backup is taken while the list holds one server. The list is then emptied, so the
        // count going from 0 back to 1 can only come from the restore.
        const QByteArray backup = core.settingsController()->backupAppConfig();
        core.serversUiController()->removeServerAtIndex(0);
        QCOMPARE(core.serversUiController()->getServersCount(), 0);
        QSignalSpy finished(core.settingsUiController(), &SettingsUiController::restoreBackupFinished);
        core.settingsUiController()->restoreAppConfigFromData(backup);
        // The restore reports its end before the call returns, so no waiting is needed.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(core.serversUiController()->getServersCount(), 1);
    }

    void gatewayCountriesReachTheModel()
    {
        Graph graph;
        QJsonObject gateway = records::gateway(records::openVpnContainer());
        // QJsonObject::value returns a copy, so the changed object has to be inserted into the
        // record again further down.
        QJsonObject apiConfig = gateway.value("api_config").toObject();
        apiConfig.insert("available_countries",
                         QJsonArray{QJsonObject{{"server_country_code", "NL"}, {"server_country_name", "Netherlands"}},
                                    QJsonObject{{"server_country_code", "DE"}, {"server_country_name", "Germany"}}});
        apiConfig.insert("server_country_code", "DE");
        gateway.insert("api_config", apiConfig);
        const QString id = graph.fixture.add(gateway);
        CoreController &core = graph.build();
        core.serversUiController()->setProcessedServerId(id);
        emit core.serversUiController()->updateApiCountryModel();
        QCOMPARE(core.apiCountryModel()->rowCount(), 2);
        // The countries keep the order of the record, NL at 0 and DE at 1, and the record's own
        // code is DE, so the current index is 1.
        QCOMPARE(core.apiCountryModel()->getCurrentIndex(), 1);
    }

    // The account is read again, without the settling wait, for the default
    // server; without one nothing is asked. Without a gateway transport the
    // read ends in the banner of 1109.
    void refreshNeededReadsTheAccount_data()
    {
        QTest::addColumn<bool>("defaultServer");
        QTest::newRow("gateway default server") << true;
        QTest::newRow("no default server") << false;
    }

    void refreshNeededReadsTheAccount()
    {
        QFETCH(bool, defaultServer);
        Graph graph;
        if (defaultServer)
            graph.addDefault(records::gateway(records::openVpnContainer()));
        CoreController &core = graph.build();
        int waits = 0;
        // Replaces the wait with a counter. A count of 0 after the signal shows that the account
        // was read without waiting.
        core.subscriptionUiController()->setSettleWait([&waits] { ++waits; });
        QSignalSpy errors(core.subscriptionUiController(), &SubscriptionUiController::errorOccurred);
        QSignalSpy banners(core.pageController(), qOverload<QString>(&PageController::showErrorMessage));

        emit core.subscriptionUiController()->subscriptionRefreshNeeded();
        QCOMPARE(waits, 0);
        QCOMPARE(errors.count(), defaultServer ? 1 : 0);
        // Each error has to appear as one banner, so the two counts agree in both rows: 1 and 1
        // with a gateway server, 0 and 0 without.
        QCOMPARE(banners.count(), defaultServer ? 1 : 0);
        if (defaultServer)
            QCOMPARE(errors.first().first().value<ErrorCode>(), ErrorCode::ApiNotFoundError);
    }

    // A gateway server added to the list asks for its news (which, without
    // a gateway transport, fails quietly with 1109); other servers do not.
    void addedGatewayServerFetchesNews_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("fetches");
        QTest::newRow("gateway") << records::gateway(records::openVpnContainer()) << true;
        QTest::newRow("self-hosted") << records::selfHosted(records::openVpnContainer()) << false;
        QTest::newRow("legacy gateway") << records::legacy() << false;
    }

    void addedGatewayServerFetchesNews()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, fetches);
        Graph graph;
        CoreController &core = graph.build();
        QSignalSpy failed(core.apiNewsUiController(), &ApiNewsUiController::errorOccurred);
        QSignalSpy finished(core.apiNewsUiController(), &ApiNewsUiController::fetchNewsFinished);
        // The server is added after the graph is built, since it is the adding itself that has to
        // set off the request. An empty id would mean that the record was refused.
        QVERIFY(!core.serversRepository()->addServer(QString(), record, getConfigType(record)).isEmpty());
        // One turn of the event loop lets queued work run; without it a count of 0 would prove
        // nothing for the servers that must not ask.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(failed.count(), fetches ? 1 : 0);
        if (fetches)
            QCOMPARE(failed.first(), (QVariantList{QVariant::fromValue(ErrorCode::ApiNotFoundError), false}));
    }

    void connectRoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("valid");
        // Names the controller that has to answer the validation; empty means that neither may.
        QTest::addColumn<QString>("validator");
        QTest::addColumn<bool>("opens");

        // Two answers for four kinds make eight rows, and the one without a server makes nine.
        // Both legacy rows use the same record, and neither may open: the kind is refused whatever
        // the answer.
        for (const bool valid : {true, false}) {
            const char *answer = valid ? "valid" : "invalid";
            QTest::addRow("gateway, %s", answer) << "gateway" << valid << "subscription" << valid;
            QTest::addRow("legacy gateway, %s", answer) << "legacy" << valid << "subscription" << false;
            QTest::addRow("self-hosted, %s", answer) << "self-hosted" << valid << "install" << valid;
            QTest::addRow("native, %s", answer) << "native" << valid << "install" << valid;
        }
        QTest::newRow("no default server") << "none" << true << "" << false;
    }

    void connectRoad()
    {
        QFETCH(QString, kind);
        QFETCH(bool, valid);
        QFETCH(QString, validator);
        QFETCH(bool, opens);
        Graph graph;
        // The gateway's own check runs for real: a record with a container
        // and no expiry is valid; one without containers asks the gateway,
        // and without a transport that is the error banner 1109.
        if (kind == "gateway")
            graph.addDefault(valid ? records::gateway(records::openVpnContainer()) : records::gateway());
        else if (kind == "legacy")
            graph.addDefault(records::legacy());
        // The install controller's own validation: a default container with
        // a client is valid; a self-hosted server without containers and a
        // native one whose container lacks its client are not, and neither
        // asks a server.
        else if (kind == "self-hosted")
            graph.addDefault(valid ? records::selfHosted(records::openVpnContainer()) : records::selfHosted());
        else if (kind == "native")
            graph.addDefault(records::native(valid ? records::openVpnContainer()
                                                   : QJsonObject{{"container", "corvel-openvpn"}}));
        CoreController &core = graph.build();
        QSignalSpy subscription(core.subscriptionUiController(), &SubscriptionUiController::configValidated);
        QSignalSpy install(core.installUiController(), &InstallUiController::configValidated);
        QSignalSpy stateChanges(core.connectionController(), &ConnectionController::connectionStateChanged);
        QSignalSpy opened(core.connectionController(), &ConnectionController::openConnectionRequested);
        QSignalSpy banners(core.pageController(), qOverload<QString>(&PageController::showErrorMessage));

        emit core.connectionUiController()->prepareConfig();
        // value(0) gives 0 for an empty list, so a missing state change fails the comparison and
        // does not trip an assertion. Preparing must be there as soon as the request has been
        // emitted.
        QCOMPARE(states(stateChanges).value(0), int(Vpn::Preparing));
        // The answer may come later, so it is awaited. The row without a server is left out, as no
        // validator would ever answer there.
        if (!validator.isEmpty())
            QTRY_COMPARE(subscription.count() + install.count(), 1);
        // The install controller's refusal (902 or 101) shows as well.
        const int banner = !valid && kind != "legacy" && kind != "none" ? 1 : 0;
        // The sum above cannot tell who answered, so each controller is checked by itself.
        QCOMPARE(subscription.count(), validator == "subscription" ? 1 : 0);
        QCOMPARE(install.count(), validator == "install" ? 1 : 0);

        if (opens) {
            // The open request follows directly from the answer and is counted at once. Connecting
            // comes back from the connection's own thread and has to be awaited.
            QCOMPARE(opened.count(), 1);
            QTRY_VERIFY(states(stateChanges).contains(int(Vpn::Connecting)));
        } else {
            // Refused, invalid or without a server: never left in Preparing.
            QCOMPARE(opened.count(), 0);
            // The list cannot be empty here, because its first entry was compared above.
            QCOMPARE(states(stateChanges).last(), int(Vpn::Disconnected));
        }
        // The legacy gateway is refused with the drawer, not a banner.
        QCOMPARE(banners.count(), banner);
    }

    void autoConnectAtStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("autoConnect");
        QTest::addColumn<bool>("defaultServer");
        QTest::addColumn<bool>("connects");
        // As on a real command line, the first entry is the program's name and the flags follow
        // it.
        const QStringList plain{"KestrelYard"};
        const QStringList installer{"KestrelYard", "--ky-installer-launch"};
        QTest::newRow("on, with a server") << plain << true << true << true;
        QTest::newRow("installer launch") << installer << true << true << false;
        // The flag is matched with its exact case, so this spelling does not count as an installer
        // launch and the connection still starts.
        QTest::newRow("installer flag in another case") << QStringList{"KestrelYard", "--KY-installer-launch"} << true
                                                        << true << true;
        QTest::newRow("off") << plain << false << true << false;
        QTest::newRow("no server") << plain << true << false << false;
    }

    void autoConnectAtStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, autoConnect);
        QFETCH(bool, defaultServer);
        QFETCH(bool, connects);
        // Must come before build(), because the core decides on the automatic connection while it
        // is being set up. The zero delay makes the timer due at the first turn of the event loop.
        CoreSignalHandlers::overrideStartOptions(
            CoreSignalHandlers::StartOptions{arguments, std::chrono::milliseconds(0)});
        Graph graph;
        if (defaultServer)
            graph.addDefault(records::native(records::openVpnContainer()));
        graph.fixture.settings.setAutoConnect(autoConnect);
        CoreController &core = graph.build();
        // The window has not opened its gate: the setting opens it.
        core.connectionUiController()->kyAllowConnection(false);
        QSignalSpy prepared(core.connectionUiController(), &ConnectionUiController::prepareConfig);
        QSignalSpy opened(core.connectionController(), &ConnectionController::openConnectionRequested);
        // Read before any event loop turn: even a timer of 0 ms fires only from the loop, so a
        // planned connection is still pending here.
        QCOMPARE(core.signalHandlers()->isAutoConnectPending(), connects);
        if (connects)
            QVERIFY(prepared.wait());
        // Once: the timer is gone, and nothing more comes.
        QTRY_VERIFY(!core.signalHandlers()->isAutoConnectPending());
        // One more turn, so that a second request would arrive before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(prepared.count(), connects ? 1 : 0);
        // The road goes on to the connection's open request.
        if (connects)
            QTRY_COMPARE(opened.count(), 1);
    }

    void autoConnectWaitsASecondByDefault()
    {
        Graph graph;
        graph.addDefault(records::native(records::openVpnContainer()));
        graph.fixture.settings.setAutoConnect(true);
        CoreController &core = graph.build();
        QVERIFY(core.signalHandlers()->isAutoConnectPending());
        // Reads the timer's interval and does not wait for it, so the test stays quick. It relies
        // on finding the timer among the handler's children; another QTimer there could be
        // returned in its place.
        QCOMPARE(core.signalHandlers()->findChild<QTimer *>()->interval(), 1000);
    }

    // The sharing page's requests reach the users controller, and its
    // answers the clients list and the export controller; the revocation
    // runs on the pool and answers on the GUI thread. The clients are an
    // Xray container's on a real sshd.
    void clientManagement()
    {
        QString problem;
        SshServerFixture *sshd = clientsServer(problem);
        if (!sshd)
            KY_FIXTURE_UNAVAILABLE(problem);
        const QString root = xrayContainerWithClients(*sshd);
        Graph graph;
        // Stored before the core's repository reads the list.
        const QString serverId = graph.fixture.add(sshRecord(*sshd));
        CoreController &core = graph.build();
        ExportController *exporter = core.exportController();
        ClientManagementModel *model = core.clientManagementModel();
        const auto xray = DockerContainer::Xray;

        // Reads the table from the container into the model. This request and the next two are
        // answered before the emit returns, so the model is checked straight away.
        emit exporter->updateClientsRequested(serverId, xray);
        QCOMPARE(model->rowCount(), 2);
        emit exporter->appendClientRequested(serverId, kClientC, "C", xray);
        QCOMPARE(model->rowCount(), 3);
        // Index 1 is B's row, as the list now holds A, B and C in that order.
        emit exporter->renameClientRequested(serverId, 1, "Phone", xray);
        QCOMPARE(model->data(model->index(1), ClientManagementModel::ClientNameRole).toString(), "Phone");

        QThread *const gui = QThread::currentThread();
        QList<QThread *> answeredOn;
        QList<ErrorCode> answers;
        connect(exporter, &ExportController::revokeFinished, this, [&](ErrorCode code) {
            answeredOn << QThread::currentThread();
            answers << code;
        });
        // Index 0 is A. The work runs on the pool and over SSH, hence the limit of a minute for
        // the answer.
        emit exporter->revokeClientRequested(serverId, 0, xray);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 60000);
        QCOMPARE(answers.first(), ErrorCode::NoError);
        QCOMPARE(answeredOn.first(), gui);
        // The shortened list comes on its own queued signal.
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 10000);
        QCOMPARE(model->data(model->index(0), ClientManagementModel::ClientIdRole).toString(), kClientB);

        // What the server keeps: the table's rows, the Xray users.
        QCOMPARE(tableIds(root), (QStringList{kClientB, kClientC}));
        QCOMPARE(xrayIds(root), (QStringList{kClientB}));
    }

    // Quitting while a revocation and a container operation still run: the
    // core controller waits for both before the controllers they use go.
    void quitWhilePoolWorkRuns()
    {
        QString problem;
        SshServerFixture *sshd = clientsServer(problem);
        if (!sshd)
            KY_FIXTURE_UNAVAILABLE(problem);
        const QString root = xrayContainerWithClients(*sshd);
        Graph graph;
        // Stored before the core's repository reads the list.
        const QString serverId = graph.fixture.add(sshRecord(*sshd));
        CoreController &core = graph.build();
        // Fills the list of clients first, so that index 0 in the revocation below stands for A.
        QCOMPARE(core.usersController()->updateClients(serverId, DockerContainer::Xray), ErrorCode::NoError);
        // The MTProxy's secret file is a pipe: reading it waits for a writer.
        const QString proxyRoot = sshd->createContainer("corvel-mtproxy");
        const QString secretPipe = proxyRoot + "/data/secret";
        QDir().mkpath(proxyRoot + "/data");
        // mkfifo refuses a path that already exists, so anything at this place has to go first.
        QFile::remove(secretPipe);
        // The mode is given with -m because the umask would otherwise cut it down, and the login
        // user has to be able to read the pipe.
        QCOMPARE(ky::test::execute("mkfifo", {"-m", "0666", secretPipe}), 0);

        // The docker stand-in holds copies into the container while this
        // file exists: the revocation stops at its first upload.
        QVERIFY(writeOwned(root + "/.hold-cp", {}));
        emit core.exportController()->revokeClientRequested(serverId, 0, DockerContainer::Xray);
        core.installUiController()->fetchContainerSecret(serverId, int(DockerContainer::MtProxy));
        // Both jobs count as pending as soon as they are requested, whether or not a pool thread
        // has picked them up. The counters are what the quitting core has to see.
        QCOMPARE(core.signalHandlers()->pendingRevocations(), 1);
        QCOMPARE(core.installUiController()->pendingPoolWork(), 1);
        // Written by the releasing thread and read here before that thread is joined, so it has to
        // be atomic.
        std::atomic_bool secretWritten = false;
        // Opening the pipe for writing blocks until the secret's reader has opened its end. Only
        // then is the marker removed, so the revocation cannot finish before the other job is
        // truly running.
        std::thread releaser([&] {
            QFile pipe(secretPipe);
            const bool opened = pipe.open(QIODevice::WriteOnly); // waits for the reader
            // Removed even if the pipe could not be opened, because otherwise the revocation would
            // stay held and the core would wait for it.
            QFile::remove(root + "/.hold-cp");
            if (opened) {
                pipe.write("0123456789abcdef0123456789abcdef\n");
                pipe.flush();
                // Set while the pipe is still open. A reader that reads to the end sees it only
                // when the file object closes at the end of this function, so the flag is set
                // before such a read can finish.
                secretWritten = true;
            }
        });
        for (int turn = 0; turn < 3; ++turn) // the start-up news fetch answers first
            QCoreApplication::processEvents();
        // Destroys the core on the GUI thread while both jobs are held or have just been released.
        // The graph's destructor later resets a pointer that is already null, which does nothing.
        graph.core.reset();
        // The read ended, which needs the writer done: the core waited for it.
        QVERIFY(secretWritten);
        // The thread uses locals of this test by reference, and destroying a std::thread that was
        // not joined ends the program.
        releaser.join();
        // Both ran to their end before the controllers went.
        QCOMPARE(xrayIds(root), (QStringList{kClientB}));
    }
};

// Supplies main() with the application object the event loop and the tray need. As the test class
// is declared in a .cpp file, the moc output for it has to be included after it.
QTEST_MAIN(TestCoreSignalHandlers)
#include "tst_coresignalhandlers.moc"
