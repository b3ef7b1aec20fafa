#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include "service/host/ipcinterfacefront.h"
#include "service/host/serviceapplication.h"
#include "service/ipc/dispatcherturn.h"
#include "service/ipc/ipcserver.h"
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"

using namespace corvel;

// The dispatcher's turn in the service's own application object: a short
// call of a client connection runs on the connection's thread, never while
// the dispatcher's thread handles an event; a call that needs that thread
// is still handed over to it; a call still waiting for the turn gives up
// when its connection goes.
namespace {

// Only a bound against a hang: every wait ends on what it waits for.
constexpr int kHangGuardMs = 30000;

const QString kGateway = QStringLiteral("10.8.0.1");
const QStringList kRoutes { QStringLiteral("198.51.100.1"), QStringLiteral("198.51.100.2") };

// Notes the thread each operation ran on.
class ThreadNotingNetworkControl : public RecordingNetworkControl
{
public:
    std::atomic<QThread *> routeAddThread { nullptr };
    std::atomic<QThread *> flushDnsThread { nullptr };

    int routeAddList(const QString &gateway, const QStringList &ips) override
    {
        routeAddThread = QThread::currentThread();
        return RecordingNetworkControl::routeAddList(gateway, ips);
    }
    bool flushDns() override
    {
        flushDnsThread = QThread::currentThread();
        return RecordingNetworkControl::flushDns();
    }
};

// A client connection's thread: runs one call on the front and ends.
class ConnectionThread
{
public:
    explicit ConnectionThread(std::function<void()> call) : thread(QThread::create(std::move(call))) { thread->start(); }
    ~ConnectionThread() { thread->wait(); }
    // Serves the dispatcher's thread's events until the call ended.
    bool finish()
    {
        const QDeadlineTimer guard(kHangGuardMs);
        while (!thread->wait(QDeadlineTimer(5)) && !guard.hasExpired())
            QCoreApplication::processEvents();
        return thread->isFinished();
    }
    QThread *get() const { return thread.get(); }

private:
    std::unique_ptr<QThread> thread;
};

} // namespace

class TestDispatcherTurn : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThreadNotingNetworkControl> network;
    std::unique_ptr<IpcServer> server;

private slots:
    void init()
    {
        network = std::make_unique<ThreadNotingNetworkControl>();
        IpcServerWorkers workers;
        workers.network = network.get();
        workers.protectionStorage = ProtectionOwner::Storage {};
        // A machine without logind: the first caller takes the protection.
        workers.sessions = [] { return platform::Result<platform::MachineSessions>(platform::MachineSessions {}); };
        workers.dispatcherTurn = ServiceApplication::dispatcherTurn();
        server = std::make_unique<IpcServer>(workers);
    }

    void cleanup()
    {
        server.reset();
        network.reset();
    }

    void theServiceApplicationHasATurn() { QVERIFY(ServiceApplication::dispatcherTurn()); }

    // A short call runs where its connection is; a call that runs a command
    // of the service's own on the dispatcher's thread is handed over there.
    void aShortCallRunsOnItsConnectionsThread()
    {
        IpcInterfaceFront front(server.get(), 1000, 1);
        int added = 0;
        bool flushed = false;
        ConnectionThread connection([&] {
            added = front.routeAddList(kGateway, kRoutes);
            flushed = front.flushDns();
        });
        QVERIFY(connection.finish());
        QCOMPARE(added, 2);
        QVERIFY(flushed);
        QCOMPARE(network->routeAddThread.load(), connection.get());
        QCOMPARE(network->flushDnsThread.load(), QThread::currentThread());
    }

    // While the dispatcher's thread handles an event, a short call waits:
    // it runs only once the event is over.
    void aShortCallWaitsForTheDispatchersEvent()
    {
        IpcInterfaceFront front(server.get(), 1000, 1);
        std::atomic<bool> ranDuringTheEvent { false };
        std::unique_ptr<ConnectionThread> connection;
        int added = 0;
        QMetaObject::invokeMethod(
                this,
                [&] {
                    connection = std::make_unique<ConnectionThread>([&] { added = front.routeAddList(kGateway, kRoutes); });
                    // Whatever the connection's thread reached meanwhile, the
                    // call has not run while this event is handled.
                    QThread::yieldCurrentThread();
                    ranDuringTheEvent = network->routeAddThread.load() != nullptr;
                },
                Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(connection, kHangGuardMs);
        QVERIFY(connection->finish());
        QVERIFY(!ranDuringTheEvent);
        QCOMPARE(added, 2);
        QCOMPARE(network->routeAddThread.load(), connection->get());
    }

    // A call waiting for the turn gives up, unanswered, once its connection
    // goes: the dispatcher's thread may be waiting for that thread to end.
    void aWaitingCallGivesUpWhenItsConnectionGoes()
    {
        IpcInterfaceFront front(server.get(), 1000, 1);
        std::atomic<bool> going { false };
        front.setAbandonTest([&going] { return going.load(); });
        int added = -1;
        DispatcherTurn::Hold hold(*ServiceApplication::dispatcherTurn());
        ConnectionThread connection([&] { added = front.routeAddList(kGateway, kRoutes); });
        going = true;
        QVERIFY(connection.finish());
        QCOMPARE(added, 0);
        QCOMPARE(network->routeAddThread.load(), nullptr);
    }
};

int main(int argc, char **argv)
{
    ServiceApplication application(argc, argv);
    TestDispatcherTurn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dispatcherturn.moc"
