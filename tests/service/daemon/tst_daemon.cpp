#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <array>
#include <memory>

#include "platform/system/peeridentity.h"
#include "service/daemon/daemonlocalserver.h"
#include "service/daemon/linuxdaemon.h"
#include "service/host/localserver.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"
#include "tests/service/host/silentservicelog.h"

#include "daemonpiperequests.h"
#include "daemontestrig.h"

using namespace corvel;

namespace {

constexpr int kWaitMs = 5000;
const QString kRefusal = QStringLiteral("Per-application split tunneling is not included in this build");

// A daemon that counts the deactivations it was asked for.
class CountingDaemon : public LinuxDaemon
{
public:
    using LinuxDaemon::LinuxDaemon;
    bool deactivate(bool emitSignals) override
    {
        ++deactivations;
        return LinuxDaemon::deactivate(emitSignals);
    }
    int deactivations = 0;
};

// The system's answers, but each connection from a user of its own, as
// subordinate user ids give one user many.
class EachAUserOfItsOwn : public PeerIdentity
{
public:
    std::optional<qint64> clientProcessId(qintptr fd) const override { return real().clientProcessId(fd); }
    std::optional<quint32> clientUserId(qintptr) const override { return ++m_lastUser; }
    bool clientIsLocal(qintptr fd) const override { return real().clientIsLocal(fd); }
    std::optional<qint64> clientBytesWaiting(qintptr fd) const override { return real().clientBytesWaiting(fd); }
    bool processIsAlive(qint64 pid) const override { return real().processIsAlive(pid); }
    bool processSharesOurNamespaces(qint64 pid) const override { return real().processSharesOurNamespaces(pid); }
    QString processImagePath(qint64 pid) const override { return real().processImagePath(pid); }
    std::optional<FileIdentity> processImageIdentity(qint64 pid) const override
    {
        return real().processImageIdentity(pid);
    }
    std::optional<FileIdentity> fileIdentity(const QString &path) const override { return real().fileIdentity(path); }
    bool readsImagesOfOtherUsers() const override { return real().readsImagesOfOtherUsers(); }

private:
    static const PeerIdentity &real() { return PeerIdentity::system(); }
    mutable quint32 m_lastUser = 100000;
};

// The test's own end of the daemon pipe.
class PipeClient
{
public:
    bool open(const QString &name)
    {
        socket.connectToServer(name);
        return socket.waitForConnected(kWaitMs);
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // Serves the event loop, where the server runs, until count lines came.
    QByteArrayList readLines(int count)
    {
        QTest::qWaitFor([&] {
            buffer.append(socket.readAll());
            return buffer.count('\n') >= count || socket.state() != QLocalSocket::ConnectedState;
        }, kWaitMs);
        QByteArrayList lines;
        for (qsizetype end = buffer.indexOf('\n'); end >= 0 && lines.size() < count; end = buffer.indexOf('\n')) {
            lines.append(buffer.left(end));
            buffer.remove(0, end + 1);
        }
        return lines;
    }

    QLocalSocket socket;
    QByteArray buffer;
};

Ipv4Route route(const char *destination, quint8 prefixLength, quint32 interfaceIndex)
{
    Ipv4Route r;
    r.destination = qToBigEndian(QHostAddress(QString::fromLatin1(destination)).toIPv4Address());
    r.prefixLength = prefixLength;
    r.interfaceIndex = interfaceIndex;
    return r;
}

} // namespace

class TestDaemon : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    InMemoryRouteTable routes;
    std::shared_ptr<QStringList> logged;
    int serial = 0;

    QString pipeName() { return dir.filePath(QStringLiteral("daemon-%1").arg(++serial)); }

    qsizetype loggedCount(const QString &line) const { return logged->count(line); }

    // A local server admitting this test, with both pipes in the test's folder.
    LocalServerParts localServerParts(RecordingNetworkControl &network, SilentServiceLog &log)
    {
        LocalServerParts parts;
        parts.network = &network;
        parts.log = &log;
        parts.clientImagePath = QCoreApplication::applicationFilePath();
        parts.pipeName = QStringLiteral("ky-daemontest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        parts.daemonPipe = pipeName();
        return parts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        logged = prepareDaemonTest();
        routes.addRoute(route("10.1.0.0", 16, 4));
    }

    void cleanupTestCase() { setLogObserver({}); }

    void init() { logged->clear(); }

    void statusAndDeactivation()
    {
        LinuxDaemon daemon(kNoKillSwitch);
        QCOMPARE(Daemon::instance(), &daemon);
        QVERIFY(daemon.firewall());
        QCOMPARE(daemon.getStatus(), (QJsonObject{ { "connected", false } }));
        QSignalSpy disconnected(&daemon, &Daemon::disconnected);
        QVERIFY(daemon.deactivate(true));
        QVERIFY(daemon.deactivate(false));
        QCOMPARE(disconnected.size(), 0);
        QVERIFY(!daemon.activate(InterfaceConfig{}));
        QVERIFY(!daemon.hasTunnelWithAddress(QStringLiteral("10.8.0.2")));
        QVERIFY(!daemon.hasTunnelWithAddress(QString()));
    }

    void instanceGoesWithTheDaemon()
    {
        {
            LinuxDaemon daemon(kNoKillSwitch);
        }
        QCOMPARE(Daemon::instance(), nullptr);
        QCOMPARE(loggedCount(QStringLiteral("LinuxDaemon: Daemon released")), 1);
        QCOMPARE(loggedCount(QStringLiteral("Daemon: Daemon released")), 1);
    }

    void activationFailureLiftsTheKillSwitch()
    {
        int lifted = 0;
        LinuxDaemon daemon([&lifted] { return ++lifted > 0; });
        emit daemon.activationFailure();
        QCOMPARE(lifted, 1);
    }

    // The kill switch's peer-traffic request reaches the daemon's hooks.
    void internetAdapterIndex_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<bool>("filtersFail");
        QTest::addColumn<int>("index");

        QTest::newRow("0 looks up the server's route")
            << QJsonObject{ { "vpnServer", "10.1.2.3" }, { "inetAdapterIndex", 0 } } << false << 4;
        QTest::newRow("absent reads as 0") << QJsonObject{ { "vpnServer", "10.1.2.3" } } << false << 4;
        QTest::newRow("no route to the server")
            << QJsonObject{ { "vpnServer", "192.0.2.9" }, { "inetAdapterIndex", 0 } } << false << -1;
        QTest::newRow("server that is no address")
            << QJsonObject{ { "vpnServer", "vpn.example" }, { "inetAdapterIndex", 0 } } << false << -1;
        QTest::newRow("any other index is stored")
            << QJsonObject{ { "vpnServer", "10.1.2.3" }, { "inetAdapterIndex", 9 } } << false << 9;
        QTest::newRow("negative index is stored too")
            << QJsonObject{ { "vpnServer", "10.1.2.3" }, { "inetAdapterIndex", -5 } } << false << -5;
        QTest::newRow("failed peer filters skip the hooks")
            << QJsonObject{ { "vpnServer", "10.1.2.3" }, { "inetAdapterIndex", 9 }, { "killSwitchOption", "true" } }
            << true << -1;
        QTest::newRow("filters not asked for cannot fail")
            << QJsonObject{ { "vpnServer", "10.1.2.3" }, { "inetAdapterIndex", 9 }, { "killSwitchOption", "false" } }
            << true << 9;
    }

    void internetAdapterIndex()
    {
        QFETCH(QJsonObject, request);
        QFETCH(bool, filtersFail);
        QFETCH(int, index);
        LinuxDaemon daemon(kNoKillSwitch, routes);
        RecordingNetworkControl network;
        if (filtersFail)
            network.setAnswer("enablePeerTraffic", { false });
        QCOMPARE(network.enablePeerTraffic(request), index != -1 || !filtersFail);
        QCOMPARE(daemon.internetAdapterIndex(), index);
    }

    void appSplitTunnelRefusalReachesEveryConnection()
    {
        DaemonLocalServer server(pipeName());
        LinuxDaemon daemon(kNoKillSwitch, routes);
        QVERIFY(server.initialize(QCoreApplication::applicationFilePath()));
        PipeClient first, second;
        QVERIFY(first.open(server.pipeName()));
        QVERIFY(second.open(server.pipeName()));
        // Both connections exist once they answered.
        for (PipeClient *client : { &first, &second }) {
            client->send(daemonpipe::kStatusProbe);
            QCOMPARE(client->readLines(1), QByteArrayList{ daemonpipe::kStatusReply });
        }
        QSignalSpy failures(&daemon, qOverload<DaemonError>(&Daemon::backendFailure));

        RecordingNetworkControl network;
        const QJsonObject withApps{ { "vpnServer", "10.1.2.3" },
                                    { "splitTunnelApps", QJsonArray{ "C:/Apps/browser.exe", "C:/Apps/mail.exe" } } };
        QVERIFY(network.enablePeerTraffic(withApps));
        QCOMPARE(loggedCount(QStringLiteral("LinuxDaemon: ") + kRefusal), 1);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(int(failures.first().first().value<DaemonError>()), int(DaemonError::ErrorSplitTunnelUnavailable));
        for (PipeClient *client : { &first, &second })
            QCOMPARE(client->readLines(1), QByteArrayList{ "{\"errorCode\":2,\"type\":\"backendFailure\"}" });

        // Without applications nothing is pushed: the next line is the status.
        QVERIFY(network.enablePeerTraffic(QJsonObject{ { "vpnServer", "10.1.2.3" }, { "splitTunnelApps", QJsonArray{} } }));
        for (PipeClient *client : { &first, &second }) {
            client->send(daemonpipe::kStatusProbe);
            QCOMPARE(client->readLines(1), QByteArrayList{ daemonpipe::kStatusReply });
        }
        QCOMPARE(failures.size(), 1);
        QCOMPARE(loggedCount(QStringLiteral("LinuxDaemon: ") + kRefusal), 1);
    }

    void requests_data() { daemonpipe::addRequestRows(); }

    void requests()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QByteArrayList, replies);
        QFETCH(int, deactivations);
        DaemonLocalServer server(pipeName());
        CountingDaemon daemon(kNoKillSwitch);
        QVERIFY(server.initialize(QCoreApplication::applicationFilePath()));
        PipeClient client;
        QVERIFY(client.open(server.pipeName()));
        for (const QByteArray &bytes : writes) {
            client.send(bytes);
            QTest::qWait(0);
        }
        client.send(daemonpipe::kStatusProbe);
        QCOMPARE(client.readLines(int(replies.size()) + 1), replies + QByteArrayList{ daemonpipe::kStatusReply });
        QCOMPARE(daemon.deactivations, deactivations);
    }

    // Users together hold no more connections than the pipe serves at once;
    // one that leaves makes room for the next.
    void allUsersTogetherAreBounded()
    {
        DaemonLocalServer server(pipeName());
        LinuxDaemon daemon(kNoKillSwitch);
        EachAUserOfItsOwn identity;
        QVERIFY(server.initialize(QCoreApplication::applicationFilePath(), identity, 8, 3));
        std::array<PipeClient, 4> clients;
        for (PipeClient &client : clients) {
            QVERIFY(client.open(server.pipeName()));
            client.send(daemonpipe::kStatusProbe);
        }
        for (int i = 0; i < 3; ++i)
            QCOMPARE(clients.at(i).readLines(1), QByteArrayList{ daemonpipe::kStatusReply });
        QVERIFY(clients.at(3).readLines(1).isEmpty());
        QCOMPARE(clients.at(3).socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(loggedCount(QStringLiteral("DaemonLocalServer: Refusing a daemon client: the users hold as many "
                                            "connections as the pipe serves at once")),
                 1);

        clients.at(0).socket.disconnectFromServer();
        // Room again once the service saw it leave.
        const auto answered = [&] {
            PipeClient next;
            if (!next.open(server.pipeName()))
                return false;
            next.send(daemonpipe::kStatusProbe);
            return next.readLines(1) == QByteArrayList{ daemonpipe::kStatusReply };
        };
        QVERIFY(QTest::qWaitFor(answered, kWaitMs));
    }

    void outsiderIsCutOff()
    {
        DaemonLocalServer server(pipeName());
        LinuxDaemon daemon(kNoKillSwitch);
        QVERIFY(server.initialize(QStringLiteral("/nonexistent/KestrelYard.exe")));
        PipeClient outsider;
        QVERIFY(outsider.open(server.pipeName()));
        outsider.send(daemonpipe::kStatusProbe);
        QVERIFY(outsider.readLines(1).isEmpty());
        QCOMPARE(outsider.socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(loggedCount(QStringLiteral("DaemonLocalServer: Rejected unauthorized daemon client")), 1);
    }

    // The daemon pipe serves no connection path: a name it cannot take costs
    // the rest of the start nothing.
    void takenDaemonPipeNameCostsNothingElse()
    {
        RecordingNetworkControl network;
        SilentServiceLog log;
        const LocalServerParts parts = localServerParts(network, log);
        QVERIFY(QDir().mkpath(parts.daemonPipe + QStringLiteral("/occupied")));

        LocalServer server(parts);
        QVERIFY(server.isListening());
        QVERIFY(!server.isDaemonPipeListening());
        QCOMPARE(loggedCount(QStringLiteral("DaemonLocalServer: Failed to listen the daemon path")), 1);
        QCOMPARE(loggedCount(QStringLiteral("WgDaemonServer: Failed to initialize the server")), 1);
        QCOMPARE(network.calls("initKillSwitch").size(), 1);
        QSignalSpy changed(&server.dispatcher(), &IpcInterfaceSource::networkChanged);
        emit network.networkChanged();
        QCOMPARE(changed.size(), 1);
        QVERIFY(server.tryShutdown());
        QCOMPARE(network.calls("disableKillSwitch").size(), 1);
    }

    void daemonPipeOfTheLocalServerAnswers()
    {
        RecordingNetworkControl network;
        SilentServiceLog log;
        const LocalServerParts parts = localServerParts(network, log);
        LocalServer server(parts);
        QVERIFY(server.isDaemonPipeListening());
        QCOMPARE(Daemon::instance(), &server.tunnelDaemon());
        PipeClient client;
        QVERIFY(client.open(parts.daemonPipe));
        client.send(daemonpipe::kStatusProbe);
        QCOMPARE(client.readLines(1), QByteArrayList{ daemonpipe::kStatusReply });
        QVERIFY(server.tryShutdown());
        QVERIFY(server.tunnelDaemon().isShuttingDown());
    }
};

QTEST_GUILESS_MAIN(TestDaemon)
#include "tst_daemon.moc"
