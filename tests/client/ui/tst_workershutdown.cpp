#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include "client/ui/workershutdown.h"

using corvel::WorkerShutdown;

namespace {

// Stands for the VPN object: records the shutdown calls, and can be kept
// inside a long step (as in a blocking wait for the service) until released.
class FakeVpnConnection : public QObject
{
    Q_OBJECT
public:
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QSemaphore insideStep;
    QSemaphore releaseStep;

public slots:
    void disconnectSlots() { record(QStringLiteral("disconnectSlots")); }
    void stopTunnel() { record(QStringLiteral("stopTunnel")); }
    void longStep()
    {
        insideStep.release();
        releaseStep.acquire();
        record(QStringLiteral("longStep"));
    }

private:
    void record(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    mutable QMutex m_mutex;
    QStringList m_calls;
};

QSemaphore *g_releaseOnBusyWarning = nullptr;

void releaseOnBusyWarning(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("The worker thread is still busy")) && g_releaseOnBusyWarning)
        g_releaseOnBusyWarning->release();
}

} // namespace

class TestWorkerShutdown : public QObject
{
    Q_OBJECT

private:
    // A running worker whose VPN object is inside a long step until released.
    static FakeVpnConnection *startInsideLongStep(QThread &worker)
    {
        auto *vpn = new FakeVpnConnection;
        vpn->moveToThread(&worker);
        worker.start();
        QMetaObject::invokeMethod(vpn, &FakeVpnConnection::longStep, Qt::QueuedConnection);
        vpn->insideStep.acquire();
        return vpn;
    }

private slots:
    void idleWorkerDisconnectsAndEnds()
    {
        QThread worker;
        auto *vpn = new FakeVpnConnection;
        vpn->moveToThread(&worker);
        worker.start();

        QCOMPARE(WorkerShutdown().stop(worker, vpn), WorkerShutdown::Outcome::Finished);
        QVERIFY(worker.isFinished());
        QCOMPARE(vpn->calls(), QStringList({ "disconnectSlots", "stopTunnel" }));
        delete vpn;
    }

    void workerWithoutVpnObjectEnds()
    {
        QThread worker;
        worker.start();
        QCOMPARE(WorkerShutdown().stop(worker, nullptr), WorkerShutdown::Outcome::Finished);
        QVERIFY(worker.isFinished());
    }

    void stoppedWorkerIsNothingToDo()
    {
        QThread worker;
        QCOMPARE(WorkerShutdown().stop(worker, nullptr), WorkerShutdown::Outcome::Finished);
    }

    // The step in progress ends within the busy bound: the disconnect still
    // runs after it, in order, and the thread ends by itself.
    void busyWorkerIsWaitedFor()
    {
        QThread worker;
        FakeVpnConnection *vpn = startInsideLongStep(worker);

        // Released when the shutdown says it goes on waiting past its first wait.
        g_releaseOnBusyWarning = &vpn->releaseStep;
        const QtMessageHandler previous = qInstallMessageHandler(&releaseOnBusyWarning);

        const WorkerShutdown shutdown({ 10, 60000 });
        QCOMPARE(shutdown.stop(worker, vpn), WorkerShutdown::Outcome::Finished);
        QVERIFY(worker.isFinished());
        qInstallMessageHandler(previous);
        QCOMPARE(vpn->calls(), QStringList({ "longStep", "disconnectSlots", "stopTunnel" }));
        delete vpn;
    }

    // Past the bound the worker is left running, never terminated: it
    // finishes its step and its queued disconnect once released.
    void stuckWorkerIsLeftRunning()
    {
        QThread worker;
        FakeVpnConnection *vpn = startInsideLongStep(worker);

        QCOMPARE(WorkerShutdown({ 10, 20 }).stop(worker, vpn), WorkerShutdown::Outcome::StillBusy);
        QVERIFY(worker.isRunning());
        QVERIFY(vpn->calls().isEmpty());

        vpn->releaseStep.release();
        QVERIFY(worker.wait(60000));
        QCOMPARE(vpn->calls(), QStringList({ "longStep", "disconnectSlots", "stopTunnel" }));
        delete vpn;
    }
};

QTEST_GUILESS_MAIN(TestWorkerShutdown)
#include "tst_workershutdown.moc"
