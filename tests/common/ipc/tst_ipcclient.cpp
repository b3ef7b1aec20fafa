#include <QTest>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>
#include <thread>

#include <poll.h>
#include <sys/ioctl.h>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/ipc/rep_ipc_interface_source.h"
#include "recordingipcservice.h"
#include "tests/support/buildpath.h"
#include "workerthread.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace corvel::ipctest;

Q_DECLARE_METATYPE(corvel::ipctest::IpcAnswer)

namespace {

// The client's own log lines while it lives, from any thread.
class ClientLog
{
public:
    ClientLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&ClientLog::handle);
    }
    ~ClientLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        static const QStringList clientTexts { "IpcClient:", "Failed to create privileged process",
                                               "Failed to allocate privileged process" };
        if (!std::any_of(clientTexts.cbegin(), clientTexts.cend(),
                         [&message](const QString &text) { return message.startsWith(text); }))
            return;
        const char *level = type == QtCriticalMsg ? "critical: " : type == QtWarningMsg ? "warning: " : "other: ";
        QMutexLocker lock(&s_current->m_mutex);
        s_current->m_lines << level + message;
    }

    static inline ClientLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Short waits for the tests; the defaults are restored afterwards.
class ShortWaits
{
public:
    explicit ShortWaits(const IpcClient::Waits &waits) { IpcClient::setWaits(waits); }
    ~ShortWaits() { IpcClient::setWaits(m_original); }

private:
    const IpcClient::Waits m_original = IpcClient::waits();
};

constexpr IpcClient::Waits kShort { 150, 300, 300 };

} // namespace

class TestIpcClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The service's socket lives in the temporary folder: a private one
        // keeps a real service and other tests out.
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
    }

    void defaultWaits()
    {
        const IpcClient::Waits waits = IpcClient::waits();
        QCOMPARE(waits.serviceMs, 1000);
        QCOMPARE(waits.createProcessMs, 3000);
        QCOMPARE(waits.processReplicaMs, 3000);
    }

    // The sockets lie in the run-time folder, which a test build keeps in
    // the temporary folder.
    void addresses()
    {
        const QString folder = m_tmp.path() + "/kestrelyard";
        QCOMPARE(IpcClient::servicePipeName(), folder + "/KestrelYardIpcInterface");
        QCOMPARE(IpcClient::serviceUrl(), "local:" + folder + "/KestrelYardIpcInterface");
        QCOMPARE(IpcClient::processUrl(12), "local:" + folder + "/KestrelYardIpcInterface_12");
    }

    void oneClientAndNodePerThread()
    {
        IpcClient *mine = IpcClient::Instance();
        QVERIFY(mine);
        QCOMPARE(IpcClient::Instance(), mine);
        QVERIFY(mine->ipcInterface());

        std::atomic<bool> destroyed = false;
        IpcClient *other = nullptr;
        QRemoteObjectNode *otherNode = nullptr;
        {
            WorkerThread worker;
            QVERIFY(worker.run([&] {
                other = IpcClient::Instance();
                otherNode = other->ipcInterface()->node();
                QObject::connect(other, &QObject::destroyed, other, [&destroyed] { destroyed = true; },
                                 Qt::DirectConnection);
            }));
            QVERIFY(other && other != mine);
            QCOMPARE(other->thread(), worker.thread());
            QVERIFY(otherNode && otherNode != mine->ipcInterface()->node());
            QCOMPARE(otherNode->thread(), worker.thread());
            QVERIFY(!destroyed);
        }
        QVERIFY(destroyed); // gone with its thread
    }

    void twoThreadsTwoConnections()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        WorkerThread a, b;
        for (WorkerThread *worker : { &a, &b })
            QVERIFY(worker->run([] { IpcClient::withInterface([](const auto &service) { service->flushDns(); }); }));
        QVERIFY(service.waitForCalls(2, 5000));
        QCOMPARE(service.calls("flushDns").size(), 2);
    }

    // Each client below runs on a thread of its own, as the client's do, and
    // has never seen another test's service.
    void withoutServiceNothingRuns()
    {
        ShortWaits waits(kShort);
        ClientLog log;
        WorkerThread worker;
        bool ran = false;
        qint64 waitedMs = 0;
        QVERIFY(worker.run([&] {
            QElapsedTimer timer;
            timer.start();
            IpcClient::withInterface([&ran](const QSharedPointer<IpcInterfaceReplica> &) { ran = true; });
            waitedMs = timer.elapsed();
        }));
        // It did wait (timers may end a little early), rather than give up at once.
        QVERIFY2(waitedMs >= kShort.serviceMs / 2, qPrintable(QString::number(waitedMs)));
        QVERIFY(!ran);
        QCOMPARE(log.lines(), QStringList { "warning: IpcClient::withInterface(): Service is not running" });
    }

    void withoutServiceNoInterface()
    {
        ShortWaits waits(kShort);
        ClientLog log;
        WorkerThread worker;
        bool found = true;
        QVERIFY(worker.run([&found] { found = !IpcClient::Interface().isNull(); }));
        QVERIFY(!found);
        QCOMPARE(log.lines(), QStringList { "critical: IpcClient::Interface(): Failed to initialize replica" });
    }

    void withServiceTheFunctionRuns()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        ClientLog log;
        WorkerThread worker;
        bool valid = false, same = false;
        QVERIFY(worker.run([&] {
            QSharedPointer<IpcInterfaceReplica> seen;
            IpcClient::withInterface([&seen](const QSharedPointer<IpcInterfaceReplica> &replica) { seen = replica; });
            valid = seen && seen->isReplicaValid();
            same = IpcClient::Interface() == seen;
        }));
        QVERIFY(valid && same);
        QVERIFY(log.lines().isEmpty());
    }

    // A service that refuses the peer drops its socket: to the client that
    // is a service that never comes up.
    void refusedPeerGetsNoService()
    {
        ShortWaits waits(kShort);
        RecordingIpcService service;
        std::atomic<int> checked = 0;
        std::atomic<bool> validDescriptors = true;
        service.setPeerCheck([&](qintptr descriptor) {
            ++checked;
            validDescriptors = validDescriptors && descriptor >= 0;
            return false;
        });
        QVERIFY(service.listen());
        ClientLog log;
        WorkerThread worker;
        bool ran = false;
        QVERIFY(worker.run([&ran] { IpcClient::withInterface([&ran](const auto &) { ran = true; }); }));
        QVERIFY(!ran);
        QVERIFY(checked >= 1 && validDescriptors);
        QCOMPARE(log.lines(), QStringList { "warning: IpcClient::withInterface(): Service is not running" });
        QVERIFY(service.calls().isEmpty());
    }

    // The program serving the socket is not the service the client
    // expects: refused before anything is sent, and the reason is kept.
    void aProgramThatIsNotTheServiceGetsNothing()
    {
        ShortWaits waits(kShort);
        RecordingIpcService service;
        QVERIFY(service.listen());
        qputenv("KY_SERVICE_IMAGE", "/opt/KestrelYard/KestrelYard-service");
        auto restore = qScopeGuard([] { qputenv("KY_SERVICE_IMAGE", QFile::encodeName(QCoreApplication::applicationFilePath())); });
        ClientLog log;
        WorkerThread worker;
        bool ran = false;
        QString refusal;
        QString checked;
        QVERIFY(worker.run([&] {
            IpcClient::withInterface([&ran](const auto &) { ran = true; });
            refusal = IpcClient::lastRefusal();
            checked = IpcClient::checkServiceNow(kShort.serviceMs);
        }));
        QVERIFY(!ran);
        QVERIFY(service.calls().isEmpty());
        const QString expected = QStringLiteral("its program is %1, not /opt/KestrelYard/KestrelYard-service")
                                     .arg(QCoreApplication::applicationFilePath());
        QCOMPARE(refusal, expected);
        QCOMPARE(checked, expected);
        QVERIFY2(log.lines().contains(QStringLiteral("critical: IpcClient: Refusing the program serving %1: it is not the KestrelYard "
                                                     "service (%2); nothing is sent to it")
                                          .arg(IpcClient::servicePipeName(), expected)),
                 qPrintable(log.lines().join('\n')));
        restore.dismiss();
        qputenv("KY_SERVICE_IMAGE", QFile::encodeName(QCoreApplication::applicationFilePath()));
        QVERIFY(worker.run([&] { checked = IpcClient::checkServiceNow(kShort.serviceMs); }));
        QVERIFY(checked.isEmpty());
        QVERIFY(IpcClient::lastRefusal().isEmpty());
    }

    // The service's door refuses a client whose bytes came before its
    // greeting: the client writes nothing until the service's first bytes
    // are here, not even once its own wait has ended without them.
    void theClientSpeaksOnlyAfterTheServicesGreeting()
    {
        ShortWaits waits(kShort);
        qputenv("KY_SERVICE_IMAGE", QFile::encodeName(QCoreApplication::applicationFilePath()));
        QLocalServer silent;
        QLocalServer::removeServer(IpcClient::servicePipeName());
        QVERIFY(QDir().mkpath(QFileInfo(IpcClient::servicePipeName()).absolutePath()));
        QVERIFY(silent.listen(IpcClient::servicePipeName()));
        ClientLog log;
        WorkerThread worker;
        bool found = true;
        QVERIFY(worker.run([&found] { found = !IpcClient::Interface().isNull(); }));
        QVERIFY(!found);
        QVERIFY(IpcClient::lastRefusal().isEmpty());
        QVERIFY(silent.waitForNewConnection(10000));
        std::unique_ptr<QLocalSocket> socket(silent.nextPendingConnection());
        QVERIFY(socket);
        int waiting = -1;
        QCOMPARE(::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting), 0);
        QCOMPARE(waiting, 0);
        QCOMPARE(log.lines(), QStringList { "critical: IpcClient::Interface(): Failed to initialize replica" });
    }

    // A process of the service's name elsewhere proves nothing: with nothing
    // on the socket the service is not there.
    void nothingOnTheSocketIsNoService()
    {
        ShortWaits waits(kShort);
        QLocalServer::removeServer(IpcClient::servicePipeName());
        QString checked;
        WorkerThread worker;
        QVERIFY(worker.run([&] { checked = IpcClient::checkServiceNow(kShort.serviceMs); }));
        QCOMPARE(checked, QStringLiteral("nothing serves %1").arg(IpcClient::servicePipeName()));
    }

    void createPrivilegedProcessFailures_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<IpcAnswer>("answer");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("service not running") << false << IpcAnswer() << QStringList();
        QTest::newRow("zero") << true << IpcAnswer::value(0)
                              << QStringList { "critical: Failed to allocate privileged process" };
        QTest::newRow("negative") << true << IpcAnswer::value(-1)
                                  << QStringList { "critical: Failed to allocate privileged process" };
        QTest::newRow("no answer") << true << IpcAnswer::none()
                                   << QStringList { "critical: Failed to create privileged process" };
        QTest::newRow("answer after the wait") << true << IpcAnswer::value(1, 2 * kShort.createProcessMs)
                                               << QStringList { "critical: Failed to create privileged process" };
        QTest::newRow("pipe never comes up")
            << true << IpcAnswer::value(42)
            << QStringList { "critical: IpcClient::CreatePrivilegedProcess(): Failed to initialize replica" };
    }
    void createPrivilegedProcessFailures()
    {
        QFETCH(bool, listening);
        QFETCH(IpcAnswer, answer);
        QFETCH(QStringList, lines);
        ShortWaits waits(kShort);
        RecordingIpcService service;
        service.setAnswer("createPrivilegedProcess", answer);
        QVERIFY(!listening || service.listen());

        // A thread of its own: its client has never seen another service.
        WorkerThread worker;
        ClientLog log;
        bool created = true;
        QVERIFY(worker.run([&created] { created = !IpcClient::CreatePrivilegedProcess().isNull(); }));
        QVERIFY(!created);
        QCOMPARE(log.lines(), lines);
        QCOMPARE(service.calls("createPrivilegedProcess").size(), listening ? 1 : 0);
        QVERIFY(service.processes().isEmpty());
    }

    void processNumber_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("number"); // 0: no process
        QTest::newRow("first") << QVariant(1) << 1;
        QTest::newRow("large") << QVariant(2147483647) << 2147483647;
        QTest::newRow("zero") << QVariant(0) << 0;
        QTest::newRow("failure") << QVariant(-1) << 0;
        QTest::newRow("lowest") << QVariant(std::numeric_limits<int>::min()) << 0;
        QTest::newRow("text") << QVariant(QStringLiteral("3")) << 0;
        QTest::newRow("bool") << QVariant(true) << 0;
        QTest::newRow("wide integer") << QVariant(qlonglong(3)) << 0;
        QTest::newRow("nothing") << QVariant() << 0;
    }
    void processNumber()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, number);
        QCOMPARE(IpcClient::processNumber(answer).value_or(0), number);
    }

    void droppingTheLastHandleDeletesReplicaThenNode()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        WorkerThread worker;
        QSharedPointer<IpcProcessInterfaceReplica> handle;
        QRemoteObjectNode *node = nullptr;
        QVERIFY(worker.run([&] {
            handle = IpcClient::CreatePrivilegedProcess();
            node = handle ? handle->node() : nullptr;
        }));
        QVERIFY(handle && handle->isReplicaValid());
        QCOMPARE(service.processes(), QList<int> { 1 });
        QVERIFY(node && node->thread() == worker.thread());

        QMutex mutex;
        QStringList deleted;
        const auto record = [&](const char *what) {
            return [&mutex, &deleted, what] {
                QMutexLocker lock(&mutex);
                deleted << what;
            };
        };
        connect(handle.data(), &QObject::destroyed, handle.data(), record("replica"), Qt::DirectConnection);
        connect(node, &QObject::destroyed, node, record("node"), Qt::DirectConnection);
        const auto deletedSoFar = [&] {
            QMutexLocker lock(&mutex);
            return deleted;
        };
        QSharedPointer<IpcProcessInterfaceReplica> copy = handle;
        QVERIFY(worker.run([&handle] { handle.reset(); }));
        QVERIFY(worker.run([] {}));
        QVERIFY(deletedSoFar().isEmpty());
        QStringList rightAfter;
        QVERIFY(worker.run([&] {
            copy.reset();
            rightAfter = deletedSoFar();
        }));
        QCOMPARE(rightAfter, QStringList { "replica" }); // the node goes later, from the event loop
        QTRY_COMPARE(deletedSoFar(), QStringList({ "replica", "node" }));
    }

    // The service dies while the caller waits for createPrivilegedProcess:
    // the wait ends at its time-out at the latest, with its failure.
    void killedServiceEndsTheWait()
    {
        ky::test::TestProcess serviceProcess;
        qputenv("KY_SERVICE_IMAGE", ky::test::buildPath("KY_RECORDING_IPC_SERVICE").toLocal8Bit());
        serviceProcess.start(ky::test::buildPath("KY_RECORDING_IPC_SERVICE"),
                             { "--echo", "--never", "createPrivilegedProcess" });
        QVERIFY(serviceProcess.waitForStarted());
        QVERIFY(waitForLine(serviceProcess, "listening"));

        const IpcClient::Waits waits { 1000, 1500, 1000 };
        ShortWaits shortWaits(waits);
        ClientLog log;
        WorkerThread worker;
        std::atomic<bool> done = false;
        bool created = true;
        qint64 waitedMs = -1;
        worker.post([&] {
            QElapsedTimer timer;
            timer.start();
            created = !IpcClient::CreatePrivilegedProcess().isNull();
            waitedMs = timer.elapsed();
            done = true;
        });
        QVERIFY(waitForLine(serviceProcess, "call createPrivilegedProcess()"));
        serviceProcess.kill();
        QVERIFY(serviceProcess.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY(!created);
        QCOMPARE(log.lines(), QStringList { "critical: Failed to create privileged process" });
        // A hang would run far past this bound; the margin absorbs a loaded machine.
        QVERIFY2(waitedMs < waits.createProcessMs + 5000, qPrintable(QString::number(waitedMs)));
    }

    // A call larger than the pipe takes is not sent: it is answered at once
    // with the service's own failure (0, false, nothing), said in words, and
    // the connection goes on carrying the calls after it. One just within
    // the bound reaches the service (a list of ranges the kill switch may
    // take, which the service's gate does not bound by its entries).
    void oversizeCallFailsAtOnce_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<bool>("sent");
        // About 32 bytes each as the call carries them: 3.9 MB and 6.4 MB.
        QTest::newRow("a list just within the main pipe's bound") << 120000 << true;
        QTest::newRow("a list of 200,000 ranges, over the bound") << 200000 << false;
    }
    void oversizeCallFailsAtOnce()
    {
        QFETCH(int, addresses);
        QFETCH(bool, sent);
        RecordingIpcService service;
        QVERIFY(service.listen());
        service.setAnswer("resetKillSwitchAllowedRange", IpcAnswer::value(true));
        QStringList list;
        for (int i = 0; i < addresses; ++i)
            list << QStringLiteral("10.%1.%2.0/24").arg(i / 256 % 256).arg(i % 256);

        ClientLog log;
        WorkerThread worker;
        bool finished = false;
        bool taken = false;
        bool flushed = false;
        QVERIFY(worker.run([&] {
            const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface();
            if (!replica)
                return;
            QRemoteObjectPendingReply<bool> reply = replica->resetKillSwitchAllowedRange(list);
            // Far longer than an answer made here takes, far shorter than a hang.
            finished = reply.waitForFinished(5000);
            taken = reply.returnValue();
            QRemoteObjectPendingReply<bool> next = replica->flushDns();
            flushed = next.waitForFinished(5000) && next.returnValue();
        }, 30000));
        QVERIFY(finished);
        QCOMPARE(taken, sent);
        QVERIFY(flushed);
        QCOMPARE(service.calls("resetKillSwitchAllowedRange").size(), sent ? 1 : 0);
        QCOMPARE(service.calls("flushDns").size(), 1);
        const QStringList refusals = log.lines().filter("is larger than the service takes");
        QCOMPARE(refusals.size(), sent ? 0 : 1);
        if (!sent)
            QVERIFY2(refusals.first().startsWith("critical: IpcClient: a call of ")
                         && refusals.first().endsWith(" bytes is larger than the service takes (4194304 bytes); it is "
                                                      "not sent and fails"),
                     qPrintable(refusals.first()));
    }

    // On a process pipe, whose bound is smaller: a call without an answer
    // (the arguments) is dropped in words, the one after it answered.
    void oversizeCallOnAProcessPipeIsDropped()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        const QStringList arguments(60000, QStringLiteral("--verbose"));
        ClientLog log;
        WorkerThread worker;
        qint64 pid = -1;
        QVERIFY(worker.run([&] {
            const QSharedPointer<IpcProcessInterfaceReplica> process = IpcClient::CreatePrivilegedProcess();
            if (!process)
                return;
            process->setArguments(arguments);
            QRemoteObjectPendingReply<qint64> reply = process->processId();
            if (reply.waitForFinished(5000))
                pid = reply.returnValue();
        }, 30000));
        QCOMPARE(pid, 0);
        QVERIFY(service.calls("setArguments").isEmpty());
        QCOMPARE(service.calls("processId").size(), 1);
        QCOMPARE(log.lines().filter("(1048576 bytes); it is not sent and fails").size(), 1);
    }

    // IpcClient::ask writes the call and reads its answer on the socket
    // itself: each name reaches its own slot, once, and the slot's answer
    // comes back; a name that is no slot taking nothing is refused here.
    void askReachesTheSlotItNames_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<bool>("answer");
        QTest::newRow("flushDns, true") << QByteArray("flushDns") << true;
        QTest::newRow("flushDns, false") << QByteArray("flushDns") << false;
        QTest::newRow("clearSavedRoutes") << QByteArray("clearSavedRoutes") << true;
        QTest::newRow("isKillSwitchHeld") << QByteArray("isKillSwitchHeld") << true;
        QTest::newRow("isHeldBlockAnotherUsers") << QByteArray("isHeldBlockAnotherUsers") << true;
        QTest::newRow("stopNetworkCheck, the contract's last") << QByteArray("stopNetworkCheck") << true;
    }
    void askReachesTheSlotItNames()
    {
        QFETCH(QByteArray, slot);
        QFETCH(bool, answer);
        RecordingIpcService service;
        QVERIFY(service.listen());
        service.setAnswer(slot, IpcAnswer::value(answer));
        ClientLog log;
        WorkerThread worker;
        bool answered = !answer;
        QVERIFY(worker.run([&] { answered = IpcClient::ask(slot.constData(), 5000); }));
        QCOMPARE(answered, answer);
        QCOMPARE(service.calls().size(), 1);
        QCOMPARE(service.calls(slot).size(), 1);
        QVERIFY(log.lines().isEmpty());
    }

    void askRefusesWhatIsNoSlotTakingNothing_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::newRow("no such slot") << QByteArray("flushEverything");
        QTest::newRow("a slot that takes something") << QByteArray("refreshKillSwitch");
        QTest::newRow("a signal") << QByteArray("wakeup");
    }
    void askRefusesWhatIsNoSlotTakingNothing()
    {
        QFETCH(QByteArray, slot);
        RecordingIpcService service;
        QVERIFY(service.listen());
        ClientLog log;
        WorkerThread worker;
        bool answered = true;
        QVERIFY(worker.run([&] { answered = IpcClient::ask(slot.constData(), 5000); }));
        QVERIFY(!answered);
        QVERIFY(service.calls().isEmpty());
        QCOMPARE(log.lines().filter("IpcClient::ask(): the service has no slot").size(), 1);
    }

    // What the service sends while ask reads the socket (a signal, the
    // answer to a call made before without waiting) reaches the replica
    // from the thread's next turn on, whole and in order; the events that
    // came meanwhile are handled before ask returns.
    void askKeepsWhatCameMeanwhileForTheReplica()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        service.setAnswer("routeAddList", IpcAnswer::value(7));
        WorkerThread worker;
        int wakeups = 0;
        int wakeupsWhenAnswered = -1;
        bool answered = false;
        int added = -1;
        bool heldAfter = true;
        QVERIFY(worker.run([&] {
            const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface();
            if (!replica)
                return;
            QObject::connect(replica.data(), &IpcInterfaceReplica::wakeup, replica.data(), [&wakeups] { ++wakeups; });
            QRemoteObjectPendingReply<int> notWaited =
                    replica->routeAddList(QStringLiteral("10.0.0.1"), { QStringLiteral("10.1.0.0/16") });
            // The signal is in the socket before the call ask makes.
            std::thread emitter([&service] {
                service.emitOnService([](IpcInterfaceSource &source) { emit source.wakeup(); });
            });
            emitter.join();
            QLocalSocket *socket = replica->node()->findChild<QLocalSocket *>();
            pollfd readable { int(socket->socketDescriptor()), POLLIN, 0 };
            ::poll(&readable, 1, 5000);
            answered = IpcClient::ask("flushDns", 5000);
            wakeupsWhenAnswered = wakeups;
            added = notWaited.waitForFinished(5000) ? notWaited.returnValue() : -1;
            service.setAnswer("isKillSwitchHeld", IpcAnswer::value(false));
            QRemoteObjectPendingReply<bool> held = replica->isKillSwitchHeld();
            heldAfter = !held.waitForFinished(5000) || held.returnValue();
        }));
        QVERIFY(answered);
        QCOMPARE(wakeupsWhenAnswered, 1);
        QCOMPARE(added, 7);
        QVERIFY(!heldAfter);
        QCOMPARE(service.calls("routeAddList").size(), 1);
    }

    // An answer that comes after ask stopped waiting is the replica's to
    // drop: the connection carries the calls after it, both ways.
    void askPastItsWaitLeavesTheConnectionWhole()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        service.queueAnswer("flushDns", IpcAnswer::none());
        ClientLog log;
        WorkerThread worker;
        bool late = true;
        QVERIFY(worker.run([&] { late = IpcClient::ask("flushDns", 200); }));
        QVERIFY(!late);
        QCOMPARE(service.calls("flushDns").size(), 1);
        service.release();
        service.setAnswer("isKillSwitchHeld", IpcAnswer::value(true));
        bool viaReplica = false;
        bool asked = false;
        QVERIFY(worker.run([&] {
            const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface();
            if (!replica)
                return;
            QRemoteObjectPendingReply<bool> held = replica->isKillSwitchHeld();
            viaReplica = held.waitForFinished(5000) && held.returnValue();
            asked = IpcClient::ask("flushDns", 5000);
        }));
        QVERIFY(viaReplica);
        QVERIFY(asked);
        QCOMPARE(service.calls("flushDns").size(), 2);
        QVERIFY(log.lines().isEmpty());
    }

    // While something of the node's is under way on the socket (here the
    // answer made at once to a refused call, not yet read), ask goes through
    // the replica and still answers.
    void askGoesThroughTheReplicaWhileTheSocketIsBusy()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        const QStringList tooMany(200000, QStringLiteral("10.1.2.0/24"));
        WorkerThread worker;
        bool asked = false;
        int added = -1;
        QVERIFY(worker.run([&] {
            const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface();
            if (!replica)
                return;
            QRemoteObjectPendingReply<int> refused = replica->routeAddList(QStringLiteral("10.0.0.1"), tooMany);
            asked = IpcClient::ask("flushDns", 5000);
            added = refused.waitForFinished(5000) ? refused.returnValue() : -1;
        }, 30000));
        QVERIFY(asked);
        QCOMPARE(added, 0);
        QCOMPARE(service.calls("flushDns").size(), 1);
        QVERIFY(service.calls("routeAddList").isEmpty());
    }

    void askWithoutServiceAnswersFalse()
    {
        const IpcClient::Waits waits { 300, 300, 300 };
        ShortWaits shortWaits(waits);
        ClientLog log;
        WorkerThread worker;
        bool asked = true;
        QVERIFY(worker.run([&] { asked = IpcClient::ask("flushDns", 1000); }));
        QVERIFY(!asked);
        QCOMPARE(log.lines().filter("Service is not running").size(), 1);
    }

private:
    static bool waitForLine(QProcess &process, const QByteArray &line)
    {
        return QTest::qWaitFor([&] {
            while (process.canReadLine()) {
                if (process.readLine().trimmed() == line)
                    return true;
            }
            return process.state() != QProcess::Running && !process.waitForReadyRead(0);
        }, 10000) && process.state() == QProcess::Running;
    }

    QTemporaryDir m_tmp;
};

QTEST_GUILESS_MAIN(TestIpcClient)
#include "tst_ipcclient.moc"
