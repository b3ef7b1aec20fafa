#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <csignal>

#include <unistd.h>

#include "serviceinstallation.h"
#include "testuser.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/ipc/remoteobjectspacket.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

// The service's remote-object connections against bytes no client sends:
// the service runs with -e in a network namespace of the test's own, and an
// unprivileged user made for this run sends each packet over the service's
// socket through the client program itself (which the door admits), as a
// client sends its calls. Each packet is one that Qt's own stream reader
// would take and fault or run out of memory on; the service drops that
// connection alone, says so once, and serves on.
namespace {

namespace packet = remoteobjectspacket;

// The console withholds what may be a value; the line begins so.
const QString kRefusalLine = QStringLiteral("Closing a client connection");

int linesHolding(const QByteArray &log, const QString &text)
{
    int count = 0;
    for (const QByteArray &line : log.split('\n'))
        count += QString::fromUtf8(line).contains(text) ? 1 : 0;
    return count;
}

// A process of the user connects and then runs the installed client in its
// place; either it wrote before its exec ("child speaks first") or the
// process that made it keeps the socket and speaks once the exec is done
// ("parent speaks"). The script says "ready" once the client runs, waits
// for a line, then reads what comes back: "served" when an object's first
// state came (an init packet after the greeting), "closed" when the service
// closed the socket, "silent" when neither came within 5 s.
const char kForkConnectExec[] = R"(
import os, socket, struct, sys, time
path, client, mode = sys.argv[1], sys.argv[2], sys.argv[3]
name = 'IpcInterface'.encode('utf-16-le')
add = struct.pack('<HI', 4, len(name)) + name + b'\x00'
packet = struct.pack('<I', len(add)) + add
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
keep_open, hold = os.pipe()
child = os.fork()
if child == 0:
    s.connect(path)
    if mode == 'child speaks first':
        s.sendall(packet)
    os.dup2(keep_open, 0)
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execv(client, [client])
deadline = time.time() + 5
while time.time() < deadline:
    try:
        if os.readlink('/proc/%d/exe' % child) == client:
            break
    except OSError:
        pass
    time.sleep(0.001)
print('ready', flush=True)
sys.stdin.readline()
outcome = 'silent'
s.settimeout(5)
try:
    if mode == 'parent speaks':
        s.sendall(packet)
    received = b''
    while outcome == 'silent':
        chunk = s.recv(65536)
        if not chunk:
            outcome = 'closed'
            break
        received += chunk
        at = 0
        while at + 6 <= len(received):
            size, kind = struct.unpack_from('<IH', received, at)
            if kind == 2:
                outcome = 'served'
            at += 4 + size
except socket.timeout:
    pass
except OSError:
    outcome = 'closed'
print(outcome, flush=True)
os.kill(child, 9)
os.waitpid(child, 0)
)";

// Whether every thread of the process has stopped (SIGSTOP taken).
bool allThreadsStopped(qint64 processId)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(processId));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return !threads.isEmpty() && std::all_of(threads.cbegin(), threads.cend(), [&tasks](const QString &thread) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && end + 2 < line.size() && (line.at(end + 2) == 'T' || line.at(end + 2) == 't');
    });
}

} // namespace

class TestServiceGate : public QObject
{
    Q_OBJECT

    TestNetworkNamespace space { QStringLiteral("servicegate") };
    TestUser user { 'g' };
    ServiceInstallation installation;
    ky::test::TestProcess service;
    QString fixtureError;

    bool startAsUser(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setProcessEnvironment(installation.environment());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runAs(process, user);
        process.start(program, arguments);
        return process.waitForStarted(ServiceInstallation::kWaitMs);
    }

    // A fresh client of the user: the service still answers it.
    bool clientServed()
    {
        ky::test::TestProcess client;
        if (!startAsUser(client, installation.driverPath(), {}))
            return false;
        const QJsonObject connected = ServiceInstallation::ask(client, QStringLiteral("connect"));
        const QJsonObject call = ServiceInstallation::ask(client, QStringLiteral("stopNetworkCheck"));
        client.closeWriteChannel();
        client.waitForFinished(ServiceInstallation::kWaitMs);
        return connected.value("ok").toBool() && call.value("ok").toBool();
    }

    QString serviceEnd()
    {
        if (service.state() == QProcess::Running)
            return {};
        return QStringLiteral("the service ended: %1 %2")
                .arg(service.exitStatus() == QProcess::CrashExit ? "killed by signal" : "exit code")
                .arg(service.exitCode());
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("needs root to run the service and make a user"));
        fixtureError = user.create();
        if (fixtureError.isEmpty())
            fixtureError = space.enter();
        if (!fixtureError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(fixtureError);
        QVERIFY(space.run(QStringLiteral("link set lo up")));
        installation.serviceChannels = QProcess::MergedChannels;
        QVERIFY(installation.create());
        // The user reaches the installation and the service's socket folder only.
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(installation.root.path(), open));
        QVERIFY(QFile::setPermissions(installation.tmp, open));
    }

    void cleanupTestCase()
    {
        user.remove();
    }

    void init()
    {
        if (!fixtureError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(fixtureError);
        QVERIFY(installation.startService(service));
    }

    void cleanup()
    {
        if (service.state() != QProcess::NotRunning)
            ServiceInstallation::stop(service);
    }

    void packetsNoClientSendsDropOnlyTheirConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        using packet::variant;
        QTest::newRow("an IKEv2 request whose map holds a QBitArray of length -1")
                << packet::invoke("IpcIkev2Interface", 0, { variant(packet::Map, packet::bitArrayMap()) });
        QTest::newRow("a QBitArray of length -1 where a route list belongs")
                << packet::invoke("IpcInterface", 1,
                                  { variant(packet::String, packet::text("10.0.0.1")),
                                    variant(packet::BitArray, QByteArray(8, '\xff')) });
        QTest::newRow("a route list that announces 0xFFFFFFF0 entries")
                << packet::invoke("IpcInterface", 1,
                                  { variant(packet::String, packet::text("10.0.0.1")),
                                    variant(packet::StringList, packet::u32(0xFFFFFFF0u)) });
        QTest::newRow("a packet kind no client sends")
                << packet::message(packet::Handshake, QStringLiteral("QtRO 2.0"), {});
        QTest::newRow("an object the service does not publish")
                << packet::message(packet::AddObject, QStringLiteral("Registry"), QByteArray(1, '\0'));
    }

    void packetsNoClientSendsDropOnlyTheirConnection()
    {
        QFETCH(QByteArray, bytes);
        service.readAll();
        ky::test::TestProcess attacker;
        QVERIFY(startAsUser(attacker, installation.driverPath(), {}));
        const QJsonObject sent = ServiceInstallation::ask(
                attacker, QStringLiteral("hostile-packet ") + QString::fromLatin1(bytes.toBase64()));
        attacker.closeWriteChannel();
        attacker.waitForFinished(ServiceInstallation::kWaitMs);
        QVERIFY2(sent.value("ok").toBool(), QJsonDocument(sent).toJson().constData());
        const bool served = clientServed();
        // A service that died says how once its end is seen.
        if (!served)
            service.waitForFinished(ServiceInstallation::kWaitMs);
        QVERIFY2(serviceEnd().isEmpty(), qPrintable(serviceEnd()));
        QVERIFY(served);
        QVERIFY(sent.value("closed").toBool());
        QVERIFY(!sent.value("answered").toBool());
        // The line was written before the connection closed; a hang guard only.
        QByteArray log = service.readAll();
        const QDeadlineTimer guard(ServiceInstallation::kWaitMs);
        while (linesHolding(log, kRefusalLine) == 0 && !guard.hasExpired()
               && service.waitForReadyRead(int(qMax<qint64>(1, guard.remainingTime()))))
            log += service.readAll();
        QVERIFY2(linesHolding(log, kRefusalLine) == 1, log.constData());
    }

    // The door judges the process that connected, from its first byte: a
    // process that connects and then becomes the installed client lends its
    // socket to no other process, and what it wrote before the exec keeps
    // it out. "accepted after the exec": the service is stopped until the
    // client program runs in the connected process, so it judges the peer
    // only then; otherwise the exec and the accept fall as they come.
    void aProcessThatBecameTheClientAfterConnectingIsRefused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("acceptedAfterExec");
        QTest::newRow("its parent speaks, accepted after the exec") << "parent speaks" << true;
        QTest::newRow("its parent speaks") << "parent speaks" << false;
        QTest::newRow("it spoke before the exec, accepted after it") << "child speaks first" << true;
        QTest::newRow("it spoke before the exec") << "child speaks first" << false;
    }
    void aProcessThatBecameTheClientAfterConnectingIsRefused()
    {
        QFETCH(QString, mode);
        QFETCH(bool, acceptedAfterExec);
        const int tries = acceptedAfterExec ? 2 : 4;
        // A failed try leaves no service stopped.
        const auto resume = qScopeGuard([this] {
            if (service.processId() > 0)
                ::kill(pid_t(service.processId()), SIGCONT);
        });
        for (int attempt = 0; attempt < tries; ++attempt) {
            if (acceptedAfterExec) {
                QCOMPARE(::kill(pid_t(service.processId()), SIGSTOP), 0);
                QVERIFY(QTest::qWaitFor([this] { return allThreadsStopped(service.processId()); },
                                        ServiceInstallation::kWaitMs));
            }
            ky::test::TestProcess attacker;
            QVERIFY(startAsUser(attacker, QStringLiteral("/usr/bin/python3"),
                                { QStringLiteral("-c"), QString::fromLatin1(kForkConnectExec),
                                  installation.socketPath(), installation.driverPath(), mode }));
            QCOMPARE(readLine(attacker), QByteArray("ready"));
            if (acceptedAfterExec)
                QCOMPARE(::kill(pid_t(service.processId()), SIGCONT), 0);
            attacker.write("go\n");
            QCOMPARE(readLine(attacker), QByteArray("closed"));
            QVERIFY(attacker.waitForFinished(ServiceInstallation::kWaitMs));
        }
        QVERIFY2(serviceEnd().isEmpty(), qPrintable(serviceEnd()));
        // The installed client itself is served.
        QVERIFY(clientServed());
    }

private:
    static QByteArray readLine(QProcess &process)
    {
        while (!process.canReadLine() && process.waitForReadyRead(ServiceInstallation::kWaitMs)) { }
        return process.readLine().trimmed();
    }
};

QTEST_GUILESS_MAIN(TestServiceGate)
#include "tst_servicegate.moc"
