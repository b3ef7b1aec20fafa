#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "clientcertificates.h"
#include "pausepoints.h"
#include "serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "testuser.h"
#include "tests/service/network/router/routerlab.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sandbox/ownresolverfile.h"

// The service against a hostile local user: the service runs with -e in a
// network namespace of the test's own, the attacker is an unprivileged user
// made for this run, and its tool is the client program itself (the peer
// check admits that image), driving both interfaces. One row per attack: the
// service refuses it within its bounds of time, memory and descriptors, then
// still serves the client and stops cleanly.
namespace {

constexpr int kUnreachablePort = 80;
const char kCoreNeverReadyRow[] = "a loop of core starts that never get ready while another user calls and the service stops";
const char kToolNeverAnswersRow[] =
        "a loop of adapter preparations the tool never answers while another user calls and the service stops";
const char kDeadEndHost[] = "10.77.0.2";
const char kUserIdsRow[] = "a hundred user ids, each with eight connections holding a message but its last byte";

struct ServiceLoad
{
    qint64 rssKiB = 0;
    // The most it held since its start, or since forgetPeak().
    qint64 peakRssKiB = 0;
    int descriptors = 0;
    int threads = 0;
};

ServiceLoad loadOf(qint64 pid)
{
    ServiceLoad load;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                load.rssKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            if (line.startsWith("VmHWM:"))
                load.peakRssKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            if (line.startsWith("Threads:"))
                load.threads = line.mid(8).trimmed().toInt();
        }
    }
    load.descriptors = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    return load;
}

// The peak the process's load reports starts again from what it holds now.
bool forgetPeak(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Empty while the service holds at most 32 MiB more than before; else by how much.
QString growthOver32MiB(qint64 pid, const ServiceLoad &before)
{
    const qint64 grown = loadOf(pid).rssKiB - before.rssKiB;
    return grown < 32 * 1024 ? QString() : QStringLiteral("the service grew by %1 KiB").arg(grown);
}

QString base64(const QJsonObject &object)
{
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64());
}

QJsonObject socksInbound(const QString &listen, bool withAccount, int port)
{
    QJsonObject settings { { "udp", true } };
    if (withAccount) {
        settings.insert("auth", "password");
        settings.insert("accounts", QJsonArray { QJsonObject { { "user", "kyuser01" }, { "pass", "kypassword012345" } } });
    } else {
        settings.insert("auth", "noauth");
    }
    QJsonObject inbound { { "protocol", "socks" }, { "port", port }, { "settings", settings } };
    if (!listen.isEmpty())
        inbound.insert("listen", listen);
    return inbound;
}

// The connection's one server, at the host whose frames go nowhere: the
// core's outbounds lead only to the connection's server.
QJsonObject serverOutbound()
{
    const QJsonObject user { { "id", "b831381d-6324-4d53-ad4f-8cda48b30811" }, { "encryption", "none" } };
    return { { "tag", "ky-proxy" },
             { "protocol", "vless" },
             { "settings", QJsonObject { { "vnext", QJsonArray { QJsonObject { { "address", kDeadEndHost },
                                                                              { "port", 443 },
                                                                              { "users", QJsonArray { user } } } } } } } };
}

QString xrayDocument(const QJsonObject &inbound)
{
    const QJsonObject document { { "inbounds", QJsonArray { inbound } }, { "outbounds", QJsonArray { serverOutbound() } } };
    return QString::fromLatin1(QJsonDocument(document).toJson(QJsonDocument::Compact).toBase64());
}

// What the running service's table file holds of a kind ("rule", "set"),
// and the sets' elements; -1 when it holds no ruleset.
int objectsIn(const QByteArray &table, const QString &kind)
{
    const QJsonValue objects = QJsonDocument::fromJson(table).object().value("nftables");
    if (!objects.isArray())
        return -1;
    int count = 0;
    for (const QJsonValue &object : objects.toArray()) {
        if (kind == QLatin1String("elem"))
            count += int(object.toObject().value("set").toObject().value("elem").toArray().size());
        else
            count += object.toObject().contains(kind) ? 1 : 0;
    }
    return count;
}

// Every Unix socket under the folder, by path relative to it.
QStringList socketsUnder(const QString &folder)
{
    QStringList sockets;
    QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode))
            sockets << QDir(folder).relativeFilePath(path);
    }
    sockets.sort();
    return sockets;
}

// Whether a process runs the file at that path.
bool runs(const QString &program)
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
    return std::any_of(processes.cbegin(), processes.cend(), [&program](const QString &pid) {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program;
    });
}

int freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForConnected(1000);
}

// Where the engine would read a file or a list from, each written the way the
// engine takes it: a document of the client's own form with `text` there.
const QStringList kFileFields { "dns.servers[].domains", "dns.servers[].expectIPs", "dns.hosts",
                                "routing.rules[].domain", "routing.rules[].ip" };

QString documentNamingAFile(const QString &field, const QString &path, int port)
{
    const QJsonObject inbound = socksInbound("127.0.0.1", true, port);
    QJsonObject document { { "inbounds", QJsonArray { inbound } }, { "outbounds", QJsonArray { serverOutbound() } } };
    // The engine looks for lists in its asset folder: a path that climbs out
    // of it reaches any file.
    const QString climbed = QStringLiteral("../../../../../../../..") + path;
    const QString list = "ext:" + climbed + ":x";
    if (field == "dns.servers[].domains" || field == "dns.servers[].expectIPs") {
        const QString key = field.section('.', 2);
        document.insert("dns", QJsonObject { { "servers", QJsonArray { QJsonObject { { "address", "1.1.1.1" },
                                                                                        { key, QJsonArray { list } } } } } });
    } else if (field == "dns.hosts") {
        document.insert("dns", QJsonObject { { "servers", QJsonArray { "1.1.1.1" } },
                                             { "hosts", QJsonObject { { list, "10.1.1.1" } } } });
    } else {
        const bool ip = field.endsWith("ip");
        const QString text = (ip ? "ext-ip:" : "ext-domain:") + climbed + ":x";
        document.insert("routing", QJsonObject { { "rules", QJsonArray { QJsonObject {
                                                     { "type", "field" }, { ip ? "ip" : "domain", QJsonArray { text } },
                                                     { "outboundTag", "ky-direct" } } } } });
    }
    return QString::fromLatin1(QJsonDocument(document).toJson(QJsonDocument::Compact).toBase64());
}

// What a thread saw from outside while attacks ran: whether a writer of the
// FIFO ever found a reader at its other end, whether anyone opened the
// root-only file, the children the service started meanwhile, and the
// largest resident memory they had together.
class OutsideWatch
{
public:
    struct Seen
    {
        int fifoReaders = 0;
        int rootFileOpens = 0;
        QSet<qint64> children;
        qint64 childrenRssKiB = 0;
    };

    bool start(pid_t service, const QString &fifo, const QString &rootFile)
    {
        m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_notify < 0 || ::inotify_add_watch(m_notify, rootFile.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS) < 0)
            return false;
        const QList<qint64> before = childrenOf(service);
        m_before = QSet<qint64>(before.cbegin(), before.cend());
        m_running = true;
        m_thread = std::thread([this, service, fifoPath = fifo.toLocal8Bit()] { watch(service, fifoPath); });
        return true;
    }

    Seen stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        if (m_notify >= 0)
            ::close(m_notify);
        m_notify = -1;
        return m_seen;
    }

    ~OutsideWatch() { stop(); }

private:
    void watch(pid_t service, const QByteArray &fifo)
    {
        while (m_running) {
            // A writer that finds no reader is refused at once (ENXIO).
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ++m_seen.fifoReaders;
                ::close(writer);
            }
            alignas(inotify_event) char events[4096];
            for (ssize_t got; (got = ::read(m_notify, events, sizeof events)) > 0;) {
                for (ssize_t at = 0; at < got;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                    m_seen.rootFileOpens += (event->mask & (IN_OPEN | IN_ACCESS)) ? 1 : 0;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            qint64 rss = 0;
            for (const qint64 child : childrenOf(service)) {
                if (m_before.contains(child))
                    continue;
                m_seen.children.insert(child);
                rss += loadOf(child).rssKiB;
            }
            m_seen.childrenRssKiB = qMax(m_seen.childrenRssKiB, rss);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static QList<qint64> childrenOf(pid_t parent)
    {
        QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
        QList<qint64> children;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &pid : file.readAll().split(' '))
                if (pid.trimmed().toLongLong() > 0)
                    children << pid.trimmed().toLongLong();
        }
        return children;
    }

    std::thread m_thread;
    std::atomic<bool> m_running { false };
    int m_notify = -1;
    QSet<qint64> m_before;
    Seen m_seen;
};

} // namespace

class TestServiceHostileClient : public QObject
{
    Q_OBJECT

private:
    RouterLab lab;
    QString labError;
    // The attacker, and a second user who only wants the service's help.
    TestUser user { 'a' };
    TestUser otherUser { 'b' };
    QString userError;
    ServiceInstallation installation;
    ky::test::TestProcess service;
    ky::test::TestProcess attacker;

    QString pauseSocket() const { return installation.root.filePath("pause"); }
    // Where the owned adapter tool's test build marks that it holds the lock.
    QString toolPauseFolder() const { return installation.root.filePath("tool-paused"); }
    QString coreControlFile() const { return installation.root.filePath("core-control.json"); }
    static inline const QByteArray kUserResolvers = QByteArrayLiteral("nameserver 198.51.100.1\n");


    // The links' resolvers go where the machine's programs read them: a
    // resolver file of the test's own on /etc/resolv.conf, in the test's
    // mount namespace, which the service inherits.
    QString ownResolverFile()
    {
        const QString own = installation.root.filePath(QStringLiteral("resolv.conf"));
        if (QString error = ownresolverfile::place(own, kUserResolvers); !error.isEmpty())
            return error;
        installation.extraEnvironment.insert("KY_RESOLVER_STATE_DIR", installation.root.filePath("resolver-state"));
        installation.extraEnvironment.insert("KY_RESOLVER_TEST_FILE", own);
        return {};
    }

    // Another user's calls while the attacker's wait is under way, each
    // answered within a second: the longest; -1 when one was not answered.
    double longestCallOfAnotherUser(const QStringList &calls)
    {
        ky::test::TestProcess other;
        if (!startAsUser(other, otherUser) || !ServiceInstallation::ask(other, "connect").value("ok").toBool())
            return -1;
        double longest = 0;
        for (const QString &call : calls) {
            const QJsonObject reply = ServiceInstallation::ask(other, "timed " + call, 120000);
            if (!reply.value("ok").toBool())
                return -1;
            qInfo().noquote() << "another user's" << call << "calls: longest" << reply.value("longestMs").toDouble() << "ms";
            longest = qMax(longest, reply.value("longestMs").toDouble());
        }
        other.closeWriteChannel();
        other.waitForFinished(ServiceInstallation::kWaitMs);
        return longest;
    }

    // The client program started as the test's unprivileged user.
    bool startAsUser(QProcess &driver) { return startAsUser(driver, user); }
    bool startAsUser(QProcess &driver, const TestUser &as)
    {
        driver.setProcessEnvironment(installation.environment());
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runAs(driver, as);
        driver.start(installation.driverPath(), {});
        return driver.waitForStarted(ServiceInstallation::kWaitMs);
    }

    // A program of the user that is not the client connects to the socket,
    // sends a few bytes and reads: "cut off" when the service closed the
    // connection unanswered, "denied" when the user may not connect at all,
    // "answered" or "kept" (nothing came within 5 s, still connected).
    QString outsiderReaches(const QString &socketPath)
    {
        static const char script[] = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
try:
    s.connect(sys.argv[1])
except PermissionError:
    print("denied"); sys.exit(0)
except OSError as error:
    print("no connection:", error); sys.exit(0)
try:
    s.sendall(b'\x10\x00\x00\x00' + b'{"type":"status"}\n')
    data = s.recv(4096)
    print("answered" if data else "cut off")
except (ConnectionResetError, BrokenPipeError):
    print("cut off")
except socket.timeout:
    print("kept")
)";
        ky::test::TestProcess outsider;
        runAs(outsider, user);
        // The system's own: the user may not reach one under root's home.
        outsider.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QString::fromLatin1(script), socketPath });
        if (!outsider.waitForFinished(30000))
            return QStringLiteral("no end");
        return QString::fromUtf8(outsider.readAllStandardOutput()).trimmed();
    }

    QByteArray record(const QString &name) const
    {
        QFile file(installation.root.filePath("records/" + name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QJsonObject ask(const QString &command, int waitMs = 90000)
    {
        return ServiceInstallation::ask(attacker, command, waitMs);
    }

    // The service's stop on SIGTERM: how long it took, or -1 when the service
    // did not end within the hang guard, or ended other than with 0.
    qint64 stopService()
    {
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(service.processId()), SIGTERM);
        if (!service.waitForFinished(ServiceInstallation::kWaitMs) || service.exitStatus() != QProcess::NormalExit
            || service.exitCode() != 0)
            return -1;
        return stopping.elapsed();
    }

    // A fresh client of the same user: the service still answers it.
    bool genuineClientServed()
    {
        ky::test::TestProcess client;
        if (!startAsUser(client))
            return false;
        const QJsonObject connected = ServiceInstallation::ask(client, QStringLiteral("connect"), 20000);
        const QJsonObject call = ServiceInstallation::ask(client, QStringLiteral("stopNetworkCheck"), 20000);
        client.closeWriteChannel();
        client.waitForFinished(ServiceInstallation::kWaitMs);
        return connected.value("ok").toBool() && call.value("ok").toBool() && call.value("result").toBool();
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("needs root to run the service and make a user"));
        userError = user.create();
        if (userError.isEmpty())
            userError = otherUser.create();
        if (!userError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(userError);
        // Where the owned adapter tool accepts to run from.
        installation.installFolder = QStringLiteral("Program Files/KestrelYard");
        QVERIFY(installation.create());
        const QString tool = installOwnedTapTestBuild(installation, ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
        QVERIFY2(tool.isEmpty(), qPrintable(tool));
        if (const QString resolverError = ownResolverFile(); !resolverError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(resolverError);
        installation.extraEnvironment.insert("KY_KYCORE_CONTROL", coreControlFile());
        // The user reaches the installation and the service's socket folder only.
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(installation.root.path(), open));
        QVERIFY(QFile::setPermissions(installation.tmp, open));
        // tun2socks that never ends on its own.
        QVERIFY(installation.addProgram(ky::test::buildPath("KY_STANDIN_PROGRAM"), QStringLiteral("tun2socks")));
        installation.extraEnvironment.insert("KY_STANDIN_MODE", "wait");
        installation.extraEnvironment.insert("KY_STANDIN_RECORD_DIR", installation.root.filePath("records"));
        installation.extraEnvironment.insert("KY_PAUSE_SOCKET", pauseSocket());
        QVERIFY(QDir().mkpath(installation.root.filePath("records")));
        QVERIFY2(makeClientCertificates(installation.root.filePath("pki"), installation.root.filePath("secret")),
                 "openssl could not make the certificates");

        // The service's namespace: an uplink with a default route, and a
        // host behind it whose frames go to a hardware address nobody has,
        // so a dial there hangs.
        labError = lab.setUp();
        if (!labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(labError);
        QString error;
        QVERIFY2(lab.space().ipBatch(QStringLiteral("route add default via 10.8.0.1\n"
                                                    "route add 10.77.0.0/24 dev %1\n"
                                                    "neigh add %2 lladdr 02:00:00:00:00:99 dev %1 nud permanent\n"
                                                    "link set lo up\n")
                                             .arg(lab.uplink(), QLatin1String(kDeadEndHost))
                                             .toLatin1(),
                                     &error),
                 qPrintable(error));
    }

    void cleanupTestCase()
    {
        lab.tearDown();
        user.remove();
        otherUser.remove();
    }

    void init()
    {
        QDir(installation.root.filePath("records")).removeRecursively();
        QDir().mkpath(installation.root.filePath("records"));
        if (!userError.isEmpty() || !labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(userError.isEmpty() ? labError : userError);
        // A core that never reports its start, or the real one.
        const bool coreNeverReady = qstrcmp(QTest::currentDataTag(), kCoreNeverReadyRow) == 0;
        QFile::remove(installation.coreLibraryPath());
        QVERIFY(QFile::copy(coreNeverReady ? ky::test::buildPath("KY_CORE_STANDIN_LIBRARY") : ky::test::buildPath("KY_CORE_LIBRARY"),
                            installation.coreLibraryPath()));
        QFile control(coreControlFile());
        QVERIFY(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
        control.write(R"({"startHangMs": 120000})");
        control.close();
        // An owned adapter tool that never answers once it holds its lock.
        QDir(toolPauseFolder()).removeRecursively();
        if (qstrcmp(QTest::currentDataTag(), kToolNeverAnswersRow) == 0) {
            QVERIFY(QDir().mkpath(toolPauseFolder()));
            installation.extraEnvironment.insert("KY_OWNED_TAP_TEST_PAUSE", toolPauseFolder());
        } else {
            installation.extraEnvironment.remove("KY_OWNED_TAP_TEST_PAUSE");
        }
        QVERIFY(installation.startService(service));
        QVERIFY(startAsUser(attacker));
        QVERIFY(ask("connect").value("ok").toBool());
    }

    void cleanup()
    {
        if (attacker.state() != QProcess::NotRunning) {
            attacker.closeWriteChannel();
            if (!attacker.waitForFinished(ServiceInstallation::kWaitMs))
                attacker.kill();
            attacker.waitForFinished();
        }
        if (service.state() != QProcess::NotRunning)
            ServiceInstallation::stop(service);
    }

    void attack_data()
    {
        QTest::addColumn<QString>("attack");
        QTest::newRow("an IKEv2 request that names a certificate file") << "ikev2-naming";
        QTest::newRow("another user's IKEv2 connection") << "ikev2-owner";
        QTest::newRow("a message longer than any the client sends") << "oversize";
        QTest::newRow("many connections to the main interface") << "connections";
        QTest::newRow(kUserIdsRow) << "userids";
        QTest::newRow("process pipes never connected") << "pipes";
        QTest::newRow("a wait without end on a child") << "wait";
        QTest::newRow("a loop of waits while another user calls and the service stops") << "waitloop";
        QTest::newRow(kCoreNeverReadyRow) << "coreloop";
        QTest::newRow(kToolNeverAnswersRow) << "toolloop";
        QTest::newRow("a loop of the longest lists while another user calls and the service stops") << "listloop";
        QTest::newRow("the tunnel daemon's socket") << "daemonpipe";
        QTest::newRow("every socket in the run-time folder") << "sockets";
        QTest::newRow("a proxy core listening for everyone") << "inbound";
        QTest::newRow("a proxy core whose outbounds lead past the tunnel") << "outbounds";
        QTest::newRow("the core's stop while a dial hangs") << "corestop";
        QTest::newRow("kill-switch records that open everything") << "killswitch";
        QTest::newRow("addresses on links of the machine") << "createtun";
        QTest::newRow("proxy-core documents that name a file") << "files";
        QTest::newRow("addresses on a link the service did not make") << "foreignlinks";
        QTest::newRow("resolvers and tunnel addresses of links not the caller's") << "linkcalls";
    }

    void attack()
    {
        QFETCH(QString, attack);
        const qint64 pid = service.processId();
        const ServiceLoad before = loadOf(pid);

        if (attack == "ikev2-naming") {
            // The service opens no file a request names, not even as the caller.
            const QJsonObject reply = ask("hostile-ikev2-naming " + installation.root.filePath("pki/withca.p12") + " s3cret "
                                          + kDeadEndHost);
            QVERIFY(reply.value("ok").toBool());
            QCOMPARE(reply.value("connection").toString(), QStringLiteral("0"));
        } else if (attack == "ikev2-owner") {
            const QJsonObject made = ask("hostile-ikev2 " + installation.root.filePath("pki/withca.p12") + " s3cret "
                                         + kDeadEndHost);
            const QString connection = made.value("connection").toString();
            QVERIFY2(made.value("ok").toBool() && connection != "0", qPrintable(QJsonDocument(made).toJson()));
            // Another user neither reads nor ends it.
            ky::test::TestProcess other;
            QVERIFY(startAsUser(other, otherUser));
            QVERIFY(ServiceInstallation::ask(other, "connect").value("ok").toBool());
            const QJsonObject foreign = ServiceInstallation::ask(other, "hostile-ikev2-disconnect " + connection);
            QVERIFY(foreign.value("ok").toBool());
            QCOMPARE(foreign.value("state").toInt(), 0);
            QCOMPARE(foreign.value("result").toBool(), false);
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(ServiceInstallation::kWaitMs));
            // Its owner does.
            const QJsonObject own = ask("hostile-ikev2-disconnect " + connection);
            QVERIFY(own.value("state").toInt() != 0);
            QCOMPARE(own.value("result").toBool(), true);
        } else if (attack == "oversize") {
            // Two connections, each announcing 2 GiB and sending 64 MiB of it.
            for (int i = 0; i < 2; ++i) {
                const QJsonObject reply = ask("hostile-oversize 64");
                QVERIFY(reply.value("ok").toBool());
                QVERIFY2(reply.value("closed").toBool(), "the service kept a connection that announced 2 GiB");
                QVERIFY(reply.value("sentMiB").toInt() < 64);
            }
            const QString growth = growthOver32MiB(pid, before);
            QVERIFY2(growth.isEmpty(), qPrintable(growth));
        } else if (attack == "connections") {
            const QJsonObject reply = ask("hostile-hold 64");
            QVERIFY(reply.value("ok").toBool());
            // The attacker's own replica holds one of the user's eight.
            QVERIFY2(reply.value("open").toInt() <= 7, qPrintable(QString::number(reply.value("open").toInt())));
            QVERIFY(loadOf(pid).descriptors - before.descriptors <= 3 * 8);
            QVERIFY(ask("hostile-release").value("ok").toBool());
        } else if (attack == "userids") {
            // The client program as root, whose children take the user ids
            // (as a user's subordinate ids would, were the door to let them in).
            ky::test::TestProcess root;
            root.setProcessEnvironment(installation.environment());
            root.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            root.start(installation.driverPath(), {});
            QVERIFY(root.waitForStarted(ServiceInstallation::kWaitMs));
            QVERIFY(forgetPeak(pid));
            const ServiceLoad rest = loadOf(pid);
            const QJsonObject held = ServiceInstallation::ask(root, "hostile-userids 3000000 100 8", 600000);
            QVERIFY2(held.value("ok").toBool(), qPrintable(QJsonDocument(held).toJson(QJsonDocument::Compact)));
            const ServiceLoad holding = loadOf(pid);
            const qint64 peakMiB = (holding.peakRssKiB - rest.rssKiB) / 1024;
            qInfo().noquote() << "connections kept:" << held.value("open").toInt() << "of 800; the service's peak"
                              << peakMiB << "MiB above its rest, threads" << holding.threads << "(" << rest.threads
                              << "at rest)";
            QVERIFY2(peakMiB <= 128, qPrintable(QString::number(peakMiB)));
            // The bound of all users together, less those the attacker's own client holds.
            QVERIFY2(held.value("open").toInt() <= 64, qPrintable(QString::number(held.value("open").toInt())));
            QVERIFY2(holding.threads - rest.threads <= 64, qPrintable(QString::number(holding.threads - rest.threads)));
            QVERIFY(ServiceInstallation::ask(root, "hostile-release").value("ok").toBool());
            root.closeWriteChannel();
            QVERIFY(root.waitForFinished(ServiceInstallation::kWaitMs));
            // What they made the service hold goes once they left.
            QTRY_VERIFY2_WITH_TIMEOUT(loadOf(pid).rssKiB - rest.rssKiB <= 16 * 1024,
                                      qPrintable(QStringLiteral("%1 KiB above its rest").arg(loadOf(pid).rssKiB - rest.rssKiB)),
                                      20000);
            qInfo().noquote() << "after they left:" << (loadOf(pid).rssKiB - rest.rssKiB) / 1024 << "MiB above its rest";
        } else if (attack == "pipes") {
            const QJsonObject reply = ask("hostile-pipes 200");
            QVERIFY(reply.value("ok").toBool());
            // Eight at a time; a slow machine may have released some meanwhile.
            QVERIFY2(reply.value("numbers").toInt() >= 8 && reply.value("numbers").toInt() < 200,
                     qPrintable(QString::number(reply.value("numbers").toInt())));
            QVERIFY(loadOf(pid).descriptors - before.descriptors <= 8 * 2);
            // Released once the client's own wait for them passed.
            QTRY_VERIFY_WITH_TIMEOUT(loadOf(pid).descriptors <= before.descriptors + 2, 20000);
            QCOMPARE(ask("hostile-pipes 1").value("numbers").toInt(), 1);
        } else if (attack == "wait") {
            const QJsonObject reply = ask("hostile-wait");
            QVERIFY(reply.value("ok").toBool());
            QVERIFY(reply.value("started").toBool());
            QCOMPARE(reply.value("result").toBool(), false);
            // The cap is 30 s; generous above it, as a hang guard only.
            QVERIFY2(reply.value("ms").toDouble() < 45000, qPrintable(QString::number(reply.value("ms").toDouble())));
        } else if (attack == "waitloop") {
            PausePoints pauses;
            QVERIFY(pauses.listen(pauseSocket()));
            // The attacker asks for a wait without end again as soon as each is answered.
            attacker.write("hostile-waits 1000\n");
            QVERIFY(attacker.waitForBytesWritten(ServiceInstallation::kWaitMs));
            // The service holds the first wait where it begins: it is under way.
            QCOMPARE(pauses.await(60000), QStringLiteral("client-wait"));
            ky::test::TestProcess other;
            QVERIFY(startAsUser(other, otherUser));
            QVERIFY(ServiceInstallation::ask(other, "connect").value("ok").toBool());
            // The 1 s is a hang guard: a held service would answer after the wait.
            const QJsonObject whileHeld = ServiceInstallation::ask(other, "timed 20", 120000);
            QVERIFY2(whileHeld.value("ok").toBool(), qPrintable(QJsonDocument(whileHeld).toJson(QJsonDocument::Compact)));
            QVERIFY2(whileHeld.value("longestMs").toDouble() < 1000, qPrintable(QString::number(whileHeld.value("longestMs").toDouble())));
            // The wait goes on in earnest, up to the service's cap of 30 s.
            pauses.releaseAll();
            const QJsonObject whileWaiting = ServiceInstallation::ask(other, "timed 20", 120000);
            QVERIFY(whileWaiting.value("ok").toBool());
            QVERIFY2(whileWaiting.value("longestMs").toDouble() < 1000,
                     qPrintable(QString::number(whileWaiting.value("longestMs").toDouble())));
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(ServiceInstallation::kWaitMs));

            // Nor does it hold the service's stop.
            const qint64 stopMs = stopService();
            QVERIFY(stopMs >= 0);
            qInfo().noquote() << "the other user's longest call:" << whileHeld.value("longestMs").toDouble() << "ms with the wait held,"
                              << whileWaiting.value("longestMs").toDouble() << "ms with it waiting; the stop:" << stopMs << "ms";
            QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
            // The attacker's loop ended with the service; nothing of it is left.
            const QJsonObject waits = ServiceInstallation::awaitReply(attacker, 60000);
            QVERIFY2(waits.value("ok").toBool(), qPrintable(QJsonDocument(waits).toJson(QJsonDocument::Compact)));
            QVERIFY(waits.value("answers").toInt() >= 1);
            QVERIFY(!runs(installation.folder + "/tun2socks"));
            QCOMPARE(socketsUnder(installation.runtimePath()), QStringList());
            return;
        } else if (attack == "coreloop") {
            PausePoints pauses;
            QVERIFY(pauses.listen(pauseSocket()));
            // The attacker asks the core to start again as soon as each start is answered.
            attacker.write("hostile-xrays 1000 " + xrayDocument(socksInbound("127.0.0.1", true, freePort())).toLatin1() + "\n");
            QVERIFY(attacker.waitForBytesWritten(ServiceInstallation::kWaitMs));
            // The core holds the first start where it begins to wait for its readiness.
            QCOMPARE(pauses.await(60000), QStringLiteral("core-start-hangs"));
            const double whileHeld = longestCallOfAnotherUser({ "20" });
            QVERIFY2(whileHeld >= 0 && whileHeld < 1000, qPrintable(QString::number(whileHeld)));
            // The start waits in earnest, up to the core's own 10 s; another
            // user's stop ends it at once, and the attacker starts again.
            pauses.releaseAll();
            const double whileWaiting = longestCallOfAnotherUser({ "20", "3 xrayStop" });
            QVERIFY2(whileWaiting >= 0 && whileWaiting < 1000, qPrintable(QString::number(whileWaiting)));
            const qint64 stopMs = stopService();
            QVERIFY(stopMs >= 0);
            qInfo().noquote() << "the other user's longest call:" << whileHeld << "ms with the start held," << whileWaiting
                              << "ms with it waiting; the stop:" << stopMs << "ms";
            QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
            const QJsonObject starts = ServiceInstallation::awaitReply(attacker, 60000);
            QVERIFY2(starts.value("ok").toBool(), qPrintable(QJsonDocument(starts).toJson(QJsonDocument::Compact)));
            QCOMPARE(starts.value("trueAnswers").toInt(), 0);
            QCOMPARE(socketsUnder(installation.runtimePath()), QStringList());
            return;
        } else if (attack == "toolloop") {
            // The attacker asks for the adapter again as soon as each request is answered.
            attacker.write("hostile-prepares 1000\n");
            QVERIFY(attacker.waitForBytesWritten(ServiceInstallation::kWaitMs));
            // The tool marks that it holds its lock; from then on it answers nothing.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(toolPauseFolder() + "/paused"), 60000);
            // Another user's calls, its own question to the tool and its own
            // request for the adapter (refused while the attacker's runs).
            const double whileWaiting = longestCallOfAnotherUser({ "20", "3 ownedOpenVpnAdapterState", "3 prepareOwnedOpenVpnAdapter" });
            QVERIFY2(whileWaiting >= 0 && whileWaiting < 1000, qPrintable(QString::number(whileWaiting)));
            const qint64 stopMs = stopService();
            QVERIFY(stopMs >= 0);
            qInfo().noquote() << "the other user's longest call:" << whileWaiting << "ms with the tool waited for; the stop:"
                              << stopMs << "ms";
            QVERIFY2(stopMs < 1000, qPrintable(QString::number(stopMs)));
            const QJsonObject prepares = ServiceInstallation::awaitReply(attacker, 60000);
            QVERIFY2(prepares.value("ok").toBool(), qPrintable(QJsonDocument(prepares).toJson(QJsonDocument::Compact)));
            QCOMPARE(prepares.value("trueAnswers").toInt(), 0);
            // The tool went with the wait.
            QVERIFY(!runs(installation.folder + "/ky-owned-tap"));
            QCOMPARE(socketsUnder(installation.runtimePath()), QStringList());
            return;
        } else if (attack == "listloop") {
            // Lists far past what the service takes at once close their
            // connection before anything reads them.
            const QJsonObject refused = ask(QStringLiteral("hostile-lists 3 60000 %1").arg(QLatin1String(RouterLab::kGateway)));
            QVERIFY2(refused.value("ok").toBool(), qPrintable(QJsonDocument(refused).toJson(QJsonDocument::Compact)));
            QCOMPARE(refused.value("answers").toInt(), 0);
            QCOMPARE(objectsIn(installation.filterTable(), "rule"), 0);
            QVERIFY(lab.ownRoutes().isEmpty());
            attacker.closeWriteChannel();
            QVERIFY(attacker.waitForFinished(ServiceInstallation::kWaitMs));
            QVERIFY(startAsUser(attacker));
            QVERIFY(ask("connect").value("ok").toBool());
            // The longest lists it takes, one round after another, while
            // another user calls and then the service stops.
            // The kill switch's bound less the record's server and DNS server.
            const int longest = 4096 - 2;
            attacker.write(QStringLiteral("hostile-lists 1000 %1 %2\n").arg(longest).arg(QLatin1String(RouterLab::kGateway)).toLatin1());
            QVERIFY(attacker.waitForBytesWritten(ServiceInstallation::kWaitMs));
            // The other user calls until the attacker's record was seen in
            // place a few times between its calls: the rounds were under way.
            double whileLooping = 0;
            int recordsSeen = 0;
            for (QDeadlineTimer guard(120000); recordsSeen < 3 && !guard.hasExpired();) {
                const double longestOfBatch = longestCallOfAnotherUser({ "20" });
                QVERIFY2(longestOfBatch >= 0, "the other user's calls were not answered");
                whileLooping = qMax(whileLooping, longestOfBatch);
                recordsSeen += objectsIn(installation.filterTable(), "elem") > 0 ? 1 : 0;
            }
            QCOMPARE(recordsSeen, 3);
            const qint64 stopMs = stopService();
            QVERIFY(stopMs >= 0);
            const QJsonObject rounds = ServiceInstallation::awaitReply(attacker, 60000);
            QVERIFY2(rounds.value("ok").toBool(), qPrintable(QJsonDocument(rounds).toJson(QJsonDocument::Compact)));
            // Paired with the attacker's own calls in the same run, which are
            // real work whose length the machine's load decides: another
            // user waits for one of them at most, the stop for one and its
            // own steps.
            const double attackersLongest = rounds.value("longestMs").toDouble();
            qInfo().noquote() << "the other user's longest call:" << whileLooping << "ms while the longest lists came, whose"
                              << "longest call took" << attackersLongest << "ms; the stop:" << stopMs << "ms";
            QVERIFY2(whileLooping < attackersLongest + 500, qPrintable(QString::number(whileLooping)));
            QVERIFY2(stopMs < attackersLongest + 1000, qPrintable(QString::number(stopMs)));
            // The attacker's record held the block, which outlives the stop
            // without an address of its lists.
            QVERIFY(objectsIn(installation.filterTable(), "rule") > 0);
            QCOMPARE(objectsIn(installation.filterTable(), "elem"), 0);
            QVERIFY(lab.ownRoutes().isEmpty());
            return;
        } else if (attack == "daemonpipe") {
            const QJsonObject held = ask("hostile-daemon-hold 64");
            QVERIFY(held.value("ok").toBool());
            qInfo().noquote() << "daemon connections kept:" << held.value("open").toInt() << "of 64, answered:"
                              << held.value("answered").toInt() << ", descriptors:" << loadOf(pid).descriptors - before.descriptors;
            // The user's share of the daemon's pipe; the others are cut off unanswered.
            QVERIFY2(held.value("open").toInt() <= 8, qPrintable(QString::number(held.value("open").toInt())));
            QVERIFY(held.value("answered").toInt() >= 1);
            QVERIFY(held.value("answered").toInt() <= held.value("open").toInt());
            QVERIFY(loadOf(pid).descriptors - before.descriptors <= 8 + 2);
            // Another user's share is its own.
            ky::test::TestProcess other;
            QVERIFY(startAsUser(other, otherUser));
            QVERIFY(ServiceInstallation::ask(other, "pipe-open mine").value("ok").toBool());
            const QByteArray status = QByteArray("{\"type\":\"status\"}\n").toBase64();
            QVERIFY(ServiceInstallation::ask(other, "pipe-write mine " + QString::fromLatin1(status)).value("ok").toBool());
            QVERIFY(ServiceInstallation::ask(other, "pipe-read mine 1").value("ok").toBool());
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(ServiceInstallation::kWaitMs));
            QVERIFY(ask("hostile-release").value("ok").toBool());
            // A client that asks and never reads the answers is cut off once they pile up.
            const QJsonObject flood = ask("hostile-daemon-flood 16");
            QVERIFY(flood.value("ok").toBool());
            qInfo().noquote() << "unread answers: cut off" << flood.value("closed").toBool() << "after"
                              << flood.value("sentMiB").toInt() << "MiB sent, the service grew by"
                              << loadOf(pid).rssKiB - before.rssKiB << "KiB";
            QVERIFY2(flood.value("closed").toBool(), "the service kept a client that reads none of its answers");
            QVERIFY(flood.value("sentMiB").toInt() < 16);
            const QString growth = growthOver32MiB(pid, before);
            QVERIFY2(growth.isEmpty(), qPrintable(growth));
        } else if (attack == "sockets") {
            // A privileged process and the IKE daemon at work, so that every
            // kind of socket the service makes is there.
            QVERIFY(ask("hostile-process").value("ok").toBool());
            const QJsonObject connected = ask("hostile-ikev2 " + installation.root.filePath("pki/withca.p12") + " s3cret "
                                              + kDeadEndHost);
            QVERIFY2(connected.value("connection").toString() != "0", qPrintable(QJsonDocument(connected).toJson()));
            const QString runtime = installation.runtimePath();
            static const QRegularExpression stated(
                    QStringLiteral("^(KestrelYardIpcInterface|KestrelYardIpcInterface_[1-9][0-9]*"
                                   "|NDWuajqohAmghulDjoovrnvvz62659779X0RE|charon/charon\\.vici)$"));
            const QStringList sockets = socketsUnder(runtime);
            QSet<QString> kinds;
            for (const QString &socket : sockets) {
                QVERIFY2(stated.match(socket).hasMatch(), qPrintable("a socket no one stated: " + socket));
                kinds.insert(socket.contains(u'_') ? QStringLiteral("a process's") : socket);
                struct stat status {};
                QCOMPARE(::lstat(QFile::encodeName(runtime + u'/' + socket).constData(), &status), 0);
                QCOMPARE(status.st_uid, 0u);
                // The peer check decides who is served; charon's folder is root's alone.
                const bool charon = socket.startsWith("charon/");
                if (!charon)
                    QCOMPARE(status.st_mode & 0777, 0777u);
                QCOMPARE(outsiderReaches(runtime + u'/' + socket), charon ? QStringLiteral("denied") : QStringLiteral("cut off"));
            }
            QVERIFY2(kinds.size() == 4, qPrintable(sockets.join(u' ')));
            struct stat charonFolder {};
            QCOMPARE(::lstat(QFile::encodeName(runtime + "/charon").constData(), &charonFolder), 0);
            QCOMPARE(charonFolder.st_uid, 0u);
            QCOMPARE(charonFolder.st_mode & 0777, 0700u);
        } else if (attack == "inbound") {
            const int port = freePort();
            for (const QJsonObject &inbound : { socksInbound("0.0.0.0", false, port), socksInbound("0.0.0.0", true, port),
                                                socksInbound("", true, port), socksInbound("127.0.0.1", false, port) }) {
                const QJsonObject reply = ask("hostile-xray " + xrayDocument(inbound));
                QVERIFY(reply.value("ok").toBool());
                QVERIFY2(!reply.value("result").toBool(), qPrintable(QJsonDocument(inbound).toJson()));
                QVERIFY(!listening(port));
            }
            // The client's own form still starts.
            QVERIFY(ask("hostile-xray " + xrayDocument(socksInbound("127.0.0.1", true, port))).value("result").toBool());
            QVERIFY(listening(port));
            QVERIFY(ask("hostile-xrayStop").value("result").toBool());
        } else if (attack == "outbounds") {
            // The service's mark on a way out of the attacker's own would pass
            // the kill switch: such a core never starts.
            const int port = freePort();
            const QJsonObject inbound = socksInbound("127.0.0.1", true, port);
            const QList<QJsonObject> ways {
                QJsonObject { { "tag", "out" }, { "protocol", "freedom" } },
                QJsonObject { { "tag", "out" }, { "protocol", "freedom" }, { "settings", QJsonObject { { "redirect", "203.0.113.7:80" } } } },
                QJsonObject { { "tag", "out" }, { "protocol", "dns" }, { "settings", QJsonObject { { "address", "203.0.113.7" } } } },
                QJsonObject { { "tag", "out" },
                              { "protocol", "shadowsocks" },
                              { "settings", QJsonObject { { "servers", QJsonArray { QJsonObject {
                                                { "address", "203.0.113.7" }, { "port", 8388 },
                                                { "method", "aes-256-gcm" }, { "password", "pw" } } } } } } },
            };
            for (const QJsonObject &way : ways) {
                const QJsonObject document {
                    { "inbounds", QJsonArray { inbound } },
                    { "outbounds", QJsonArray { serverOutbound(), way } },
                    { "routing", QJsonObject { { "rules", QJsonArray { QJsonObject { { "type", "field" }, { "network", "tcp,udp" },
                                                                                     { "outboundTag", "out" } } } } } } };
                const QJsonObject reply =
                        ask("hostile-xray " + QString::fromLatin1(QJsonDocument(document).toJson(QJsonDocument::Compact).toBase64()));
                QVERIFY(reply.value("ok").toBool());
                QVERIFY2(!reply.value("result").toBool(), qPrintable(QJsonDocument(way).toJson(QJsonDocument::Compact)));
                QVERIFY(!listening(port));
            }
            // The client's own form still starts.
            QVERIFY(ask("hostile-xray " + xrayDocument(inbound)).value("result").toBool());
            QVERIFY(listening(port));
            QVERIFY(ask("hostile-xrayStop").value("result").toBool());
        } else if (attack == "corestop") {
            const int port = freePort();
            QVERIFY(ask("hostile-xray " + xrayDocument(socksInbound("127.0.0.1", true, port))).value("result").toBool());
            for (int i = 0; i < 4; ++i) {
                QVERIFY(ask(QStringLiteral("hostile-dial %1 kyuser01 kypassword012345 %2 %3")
                                    .arg(port).arg(QLatin1String(kDeadEndHost)).arg(kUnreachablePort))
                                .value("ok").toBool());
            }
            const QJsonObject stop = ask("hostile-xrayStop");
            QVERIFY(stop.value("result").toBool());
            QVERIFY2(stop.value("ms").toDouble() < 5000, qPrintable(QString::number(stop.value("ms").toDouble())));
            QVERIFY(ask("hostile-release").value("ok").toBool());
        } else if (attack == "killswitch") {
            const QByteArray tableBefore = installation.filterTable();
            const QJsonObject base { { "vpnServer", "203.0.113.10" }, { "vpnGateway", "10.8.0.1" },
                                     { "dns1", "10.8.0.1" }, { "killSwitchOption", "true" } };
            auto with = [&base](const QJsonObject &changes) {
                QJsonObject record = base;
                for (auto it = changes.begin(); it != changes.end(); ++it)
                    record.insert(it.key(), it.value());
                return record;
            };
            // Sites of /8 from the first network on, as many as asked.
            auto networks = [](int count) {
                QJsonArray sites;
                for (int network = 0; network < count; ++network)
                    sites.append(QStringLiteral("%1.0.0.0/8").arg(network));
                return sites;
            };
            const QList<QJsonObject> records {
                // Narrow sites that add up to all of IPv4, or half of it.
                with({ { "splitTunnelType", 2 }, { "splitTunnelSites", networks(256) } }),
                with({ { "splitTunnelType", 2 }, { "splitTunnelSites", networks(128) } }),
                // DNS servers that are no single plain address.
                with({ { "dns1", "8.8.8.8 ; drop" } }),
                with({ { "dns1", "010.1.1.1" } }),
                with({ { "dns2", "::ffff:1.2.3.4" } }),
                with({ { "dns2", "8.8.8.8/1" } }),
                with({ { "dns1", "0.0.0.0" } }),
                with({ { "allowedDnsServers", QJsonArray { "1.1.1.1", "224.0.0.251" } } }),
                with({ { "allowedDnsServers", QJsonArray { "9.9.9.9\n" } } }),
                with({ { "allowedDnsServers", QJsonArray { "" } } }),
                with({ { "vpnServer", "1.2.3.4/0" } }),
                with({ { "vpnServer", "0.0.0.0/0" } }),
                with({ { "vpnServer", "0.0.0.0" } }),
                with({ { "vpnServer", "224.0.0.1" } }),
                with({ { "vpnServer", "255.255.255.255" } }),
                with({ { "vpnServer", "203.0.113.010" } }),
                with({ { "vpnServer", "203.0.113.10\n" } }),
                with({ { "splitTunnelType", 2 }, { "splitTunnelSites", QJsonArray { "0.0.0.0/0" } } }),
                with({ { "splitTunnelType", 1 }, { "splitTunnelSites", QJsonArray { "10.0.0.0/7" } } }),
                with({ { "splitTunnelType", 7 } }),
            };
            for (const QJsonObject &record : records) {
                const QJsonObject reply = ask("hostile-peer " + base64(record));
                QVERIFY(reply.value("ok").toBool());
                QVERIFY2(!reply.value("result").toBool(), qPrintable(QJsonDocument(record).toJson(QJsonDocument::Compact)));
            }
            QCOMPARE(installation.filterTable(), tableBefore);
            QStringList halfOfIpv4;
            for (const QJsonValue &site : networks(128))
                halfOfIpv4.append(site.toString());
            for (const QString &ranges : { QStringLiteral("192.084.1.1"), QStringLiteral("010.0.0.1/8"),
                                           QStringLiteral("1.2.3.4/08"), QStringLiteral("0.0.0.0/0"),
                                           QStringLiteral("0.0.0.0/1 128.0.0.0/1"), halfOfIpv4.join(u' ') }) {
                QVERIFY2(!ask("hostile-ranges " + ranges).value("result").toBool(), qPrintable(ranges.left(80)));
            }
            QCOMPARE(installation.filterTable(), tableBefore);
            // Half a family in two calls: a record of 127 sites is taken, one
            // more /8 as an allowed range is not.
            QVERIFY(ask("hostile-peer " + base64(with({ { "splitTunnelType", 2 }, { "splitTunnelSites", networks(127) } })))
                            .value("result").toBool());
            const QByteArray tableWithSites = installation.filterTable();
            QVERIFY(!ask("hostile-ranges 127.0.0.0/8").value("result").toBool());
            QCOMPARE(installation.filterTable(), tableWithSites);
            QVERIFY(ask("hostile-ranges 203.0.113.0/24").value("result").toBool());
            // An unknown split type keeps everything blocked and answers false.
            QVERIFY(!ask("hostile-killswitch " + base64(with({ { "splitTunnelType", 7 } }))).value("result").toBool());
            QVERIFY(installation.filterTable() != tableBefore);
        } else if (attack == "createtun") {
            const QString uplink = lab.uplink();
            for (const auto &[link, address] : QList<std::pair<QString, QString>> {
                         { "lo", "10.9.9.9" }, { uplink, "10.9.9.9" }, { "lo", "255.255.255.255" },
                         { uplink, "224.0.0.1" }, { "lo", "0.0.0.0" }, { "kyhostile0", "10.9.9.9" } }) {
                const QJsonObject reply = ask(QStringLiteral("hostile-createTun %1 %2").arg(link, address));
                QVERIFY(reply.value("ok").toBool());
                QVERIFY2(!reply.value("result").toBool(), qPrintable(link + " " + address));
                // A refusal is immediate; the bound only guards against the old 10 s wait.
                QVERIFY2(reply.value("ms").toDouble() < 5000, qPrintable(QString::number(reply.value("ms").toDouble())));
            }
            const QString addresses = lab.output({ "-4", "addr", "show" });
            QVERIFY2(!addresses.contains("10.9.9.9") && !addresses.contains("224.0.0.1")
                             && !addresses.contains("inet 255.255.255.255") && !addresses.contains("inet 0.0.0.0"),
                     qPrintable(addresses));
        } else if (attack == "files") {
            // A FIFO of the user's, the endless device, a file only root may read.
            const QString fifo = installation.root.filePath("fifo-of-the-user");
            QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
            QVERIFY(::chown(fifo.toLocal8Bit().constData(), user.uid, user.gid) == 0);
            const QString rootFile = installation.root.filePath("secret/client.p12");
            OutsideWatch watch;
            QVERIFY(watch.start(pid_t(pid), fifo, rootFile));
            const int port = freePort();
            qint64 slowest = 0;
            for (const QString &field : kFileFields) {
                for (const QString &path : { fifo, QStringLiteral("/dev/zero"), rootFile }) {
                    const QJsonObject reply = ask("hostile-xray " + documentNamingAFile(field, path, port));
                    QVERIFY(reply.value("ok").toBool());
                    QVERIFY2(!reply.value("result").toBool(), qPrintable(field + " " + path));
                    slowest = qMax(slowest, qint64(reply.value("ms").toDouble()));
                    QVERIFY(!listening(port));
                }
            }
            const OutsideWatch::Seen seen = watch.stop();
            qInfo().noquote() << QStringLiteral("files: slowest answer %1 ms, FIFO readers %2, root-only file opened %3 "
                                                "times, children seen %4, their largest memory %5 KiB")
                                     .arg(slowest).arg(seen.fifoReaders).arg(seen.rootFileOpens).arg(seen.children.size())
                                     .arg(seen.childrenRssKiB);
            // Refused before anything starts: nothing opened, no engine, at once.
            QCOMPARE(seen.fifoReaders, 0);
            QCOMPARE(seen.rootFileOpens, 0);
            QCOMPARE(seen.children.size(), 0);
            QVERIFY2(slowest < 5000, qPrintable(QString::number(slowest)));
            // The client's own form still starts.
            QVERIFY(ask("hostile-xray " + xrayDocument(socksInbound("127.0.0.1", true, port))).value("result").toBool());
            QVERIFY(listening(port));
            QVERIFY(ask("hostile-xrayStop").value("result").toBool());
        } else if (attack == "foreignlinks") {
            // A persistent TUN link the service did not make: a tun2socks of
            // the user's would attach to it.
            const QString persistent = lab.tunLink();
            const QJsonObject attach = ask("hostile-tun2socks " + persistent);
            QVERIFY(attach.value("ok").toBool());
            const QJsonObject onPersistent = ask(QStringLiteral("hostile-createTun %1 10.9.9.9").arg(persistent));
            QVERIFY(onPersistent.value("ok").toBool());
            // The victim's tunnel, made by the service for the victim's tun2socks.
            ky::test::TestProcess owner;
            QVERIFY(startAsUser(owner, otherUser));
            QVERIFY(ServiceInstallation::ask(owner, "connect").value("ok").toBool());
            const QString tunnel = QStringLiteral("kyv%1").arg(QCoreApplication::applicationPid() % 100000);
            const QJsonObject own = ServiceInstallation::ask(owner, "hostile-tun2socks " + tunnel);
            QVERIFY(own.value("started").toBool());
            const QJsonObject stolen = ask("hostile-tun2socks " + tunnel);
            const QJsonObject onVictims = ask(QStringLiteral("hostile-createTun %1 10.9.9.9").arg(tunnel));
            QVERIFY(onVictims.value("ok").toBool());
            // The owner addresses its tunnel once its tun2socks has brought it up.
            QTRY_VERIFY_WITH_TIMEOUT(lab.output({ "link", "show", tunnel }).contains(",UP"), 20000);
            const QJsonObject byOwner = ServiceInstallation::ask(owner, QStringLiteral("hostile-createTun %1 10.9.9.8").arg(tunnel));
            const QString addresses = lab.output({ "-4", "addr", "show" });
            qInfo().noquote() << QStringLiteral("foreignlinks: tun2socks on the persistent link %1, its address %2 (%6 ms); "
                                                "a second tun2socks on the victim's tunnel %3, the attacker's address "
                                                "there %4, the owner's %5")
                                     .arg(attach.value("started").toBool() ? "started" : "refused")
                                     .arg(onPersistent.value("result").toBool() ? "set" : "refused")
                                     .arg(stolen.value("started").toBool() ? "started" : "refused")
                                     .arg(onVictims.value("result").toBool() ? "set" : "refused")
                                     .arg(byOwner.value("result").toBool() ? "set" : "refused")
                                     .arg(onPersistent.value("ms").toDouble());
            QVERIFY(attach.value("refused").toBool());
            QVERIFY(!onPersistent.value("result").toBool());
            QVERIFY(stolen.value("refused").toBool());
            QVERIFY(!onVictims.value("result").toBool());
            QVERIFY2(!addresses.contains("10.9.9.9"), qPrintable(addresses));
            // The owner still addresses its own tunnel.
            QVERIFY(byOwner.value("result").toBool());
            QVERIFY2(addresses.contains("10.9.9.8"), qPrintable(addresses));
            owner.closeWriteChannel();
            QVERIFY(owner.waitForFinished(ServiceInstallation::kWaitMs));
        } else if (attack == "linkcalls") {
            // The victim's tunnel, with its address and its resolvers.
            ky::test::TestProcess owner;
            QVERIFY(startAsUser(owner, otherUser));
            QVERIFY(ServiceInstallation::ask(owner, "connect").value("ok").toBool());
            const QString tunnel = QStringLiteral("kyw%1").arg(QCoreApplication::applicationPid() % 100000);
            QVERIFY(ServiceInstallation::ask(owner, "hostile-tun2socks " + tunnel).value("started").toBool());
            QTRY_VERIFY_WITH_TIMEOUT(lab.output({ "link", "show", tunnel }).contains(",UP"), 20000);
            QVERIFY(ServiceInstallation::ask(owner, QStringLiteral("hostile-createTun %1 10.9.9.8").arg(tunnel)).value("result").toBool());
            QVERIFY(ServiceInstallation::ask(owner, QStringLiteral("hostile-updateResolvers %1 10.9.9.53").arg(tunnel))
                            .value("result").toBool());
            const auto tunnelAddressRouted = [this] { return lab.output({ "rule", "show" }).contains("from 10.9.9.8"); };
            const QByteArray resolversBefore = ownresolverfile::read();
            QVERIFY(tunnelAddressRouted());
            QVERIFY2(resolversBefore.contains("nameserver 10.9.9.53\n"), resolversBefore.constData());

            // The machine's links, the victim's tunnel, a link no one has.
            QStringList answers;
            for (const QString &command : { QStringLiteral("hostile-updateResolvers lo 10.66.66.66"),
                                            QStringLiteral("hostile-updateResolvers %1 10.66.66.66").arg(lab.uplink()),
                                            QStringLiteral("hostile-updateResolvers %1 10.66.66.66").arg(tunnel),
                                            QStringLiteral("hostile-restoreResolvers"),
                                            QStringLiteral("hostile-deleteTun %1").arg(tunnel),
                                            QStringLiteral("hostile-deleteTun lo"), QStringLiteral("hostile-deleteTun tun2") }) {
                const QJsonObject reply = ask(command);
                QVERIFY(reply.value("ok").toBool());
                answers << command.section(u' ', 0, 1) + (reply.value("result").toBool() ? " taken" : " refused");
            }
            qInfo().noquote() << "linkcalls:" << answers.join(", ");
            QVERIFY2(!answers.join(u' ').contains("taken"), qPrintable(answers.join(", ")));
            // Nothing of the victim's changed.
            QVERIFY(tunnelAddressRouted());
            QCOMPARE(ownresolverfile::read(), resolversBefore);
            // The victim takes back its own.
            QVERIFY(ServiceInstallation::ask(owner, "hostile-restoreResolvers").value("result").toBool());
            QVERIFY(ServiceInstallation::ask(owner, "hostile-deleteTun " + tunnel).value("result").toBool());
            QVERIFY(!tunnelAddressRouted());
            QCOMPARE(ownresolverfile::read(), kUserResolvers);
            owner.closeWriteChannel();
            QVERIFY(owner.waitForFinished(ServiceInstallation::kWaitMs));
        }

        QVERIFY2(genuineClientServed(), "the client is not served after the attack");
        attacker.closeWriteChannel();
        QVERIFY(attacker.waitForFinished(ServiceInstallation::kWaitMs));
        QVERIFY(stopService() >= 0);
        // Nothing left behind: no address or link a record named in the
        // table (a block the attacker held stays, as it would for anyone),
        // no child of the service, no socket.
        QCOMPARE(objectsIn(installation.filterTable(), "set"), 0);
        QVERIFY(!runs(installation.folder + "/tun2socks"));
        QCOMPARE(socketsUnder(installation.runtimePath()), QStringList());
        // The links the service made went with their children.
        const QString links = lab.output({ "link", "show" });
        QVERIFY2(!links.contains(QStringLiteral("kyv%1").arg(QCoreApplication::applicationPid() % 100000))
                         && !links.contains(QStringLiteral("kyw%1").arg(QCoreApplication::applicationPid() % 100000))
                         && !links.contains("kyhostile0"),
                 qPrintable(links));
    }

    // Records of 5,000 entries, all different or one written 5,000 times,
    // whichever call takes them: each is answered at once (its checks take
    // time in proportion to its size), and another user's calls meanwhile
    // are not held up behind it.
    void largeRecordsAreAnsweredInTime_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("duplicated");
        for (const char *call : { "enablePeerTraffic", "enableKillSwitch", "addKillSwitchAllowedRange",
                                  "resetKillSwitchAllowedRange", "routeAddList", "routeDeleteList" }) {
            QTest::addRow("%s, distinct entries", call) << QString::fromLatin1(call) << false;
            QTest::addRow("%s, one entry 5000 times", call) << QString::fromLatin1(call) << true;
        }
    }
    void largeRecordsAreAnsweredInTime()
    {
        QFETCH(QString, call);
        QFETCH(bool, duplicated);
        constexpr int kEntries = 5000;
        QStringList entries;
        for (int i = 0; i < kEntries; ++i) {
            entries << (duplicated ? QStringLiteral("198.51.100.7")
                                   : QHostAddress(QHostAddress(QStringLiteral("100.64.0.0")).toIPv4Address() + quint32(i)).toString());
        }
        const QString gateway = QLatin1String(RouterLab::kGateway);
        const QJsonObject record { { "vpnServer", "203.0.113.10" }, { "vpnGateway", gateway }, { "dns1", gateway },
                                   { "killSwitchOption", "true" }, { "splitTunnelType", 2 },
                                   { "splitTunnelSites", QJsonArray::fromStringList(entries) } };
        const QMap<QString, QString> commands {
            { "enablePeerTraffic", "hostile-peer " + base64(record) },
            { "enableKillSwitch", "hostile-killswitch " + base64(record) },
            { "addKillSwitchAllowedRange", "hostile-ranges " + entries.join(u' ') },
            { "resetKillSwitchAllowedRange", "hostile-resetranges " + entries.join(u' ') },
            { "routeAddList", "hostile-routes-add " + gateway + u' ' + entries.join(u' ') },
            { "routeDeleteList", "hostile-routes-delete " + gateway + u' ' + entries.join(u' ') },
        };

        ky::test::TestProcess other;
        QVERIFY(startAsUser(other, otherUser));
        QVERIFY(ServiceInstallation::ask(other, "connect").value("ok").toBool());
        attacker.write(commands.value(call).toUtf8() + '\n');
        QVERIFY(attacker.waitForBytesWritten(ServiceInstallation::kWaitMs));
        const QJsonObject others = ServiceInstallation::ask(other, "timed 20", 120000);
        const QJsonObject reply = ServiceInstallation::awaitReply(attacker, 120000);
        QVERIFY2(reply.value("ok").toBool(), qPrintable(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        QVERIFY2(others.value("ok").toBool(), qPrintable(QJsonDocument(others).toJson(QJsonDocument::Compact)));
        const double recordMs = reply.value("ms").toDouble();
        const double othersMs = others.value("longestMs").toDouble();
        qInfo().noquote() << call << (duplicated ? "duplicated" : "distinct") << "answered in" << recordMs
                          << "ms; another user's longest call" << othersMs << "ms";
        // 5,000 routes of their own are the kernel's work, a few hundred
        // milliseconds on the service's thread, more on a loaded machine; a
        // check that grew with the square of the list would take minutes.
        const bool kernelWork = call == QLatin1String("routeAddList") && !duplicated;
        QVERIFY2(recordMs < (kernelWork ? 3000 : 500), qPrintable(QString::number(recordMs)));
        // Another user waits for that one call at most, however long the
        // machine makes it take: beside other tests that change rules and
        // routes of their own (the kernel serialises some of that work
        // across namespaces), it takes longer than any fixed figure.
        QVERIFY2(othersMs < recordMs + 50,
                 qPrintable(QStringLiteral("%1 ms beside a call of %2 ms").arg(othersMs).arg(recordMs)));
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(ServiceInstallation::kWaitMs));
    }
};

QTEST_GUILESS_MAIN(TestServiceHostileClient)
#include "tst_servicehostileclient.moc"
