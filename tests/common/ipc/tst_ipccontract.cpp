/*
 * Checks that the generated replica and source classes agree with the tables below and carry
 * calls, answers and signals unchanged between client and service. allSlots and allSignals are the
 * single source of expectations: they feed the data rows of the round-trip tests and, through
 * signaturesOf, the comparison with the generated meta-objects. A call goes from callWrapper
 * through a replica to m_service, which records it and sends the queued or default answer; a
 * signal goes the other way through emitSignal. The tests share m_service, m_interface and the
 * lazily made m_process, so clearing old calls and the order of the test functions matter.
 */
#include <QTest>

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <latch>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/ipc/rep_ipc_interface_source.h"
#include "recordingipcservice.h"
#include "workerthread.h"

using namespace corvel;
using namespace corvel::ipctest;

namespace {

// Which of the two interfaces a case belongs to; it selects the replica to call and the source to
// emit from.
enum class Side { Service, Process };

// Calls a replica's generated wrapper by its signature, as a caller would
// call it by name: the wrapper builds the arguments and sends them.
QRemoteObjectPendingCall callWrapper(QObject *replica, const QByteArray &signature, const QVariantList &arguments)
{
    // The lookup is by exact text, so a table's signature must be in Qt's normalized form, without
    // spaces. An unknown one gives index -1 and an invalid method, which the check below turns
    // into an abort.
    const QMetaObject *meta = replica->metaObject();
    const QMetaMethod method = meta->method(meta->indexOfSlot(signature.constData()));
    // A mistake in a table is not a test result, so it ends the program here instead of reaching
    // the wrapper with arguments left out.
    if (!method.isValid() || method.parameterCount() != arguments.size())
        qFatal("no wrapper %s", signature.constData());
    // Room for the wrapper's return value. It must have the wrapper's exact return type, so it is
    // default-constructed from the method's own meta type and the wrapper's result is written into
    // it. For a void wrapper it stays invalid.
    QVariant pending;
    QGenericReturnArgument returned;
    if (method.returnMetaType() != QMetaType::fromType<void>()) {
        pending = QVariant(method.returnMetaType());
        returned = QGenericReturnArgument(method.returnMetaType().name(), pending.data());
    }
    // Two is the largest argument count in allSlots. Entries left unset tell invoke that the list
    // has ended.
    QGenericArgument args[2];
    for (qsizetype i = 0; i < arguments.size(); ++i)
        args[i] = QGenericArgument(arguments.at(i).typeName(), arguments.at(i).constData());
    // A direct call runs the wrapper on the calling thread and fills the return value before
    // invoke comes back; a queued call could return nothing. The raw argument pointers stay good
    // because the caller's list outlives the call.
    if (!method.invoke(replica, Qt::DirectConnection, returned, args[0], args[1]))
        qFatal("cannot call %s", signature.constData());
    // Each typed reply is handed out as the common untyped call, so one test body can wait for
    // results of different types. A void wrapper yields a default call, which has nothing to wait
    // for.
    return pending.isValid() ? pending.value<QRemoteObjectPendingCall>() : QRemoteObjectPendingCall();
}

// Raises a source's signal the way the service does, from its own thread.
void emitSignal(QObject &source, const QByteArray &signature, const QVariantList &arguments)
{
    // Invoking a signal's method raises it for whatever is connected to the source. An unknown
    // signature gives an invalid method, whose invoke fails and so reaches the qFatal below.
    const QMetaMethod method = source.metaObject()->method(source.metaObject()->indexOfSignal(signature.constData()));
    QGenericArgument args[2];
    for (qsizetype i = 0; i < arguments.size(); ++i)
        args[i] = QGenericArgument(arguments.at(i).typeName(), arguments.at(i).constData());
    if (!method.invoke(&source, Qt::DirectConnection, args[0], args[1]))
        qFatal("cannot emit %s", signature.constData());
}

// Lists only what the class itself adds: starting at methodOffset leaves out the methods inherited
// from its Qt base classes. The order is that of the method indexes.
QList<QByteArray> declaredMethods(const QMetaObject &meta)
{
    QList<QByteArray> methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << meta.method(i).methodSignature();
    return methods;
}

// One wrapper call with what must come of it. The arguments serve twice, as what is sent and as
// what the service must have recorded.
struct SlotCase
{
    Side side;
    QByteArray signature;
    QVariantList arguments;
    // Also decides whether the test queues an answer and waits for a reply.
    QVariant answer; // invalid for a slot without result
};

// Every slot of both interfaces in declaration order. Each answer differs
// from the stand-in's default, so a result that arrives was sent.
QList<SlotCase> allSlots()
{
    // The nested object, the array and the characters of two and three UTF-8 bytes would show a
    // loss in depth, in element type or in text encoding.
    const QJsonObject peer { { "server", "203.0.113.7" },
                             { "ports", QJsonArray { 443, 8443 } },
                             { "nested", QJsonObject { { "name", QString::fromUtf8("tunnel \xc3\xa9\xe2\x82\xac") } } } };
    // One address of each IP family, since the two are stored and written differently.
    const QList<QHostAddress> resolvers { QHostAddress("1.1.1.1"), QHostAddress("2606:4700:4700::1111") };
    const QVariantMap adapter { { "guid", "{4D36E972-E325-11CE-BFC1-08002BE10318}" }, { "ready", true }, { "metric", 5 } };
    // In a raw string the backslash sequence stays as typed, so the text must arrive with the
    // escape itself and not the character it names.
    const QString xrayConfig = QStringLiteral(R"({"inbounds":[{"port":10808,"protocol":"socks"}],"log":"\u00e9"})");
    // The explicit length is needed because the first byte is zero: a constructor that looks for
    // the terminator would give an empty array.
    const QByteArray binary("\x00\xff\x01 output\r\n", 11);
    // An empty third field means no arguments, an empty fourth an invalid variant, so no result.
    // Rows must keep the declaration order, because methodsInDeclaredOrder compares positions as
    // well as names. String literals become QString variants, which match the signatures, and
    // qint64 is spelled out for processId because the reply's meta type is compared: a bare 4242
    // would be an int.
    return {
        { Side::Service, "createPrivilegedProcess()", {}, 7 },
        { Side::Service, "routeAddList(QString,QStringList)", { "10.8.0.1", QStringList { "1.1.1.1", "8.8.8.0/24" } }, 5 },
        { Side::Service, "clearSavedRoutes()", {}, false },
        { Side::Service, "routeDeleteList(QString,QStringList)", { "10.8.0.1", QStringList { "9.9.9.9" } }, false },
        { Side::Service, "flushDns()", {}, false },
        { Side::Service, "resetIpStack()", {}, {} },
        { Side::Service, "checkAndInstallDriver()", {}, false },
        { Side::Service, "getTapList()", {}, QStringList { "{4D36E972-E325-11CE-BFC1-08002BE10318}" } },
        { Side::Service, "releaseOwnedOpenVpnAdapter(QString)", { "{4D36E972-E325-11CE-BFC1-08002BE10318}" }, false },
        { Side::Service, "ownedOpenVpnAdapterState()", {}, adapter },
        { Side::Service, "prepareOwnedOpenVpnAdapter()", {}, QVariantMap { { "outcome", "created" } } },
        { Side::Service, "releaseOwnedOpenVpnAdapterLease(QString)", { "lease-17" }, false },
        { Side::Service, "cleanUp()", {}, {} },
        { Side::Service, "setLogsEnabled(bool)", { true }, {} },
        { Side::Service, "clearLogs()", {}, {} },
        { Side::Service, "createTun(QString,QString)", { "tun2", "10.33.0.2/24" }, false },
        { Side::Service, "deleteTun(QString)", { "tun2" }, false },
        { Side::Service, "StartRoutingIpv6()", {}, false },
        { Side::Service, "StopRoutingIpv6()", {}, false },
        { Side::Service, "disableKillSwitch()", {}, false },
        { Side::Service, "releaseKillSwitch()", {}, false },
        { Side::Service, "isKillSwitchHeld()", {}, true },
        { Side::Service, "isHeldBlockAnotherUsers()", {}, true },
        { Side::Service, "disableAllTraffic()", {}, false },
        { Side::Service, "refreshKillSwitch(bool)", { true }, false },
        { Side::Service, "addKillSwitchAllowedRange(QStringList)", { QStringList { "10.0.0.0/8", "192.168.0.0/16" } }, false },
        { Side::Service, "resetKillSwitchAllowedRange(QStringList)", { QStringList {} }, false },
        { Side::Service, "enablePeerTraffic(QJsonObject)", { peer }, false },
        { Side::Service, "enableKillSwitch(QJsonObject,int)", { peer, 17 }, false },
        { Side::Service, "updateResolvers(QString,QList<QHostAddress>)", { "tun2", QVariant::fromValue(resolvers) }, false },
        { Side::Service, "restoreResolvers()", {}, false },
        { Side::Service, "xrayStart(QString)", { xrayConfig }, false },
        { Side::Service, "xrayStop()", {}, false },
        { Side::Service, "startNetworkCheck(QString,QString)", { "10.33.0.1", "10.33.0.2" }, false },
        { Side::Service, "stopNetworkCheck()", {}, false },

        { Side::Process, "start()", {}, {} },
        { Side::Process, "terminate()", {}, {} },
        { Side::Process, "kill()", {}, {} },
        { Side::Process, "close()", {}, {} },
        { Side::Process, "stopAndConfirm()", {}, false },
        { Side::Process, "setArguments(QStringList)", { QStringList { "--config", "stdin", "a b", "" } }, {} },
        { Side::Process, "setInputChannelMode(QProcess::InputChannelMode)",
          { QVariant::fromValue(QProcess::ForwardedInputChannel) }, {} },
        { Side::Process, "setNativeArguments(QString)", { R"(/q "C:\a b")" }, {} },
        { Side::Process, "setProcessChannelMode(QProcess::ProcessChannelMode)",
          { QVariant::fromValue(QProcess::MergedChannels) }, {} },
        { Side::Process, "setProgram(int)", { 3 }, {} },
        { Side::Process, "setWorkingDirectory(QString)", { "C:/Program Files/Kestrel Yard" }, {} },
        { Side::Process, "readAll()", {}, binary },
        { Side::Process, "readAllStandardError()", {}, QByteArray("fault\n") },
        { Side::Process, "readAllStandardOutput()", {}, QByteArray("ready\n") },
        { Side::Process, "waitForFinished()", {}, false },
        { Side::Process, "waitForFinished(int)", { 5000 }, false },
        { Side::Process, "waitForStarted()", {}, false },
        { Side::Process, "waitForStarted(int)", { 3000 }, false },
        { Side::Process, "processId()", {}, qint64(4242) },
    };
}

// Like SlotCase but without an answer, since a signal goes one way, from the source to the
// replica.
struct SignalCase
{
    Side side;
    QByteArray signature;
    QVariantList arguments;
};

// The service's three signals, then the process's seven, in declaration order. Enum values go in
// through fromValue so that the variant keeps the enum's own type, whose name the invocation
// needs.
QList<SignalCase> allSignals()
{
    return {
        { Side::Service, "connectionLose()", {} },
        { Side::Service, "wakeup()", {} },
        { Side::Service, "networkChanged()", {} },
        { Side::Process, "errorOccurred(QProcess::ProcessError)", { QVariant::fromValue(QProcess::Crashed) } },
        { Side::Process, "finished(int,QProcess::ExitStatus)", { 3, QVariant::fromValue(QProcess::CrashExit) } },
        { Side::Process, "readyRead()", {} },
        { Side::Process, "readyReadStandardError()", {} },
        { Side::Process, "readyReadStandardOutput()", {} },
        { Side::Process, "started()", {} },
        { Side::Process, "stateChanged(QProcess::ProcessState)", { QVariant::fromValue(QProcess::Running) } },
    };
}

// Builds the expected method list of one interface from the two tables.
QList<QByteArray> signaturesOf(Side side)
{
    QList<QByteArray> signatures;
    // Signals go first because moc numbers a class's signals before its slots, whatever their
    // order in the source.
    for (const SignalCase &signal : allSignals())
        if (signal.side == side)
            signatures << signal.signature;
    for (const SlotCase &slot : allSlots())
        if (slot.side == side)
            signatures << slot.signature;
    return signatures;
}

} // namespace

// Lets a test data column hold a Side. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(Side)

// Both interfaces over the real local sockets, against the recording service.
class TestIpcContract : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Qt puts a local socket with a plain name into the temporary folder, which it takes from
        // TMPDIR. Setting it before listen keeps this run's sockets apart from those of another
        // run.
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        QVERIFY(m_service.listen());
        // The service must be listening by now, because the next check wants a replica that is
        // already valid.
        m_interface = IpcClient::Interface();
        QVERIFY(m_interface && m_interface->isReplicaValid());
    }

    // Runs first, so these wrappers have never been called in this process.
    void firstCallsOnTwoThreadsAtOnce_data()
    {
        // The two argument lists of a row differ, so that the record tells which thread's call
        // arrived.
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QVariantList>("first");
        QTest::addColumn<QVariantList>("second");
        QTest::newRow("createTun") << QByteArray("createTun(QString,QString)") << QVariantList { "tunA", "10.1.0.2/24" }
                                   << QVariantList { "tunB", "10.2.0.2/24" };
        QTest::newRow("deleteTun") << QByteArray("deleteTun(QString)") << QVariantList { "tunA" } << QVariantList { "tunB" };
        QTest::newRow("xrayStart") << QByteArray("xrayStart(QString)") << QVariantList { "{}" } << QVariantList { "[]" };
        QTest::newRow("refreshKillSwitch") << QByteArray("refreshKillSwitch(bool)") << QVariantList { true }
                                           << QVariantList { false };
    }
    // Two threads, each with a replica of its own, enter the same wrapper at the same moment.
    // Set-up that a wrapper does on its first call would then run twice at once; both calls must
    // still arrive with their own arguments and be answered.
    void firstCallsOnTwoThreadsAtOnce()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QVariantList, first);
        QFETCH(QVariantList, second);
        // The calls of the previous row would otherwise spoil the count of two below.
        m_service.clearCalls();

        WorkerThread a, b;
        QSharedPointer<IpcInterfaceReplica> replicaA, replicaB;
        // Each replica is made on the thread that will use it, as a QObject belongs to the thread
        // that created it.
        QVERIFY(a.run([&replicaA] { replicaA = IpcClient::Interface(); }));
        QVERIFY(b.run([&replicaB] { replicaB = IpcClient::Interface(); }));
        // With one shared replica, one of the two calls would come from a thread the replica does
        // not live in.
        QVERIFY(replicaA && replicaB && replicaA != replicaB);

        std::latch together(2);
        std::atomic<int> answered = 0;
        const auto call = [&](const QSharedPointer<IpcInterfaceReplica> &replica, const QVariantList &args) {
            return [&, replica, args] {
                // Neither thread goes on until both have arrived, which brings the two wrapper
                // calls as close together as possible.
                together.arrive_and_wait();
                QRemoteObjectPendingCall reply = callWrapper(replica.data(), signature, args);
                // No answer is queued in this test, so the true expected here is the recording
                // service's default for these slots.
                if (reply.waitForFinished(5000) && reply.returnValue() == QVariant(true))
                    ++answered;
            };
        };
        // Posting is essential here. With run, the test would wait for the first call, which waits
        // at the latch for a second one that has not been queued yet.
        a.post(call(replicaA, first));
        b.post(call(replicaB, second));
        // Waits with the event loop running. The limit is above the 5000 ms that each reply may
        // take, so a slow reply fails on its own terms first.
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 2, 10000);
        // The replicas are dropped on their own threads for the same reason that they were made
        // there.
        QVERIFY(a.run([&replicaA] { replicaA.reset(); }));
        QVERIFY(b.run([&replicaB] { replicaB.reset(); }));

        QList<QVariantList> received;
        for (const RecordedIpcCall &recorded : m_service.calls()) {
            QCOMPARE(recorded.signature, signature);
            received << recorded.arguments;
        }
        QCOMPARE(received.size(), 2);
        QVERIFY(received.contains(first) && received.contains(second));
    }

    // The generated classes hold exactly the declared methods, in order, on
    // both sides.
    void methodsInDeclaredOrder()
    {
        // Lists are compared element by element, so order counts. Qt Remote Objects identifies a
        // method by its index, and two sides that number their methods differently would call the
        // wrong one.
        QCOMPARE(declaredMethods(IpcInterfaceSource::staticMetaObject), signaturesOf(Side::Service));
        QCOMPARE(declaredMethods(IpcInterfaceReplica::staticMetaObject), signaturesOf(Side::Service));
        QCOMPARE(declaredMethods(IpcProcessInterfaceSource::staticMetaObject), signaturesOf(Side::Process));
        QCOMPARE(declaredMethods(IpcProcessInterfaceReplica::staticMetaObject), signaturesOf(Side::Process));
        // The written-out totals, 38 and 26, catch a method that was dropped from the definition
        // and the table together, which the comparisons above would let pass.
        QCOMPARE(signaturesOf(Side::Service).size(), 3 + 35);
        QCOMPARE(signaturesOf(Side::Process).size(), 7 + 19);
    }

    void slotsCarryArgumentsAndAnswers_data()
    {
        QTest::addColumn<Side>("side");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QVariant>("answer");
        for (const SlotCase &slot : allSlots()) {
            const char *prefix = slot.side == Side::Service ? "service " : "process ";
            QTest::newRow(prefix + slot.signature) << slot.side << slot.signature << slot.arguments << slot.answer;
        }
    }
    // Sends one wrapper call and checks both directions: the answer as the client gets it, and the
    // call as the service recorded it.
    void slotsCarryArgumentsAndAnswers()
    {
        QFETCH(Side, side);
        QFETCH(QByteArray, signature);
        QFETCH(QVariantList, arguments);
        QFETCH(QVariant, answer);
        // Comes before clearCalls, so that whatever making the process leaves in the record is
        // wiped and the tested call is the first one.
        QVERIFY(processReplica());
        m_service.clearCalls();
        // Must be queued before the call, or the service would send its default answer.
        if (answer.isValid())
            m_service.queueAnswer(signature, IpcAnswer::value(answer));

        // The cast gives both branches one common type; callWrapper needs no more than a QObject.
        QObject *replica = side == Side::Service ? static_cast<QObject *>(m_interface.data()) : m_process.data();
        QRemoteObjectPendingCall reply = callWrapper(replica, signature, arguments);
        if (answer.isValid()) {
            QVERIFY(reply.waitForFinished(5000));
            QCOMPARE(reply.error(), QRemoteObjectPendingCall::NoError);
            // Checked apart from the value because QVariant compares numbers across types: an int
            // 4242 would equal the qint64 4242 and hide a wrong result type.
            QCOMPARE(reply.returnValue().metaType(), answer.metaType());
            QCOMPARE(reply.returnValue(), answer);
        }
        // For a slot without result this is the only sign that the call has arrived, as there is
        // no reply to wait for.
        QVERIFY(m_service.waitForCalls(1, 5000));
        const RecordedIpcCall received = m_service.calls().first();
        // Number 0 marks a call on the service interface itself. The first process is taken to be
        // the shared m_process, so no other process may be created before it; the test that makes
        // two more comes later.
        QCOMPARE(received.process, side == Side::Service ? 0 : m_service.processes().first());
        QCOMPARE(received.signature, signature);
        QCOMPARE(received.arguments, arguments);
    }

    void signalsReachReplicas_data()
    {
        QTest::addColumn<Side>("side");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QVariantList>("arguments");
        for (const SignalCase &signal : allSignals())
            QTest::newRow(signal.signature) << signal.side << signal.signature << signal.arguments;
    }
    // Raises one signal on the source and expects it exactly once, with equal arguments, at the
    // matching replica.
    void signalsReachReplicas()
    {
        QFETCH(Side, side);
        QFETCH(QByteArray, signature);
        QFETCH(QVariantList, arguments);
        // Fills m_process, which the lines below read directly.
        QVERIFY(processReplica());

        QObject *replica = side == Side::Service ? static_cast<QObject *>(m_interface.data()) : m_process.data();
        // The digit is the code that Qt's SIGNAL macro puts before a signature; the string form of
        // QSignalSpy expects it.
        QSignalSpy spy(replica, QByteArray("2" + signature).constData());
        QVERIFY(spy.isValid());
        if (side == Side::Service)
            m_service.emitOnService([&](IpcInterfaceSource &source) { emitSignal(source, signature, arguments); });
        else
            QVERIFY(m_service.emitOnProcess(m_service.processes().first(), [&](IpcProcessInterfaceSource &source) {
                emitSignal(source, signature, arguments);
            }));
        // The signal comes in through this thread's event loop, which runs while the spy waits.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first(), arguments);
    }

    // Two processes made one after the other must have separate nodes, numbers and sockets, and a
    // signal of one must not show up at the other.
    void processesHaveTheirOwnPipes()
    {
        const QSharedPointer<IpcProcessInterfaceReplica> one = IpcClient::CreatePrivilegedProcess();
        const QSharedPointer<IpcProcessInterfaceReplica> two = IpcClient::CreatePrivilegedProcess();
        QVERIFY(one && two);
        QVERIFY(one->node() != two->node());
        // Takes the last two, since m_process was made by earlier tests: from three numbers,
        // mid(1) leaves the second and third. The first of them is taken to be the one behind
        // replica one.
        const QList<int> numbers = m_service.processes().mid(m_service.processes().size() - 2);
        QCOMPARE(numbers.size(), 2);
        QVERIFY(numbers.at(0) != numbers.at(1));
        for (int number : numbers)
            QVERIFY(QFile::exists(RecordingIpcService::processPipeName(number)));

        // The spies are in place before anything is emitted, so an early arrival is counted too.
        QSignalSpy oneStarted(one.data(), &IpcProcessInterfaceReplica::started);
        QSignalSpy twoStarted(two.data(), &IpcProcessInterfaceReplica::started);
        QSignalSpy twoReadyRead(two.data(), &IpcProcessInterfaceReplica::readyRead);
        // The second signal travels after the first: once it has arrived, a
        // misrouted first signal would have arrived too.
        QVERIFY(m_service.emitOnProcess(numbers.at(0), [](IpcProcessInterfaceSource &p) { emit p.started(); }));
        QVERIFY(m_service.emitOnProcess(numbers.at(1), [](IpcProcessInterfaceSource &p) { emit p.readyRead(); }));
        QVERIFY(twoReadyRead.wait(5000));
        // The two signals travel over separate connections with no order between them, so the
        // first may still be on its way when the second has arrived.
        QTRY_COMPARE(oneStarted.size(), 1);
        QCOMPARE(twoStarted.size(), 0);
    }

    // Releases the replicas while m_service still exists, the process's before the interface's.
    void cleanupTestCase()
    {
        m_process.reset();
        m_interface.reset();
    }

private:
    // Makes the shared process replica on first use and returns null when that fails, so callers
    // verify the result. A failed attempt is repeated at the next call.
    IpcProcessInterfaceReplica *processReplica()
    {
        if (!m_process)
            m_process = IpcClient::CreatePrivilegedProcess();
        return m_process.data();
    }

    // Declared first and so destroyed last: the folder outlasts the service whose sockets it may
    // hold.
    QTemporaryDir m_tmp;
    RecordingIpcService m_service;
    QSharedPointer<IpcInterfaceReplica> m_interface;
    // Null until processReplica is called for the first time.
    QSharedPointer<IpcProcessInterfaceReplica> m_process;
};

// A QCoreApplication is enough here. The moc file is included below because a class with Q_OBJECT
// is defined in this source file.
QTEST_GUILESS_MAIN(TestIpcContract)
#include "tst_ipccontract.moc"
