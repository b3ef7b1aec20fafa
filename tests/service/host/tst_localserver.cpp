/*
 * Starts the service's local socket server inside the test process, with doubles for the network
 * control, the log and, in one test, the owned adapter. The shutdown tests drive a numbered
 * sequence of steps through tryShutdown and giveUpStuckStep, then compare the calls the network
 * double recorded. The connection tests open real local sockets or remote object nodes to the
 * server's pipe and look at who is admitted and what is answered. Each test gets a new network
 * double from init, and the parts it hands to the server must outlive that server.
 */
#include <QCoreApplication>
#include <QLocalSocket>
#include <QMutex>
#include <QScopeGuard>
#include <QRemoteObjectDynamicReplica>
#include <QRemoteObjectNode>
#include <QRemoteObjectPendingCall>

#include <unistd.h>
#include <QSignalSpy>
#include <QTest>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "common/logging/logobserver.h"
#include "service/base/ownedtapadaptercontrol.h"
#include "service/host/localserver.h"
#include "service/host/owneddnshooks.h"
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"

#include "silentservicelog.h"

using namespace corvel;

namespace {

// Keeps just the names, in the order recorded, so one comparison checks which calls were made, how
// often and in what sequence; arguments are dropped.
QByteArrayList callNames(const RecordingNetworkControl &network)
{
    QByteArrayList names;
    for (const RecordingNetworkControl::Call &call : network.calls())
        names.append(call.name);
    return names;
}

// The order is part of the check. There are fewer calls here than steps, since the sequence counts
// up to 10: a failing restoreResolvers stops it at step 2, clearSavedRoutes at 6, StartRoutingIpv6
// at 8 and disableKillSwitch at 9.
const QByteArrayList kStopCalls{ "stopNetworkCheck", "restoreResolvers", "flushDns",
                                 "clearSavedRoutes", "StartRoutingIpv6", "disableKillSwitch" };

// An owned adapter whose preparation waits until its thread is asked to end,
// as the tool's run does when the service stops; every other call answers.
class WaitingOwnedTap : public OwnedTapAdapterControl
{
public:
    // The number of preparations waiting right now. It is atomic because the test reads it while
    // the wait runs on another thread.
    std::atomic<int> preparing { 0 };

    bool ensureOwnedTapAdapter() override { return true; }
    QStringList ownedTapAdapterList() override { return {}; }
    QString readyOwnedTapAdapterLink() override { return {}; }
    bool releaseOwnedTapAdapterByGuid(const QString &) override { return true; }
    QVariantMap queryOwnedTapAdapter() override { return { { "schema", "query" } }; }
    QVariantMap prepareOwnedTapAdapter() override
    {
        ++preparing;
        // Ends only through requestInterruption on the calling thread, looked at every 10 ms, so a
        // caller on a thread that is not interrupted would stay here for good.
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::msleep(10);
        --preparing;
        return {};
    }
    bool releaseOwnedTapAdapterByLease(const QString &) override { return true; }
    bool releaseHeldOwnedTapAdapter(int) override { return true; }
};

// A call of an acquired dynamic replica, not waited for.
QRemoteObjectPendingCall ask(QRemoteObjectDynamicReplica &replica, const char *slot)
{
    // The direct connection is what lets invokeMethod hand back the pending call, as a queued one
    // cannot return a value. The replica must have met its source first, because a dynamic replica
    // learns its slots from there.
    QRemoteObjectPendingCall call;
    QMetaObject::invokeMethod(&replica, slot, Qt::DirectConnection, Q_RETURN_ARG(QRemoteObjectPendingCall, call));
    return call;
}

} // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

private:
    // Counts instead of recording: the override does not call the base, so a start of watching
    // shows up in watchStarts and not among the recorded calls.
    struct WatchCountingControl : RecordingNetworkControl
    {
        void startWatching() override { ++watchStarts; }
        int watchStarts = 0;
    };

    // Made anew by init and deleted by cleanup, so calls and set answers do not leak from one test
    // or data row into the next.
    RecordingNetworkControl *network = nullptr;
    SilentServiceLog log;
    int serial = 0;

    // The default client image is this test program itself, so sockets opened by the test pass as
    // the client's; a test that wants to be refused passes another path. The default is evaluated
    // at each call, when the application object already exists.
    LocalServerParts parts(const QString &clientImage = QCoreApplication::applicationFilePath())
    {
        LocalServerParts p;
        p.network = network;
        p.log = &log;
        p.clientImagePath = clientImage;
        // Each call gives a new name, for example ky-localserver-4711-1 and then
        // ky-localserver-4711-2 in process 4711. Two servers that must meet on one pipe therefore
        // have to share a single result of parts().
        p.pipeName = QStringLiteral("ky-localserver-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        p.daemonPipe = p.pipeName + QStringLiteral("-daemon");
        return p;
    }

private slots:
    void init()
    {
        network = new RecordingNetworkControl(this);
    }

    void cleanup()
    {
        delete network;
        network = nullptr;
    }

    void stepsRunInOrder()
    {
        LocalServer server(parts());
        QVERIFY(server.isListening());
        // Construction alone already makes one call, which is why tests that compare the calls of
        // a stop clear the record first.
        QCOMPARE(callNames(*network), QByteArrayList{ "initKillSwitch" });
        network->clearCalls();
        QVERIFY(server.tryShutdown());
        QCOMPARE(server.shutdownStep(), 10u);
        QCOMPARE(callNames(*network), kStopCalls);
        QVERIFY(server.dispatcher().isShuttingDown());
        // Step 10 means done: a further call answers true and adds nothing to the record.
        QVERIFY(server.tryShutdown());
        QCOMPARE(callNames(*network), kStopCalls);
    }

    void failingStepResumesThere()
    {
        LocalServer server(parts());
        network->clearCalls();
        network->setAnswer("clearSavedRoutes", { false });
        QVERIFY(!server.tryShutdown());
        QCOMPARE(server.shutdownStep(), 6u);
        QVERIFY(!server.tryShutdown());
        // Two attempts, two calls: the stop tries its stuck step again each time and goes no
        // further.
        QCOMPARE(network->calls("clearSavedRoutes").size(), 2);
        network->setAnswer("clearSavedRoutes", { true });
        QVERIFY(server.tryShutdown());
        // One call each over three attempts: steps before the stuck one are not repeated, and
        // those after it run once it succeeds.
        QCOMPARE(network->calls("restoreResolvers").size(), 1);
        QCOMPARE(network->calls("flushDns").size(), 1);
        QCOMPARE(network->calls("disableKillSwitch").size(), 1);
    }

    // A stop that gives up its stuck step still runs every later one, the
    // kill switch last; a later step that fails is given up too.
    void givingUpRunsEveryLaterStep_data()
    {
        QTest::addColumn<QByteArrayList>("failing");
        QTest::addColumn<QList<quint32>>("abandoned");
        QTest::addColumn<QByteArrayList>("callsOfTheGiveUp");
        QTest::addColumn<QString>("doneText");
        // Traced: the stop halts at step 2, the record is cleared, and giving up goes on with
        // flushDns. restoreResolvers is missing from the expected calls because it is not tried
        // again.
        QTest::newRow("resolvers") << QByteArrayList{ "restoreResolvers" } << QList<quint32>{ 2 }
                                   << QByteArrayList{ "flushDns", "clearSavedRoutes", "StartRoutingIpv6",
                                                      "disableKillSwitch" }
                                   << "Stopping: done, gave up restoring resolvers";
        // Steps 6 and 8 both end up abandoned, yet StartRoutingIpv6 is among the expected calls:
        // the first stop never got that far, so the give-up tries it once, sees it fail and moves
        // on to the kill switch.
        QTest::newRow("routes, then the IPv6 block")
            << QByteArrayList{ "clearSavedRoutes", "StartRoutingIpv6" } << QList<quint32>{ 6, 8 }
            << QByteArrayList{ "StartRoutingIpv6", "disableKillSwitch" }
            << "Stopping: done, gave up clearing saved routes, lifting the IPv6 block";
        // The last step has nothing after it, so giving it up makes no call at all.
        QTest::newRow("kill switch") << QByteArrayList{ "disableKillSwitch" } << QList<quint32>{ 9 } << QByteArrayList{}
                                     << "Stopping: done, gave up disabling the kill switch";
    }

    void givingUpRunsEveryLaterStep()
    {
        QFETCH(QByteArrayList, failing);
        QFETCH(QList<quint32>, abandoned);
        QFETCH(QByteArrayList, callsOfTheGiveUp);
        QFETCH(QString, doneText);
        LocalServer server(parts());
        for (const QByteArray &operation : failing)
            network->setAnswer(operation, { false });
        // Stops at the first failing operation only; a second one in the row is not met until the
        // give-up.
        QVERIFY(!server.tryShutdown());
        QCOMPARE(server.shutdownStep(), abandoned.first());
        network->clearCalls();

        // One warning is expected for each abandoned step. These must be announced before the
        // give-up, and an announced message that does not arrive fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gave up")));
        if (abandoned.size() > 1)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gave up")));
        QVERIFY(server.giveUpStuckStep());
        QCOMPARE(server.shutdownStep(), 10u);
        QCOMPARE(server.abandonedSteps(), abandoned);
        // The step that just failed is not tried once more.
        QCOMPARE(callNames(*network), callsOfTheGiveUp);
        QCOMPARE(LocalServer::shutdownStepText(server.shutdownStep(), server.abandonedSteps()), doneText);
        // Done: nothing runs again.
        QVERIFY(server.tryShutdown());
        QVERIFY(server.giveUpStuckStep());
        QCOMPARE(callNames(*network), callsOfTheGiveUp);
    }

    void reentrantCallReturnsFalse()
    {
        LocalServer server(parts());
        network->setAnswer("restoreResolvers", { true, 1 });
        // Both flags start true, so the test also fails when the timer never fires. Nothing else
        // here runs the event loop, so it has to fire while the outer tryShutdown is still under
        // way.
        bool nested = true;
        bool nestedGiveUp = true;
        QTimer::singleShot(0, &server, [&] {
            nested = server.tryShutdown();
            nestedGiveUp = server.giveUpStuckStep();
        });
        QVERIFY(server.tryShutdown());
        QVERIFY(!nested);
        QVERIFY(!nestedGiveUp);
        QCOMPARE(network->calls("restoreResolvers").size(), 1);
        // The nested give-up was turned away without abandoning the step that the outer call was
        // working on.
        QVERIFY(server.abandonedSteps().isEmpty());
    }

    void runningDnsCommandQueuesOneHook()
    {
        LocalServer server(parts());
        int nudges = 0;
        server.setShutdownProgressCallback([&nudges] { ++nudges; });
        network->setOwnedDnsCommandRunning(true);
        // Three attempts while the command runs must leave one completion hook, not three, or the
        // end of the command would nudge three times.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!server.tryShutdown());
        QCOMPARE(server.shutdownStep(), 3u);
        QCOMPARE(OwnedDns::pendingCompletionHooks().size(), 1);
        network->setOwnedDnsCommandRunning(false);
        QVERIFY(OwnedDns::pendingCompletionHooks().isEmpty());
        // The hook is used up as soon as the command ends, but the nudge comes through the event
        // loop, so it is counted only after processEvents.
        QCOMPARE(nudges, 0);
        QCoreApplication::processEvents();
        QCOMPARE(nudges, 1);
        QVERIFY(server.tryShutdown());
    }

    void hookOfAGoneServerDoesNothing()
    {
        int nudges = 0;
        {
            // The inner scope destroys the server after the hook has run but before events are
            // processed, so the nudge is still on its way when its server goes.
            LocalServer server(parts());
            server.setShutdownProgressCallback([&nudges] { ++nudges; });
            network->setOwnedDnsCommandRunning(true);
            QVERIFY(!server.tryShutdown());
            network->setOwnedDnsCommandRunning(false);
        }
        QCoreApplication::processEvents();
        QCOMPARE(nudges, 0);
    }

    void rejectedPeerReachesNothing()
    {
        const LocalServerParts p = parts(QStringLiteral("/nonexistent/KestrelYard.exe"));
        LocalServer server(p);
        QLocalSocket socket;
        // The spy is set up before connecting so that the disconnect cannot be missed; its wait
        // runs the event loop meanwhile.
        QSignalSpy gone(&socket, &QLocalSocket::disconnected);
        socket.connectToServer(p.pipeName);
        QVERIFY(gone.wait(5000));
        QVERIFY(server.clientUserIds().isEmpty());
    }

    // The service's command line (-v, a second start) opens the socket to
    // learn whether the service runs: refused like every peer that is not
    // the client, and logged as an attack only when it is not the service's
    // own program.
    void statusCheckOfTheServiceProgramIsNoAttack_data()
    {
        QTest::addColumn<QString>("serviceImage");
        QTest::addColumn<bool>("attack");
        QTest::newRow("the service's own program") << QString() << false;
        QTest::newRow("another program") << QStringLiteral("/usr/bin/env") << true;
    }
    void statusCheckOfTheServiceProgramIsNoAttack()
    {
        QFETCH(QString, serviceImage);
        QFETCH(bool, attack);
        // The peer is this test process in both rows, and the client path matches neither time;
        // only the service program the server is told of differs.
        LocalServerParts p = parts(QStringLiteral("/nonexistent/KestrelYard"));
        p.serviceImagePath = serviceImage;
        QStringList errors;
        QMutex seen;
        setLogObserver([&](const QString &, LogLevel level, const QString &message) {
            if (level == LogLevel::Error) {
                QMutexLocker lock(&seen);
                errors << message;
            }
        });
        // The observer refers to locals of this function, so it has to be taken off on every way
        // out, a failed check included. Being declared before the server, the guard runs after the
        // server is destroyed.
        const auto stopObserving = qScopeGuard([] { setLogObserver({}); });
        LocalServer server(p);
        QLocalSocket socket;
        QSignalSpy gone(&socket, &QLocalSocket::disconnected);
        socket.connectToServer(p.pipeName);
        QVERIFY(gone.wait(5000));
        QVERIFY(server.clientUserIds().isEmpty());
        QMutexLocker lock(&seen);
        QCOMPARE(errors.contains(QStringLiteral("Rejected unauthorized service client")), attack);
    }

    void everyClientHasAFrontOverOneDispatcher()
    {
        const LocalServerParts p = parts();
        LocalServer server(p);
        const QString url = QStringLiteral("local:") + p.pipeName;
        QRemoteObjectNode first, second;
        QVERIFY(first.connectToNode(QUrl(url)));
        QVERIFY(second.connectToNode(QUrl(url)));
        std::unique_ptr<QRemoteObjectDynamicReplica> a(first.acquireDynamic(QStringLiteral("IpcInterface")));
        std::unique_ptr<QRemoteObjectDynamicReplica> b(second.acquireDynamic(QStringLiteral("IpcInterface")));
        QVERIFY(a->waitForSource(5000));
        QVERIFY(b->waitForSource(5000));
        // One entry for each connection, not for each user: the same user id appears twice.
        QCOMPARE(server.clientUserIds(), (QList<quint32> { quint32(getuid()), quint32(getuid()) }));

        // A route call from either client lands in the one network control.
        QRemoteObjectPendingCall call;
        QVERIFY(QMetaObject::invokeMethod(a.get(), "routeAddList", Qt::DirectConnection,
                                          Q_RETURN_ARG(QRemoteObjectPendingCall, call),
                                          Q_ARG(QString, "10.0.0.1"), Q_ARG(QStringList, QStringList{ "1.2.3.4" })));
        QVERIFY(call.waitForFinished(5000));
        QCOMPARE(call.returnValue().toInt(), 1);
        QCOMPARE(network->calls("routeAddList").size(), 1);
    }

    // A call that waits on something outside the service (here, for the
    // owned adapter) holds only its own connection: another connection is
    // answered meanwhile, a second wait of the same kind for the same user
    // is refused at once, and the service's stop ends the wait.
    void aWaitHoldsOnlyItsOwnConnection()
    {
        // Declared before the server, which holds a pointer to it, so that it is destroyed after
        // the server.
        WaitingOwnedTap ownedTap;
        LocalServerParts p = parts();
        p.ownedTap = &ownedTap;
        LocalServer server(p);
        const QString url = QStringLiteral("local:") + p.pipeName;
        QRemoteObjectNode waiting, other;
        QVERIFY(waiting.connectToNode(QUrl(url)));
        QVERIFY(other.connectToNode(QUrl(url)));
        std::unique_ptr<QRemoteObjectDynamicReplica> a(waiting.acquireDynamic(QStringLiteral("IpcInterface")));
        std::unique_ptr<QRemoteObjectDynamicReplica> b(other.acquireDynamic(QStringLiteral("IpcInterface")));
        QVERIFY(a->waitForSource(5000));
        QVERIFY(b->waitForSource(5000));

        QRemoteObjectPendingCall held = ask(*a, "prepareOwnedOpenVpnAdapter");
        // Waits until the first preparation is really under way; otherwise the second request
        // below could be the one that gets in.
        QTRY_COMPARE_WITH_TIMEOUT(ownedTap.preparing.load(), 1, 10000);
        QRemoteObjectPendingCall state = ask(*b, "ownedOpenVpnAdapterState");
        QVERIFY(state.waitForFinished(10000));
        QCOMPARE(state.returnValue().toMap().value("schema").toString(), QStringLiteral("query"));
        QRemoteObjectPendingCall refused = ask(*b, "prepareOwnedOpenVpnAdapter");
        QVERIFY(refused.waitForFinished(10000));
        // An empty map is also what an ended wait returns, so the next two checks are needed: the
        // count is still 1 and the first call unfinished, which shows that the second was refused
        // and not run.
        QVERIFY(refused.returnValue().toMap().isEmpty());
        QCOMPARE(ownedTap.preparing.load(), 1);
        QVERIFY(!held.isFinished());

        QVERIFY(server.tryShutdown());
        QVERIFY(held.waitForFinished(10000));
        QVERIFY(held.returnValue().toMap().isEmpty());
        QCOMPARE(ownedTap.preparing.load(), 0);
    }

    void nameHeldByLiveServiceFailsTheStart()
    {
        const LocalServerParts shared = parts();
        LocalServer first(shared);
        QVERIFY(first.isListening());
        network->clearCalls();
        // A copy keeps the pipe name; a new parts() would give another name and no clash. Both
        // servers also share one network double, so an empty record shows that the second made no
        // call at all, not even initKillSwitch.
        LocalServerParts secondParts = shared;
        LocalServer second(secondParts);
        QCOMPARE(second.startFailure(), LocalServer::StartFailure::NameHeldByLiveService);
        QVERIFY(!second.isListening());
        // The running instance's state is left alone, now and at the end.
        QVERIFY(second.tryShutdown());
        QCOMPARE(callNames(*network), QByteArrayList{});
        QVERIFY(first.isListening());
    }

    void watchingStartsOnceThePipeListens()
    {
        WatchCountingControl listening;
        WatchCountingControl deaf;
        LocalServerParts p = parts();
        p.network = &listening;
        LocalServer server(p);
        QVERIFY(server.isListening());
        QCOMPARE(listening.watchStarts, 1);

        p.network = &deaf;
        // A socket cannot be made in a folder that does not exist, so this start fails for a
        // reason other than a name already held.
        p.pipeName = QStringLiteral("/nonexistent/folder/ky-localserver");
        LocalServer cannotListen(p);
        QCOMPARE(cannotListen.startFailure(), LocalServer::StartFailure::CannotListen);
        QCOMPARE(deaf.watchStarts, 0);
    }
};

// Makes a QCoreApplication, enough for sockets, timers and queued calls without a display. The moc
// include after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
