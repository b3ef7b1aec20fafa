// One bool slot of the service interface, called 10,000 times from a replica
// on a worker thread to the recording service in another process over the
// local socket; each call waits for its answer, as the protocols' calls do.
// Prints the median and the 99th percentile of the round trip.

#include <QTest>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "workerthread.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

constexpr int kCalls = 10000;
constexpr int kWarmUpCalls = 200;
constexpr qint64 kTargetMedianUs = 200;
constexpr qint64 kTargetP99Us = 2000;

qint64 percentile(const QList<qint64> &sortedNs, double fraction)
{
    const qsizetype index = qMin<qsizetype>(sortedNs.size() - 1, qsizetype(fraction * sortedNs.size()));
    return sortedNs.at(index);
}

} // namespace

class BenchIpcRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        qputenv("KY_SERVICE_IMAGE", KY_RECORDING_IPC_SERVICE);
        m_service.start(QStringLiteral(KY_RECORDING_IPC_SERVICE), {});
        QVERIFY(m_service.waitForStarted());
        QVERIFY(QTest::qWaitFor([this] { return m_service.canReadLine(); }, 10000));
        QCOMPARE(m_service.readLine().trimmed(), QByteArray("listening"));
    }

    void boolSlotRoundTrip()
    {
        WorkerThread worker;
        QList<qint64> roundTripsNs;
        int failures = 0;
        QVERIFY(worker.run([&] {
            const QSharedPointer<IpcInterfaceReplica> service = IpcClient::Interface();
            if (!service || !service->isReplicaValid()) {
                failures = kCalls;
                return;
            }
            roundTripsNs.reserve(kCalls);
            QElapsedTimer timer;
            for (int i = 0; i < kWarmUpCalls + kCalls; ++i) {
                timer.start();
                QRemoteObjectPendingReply<bool> reply = service->flushDns();
                const bool answered = reply.waitForFinished(30000) && reply.returnValue();
                const qint64 elapsedNs = timer.nsecsElapsed();
                if (!answered)
                    ++failures;
                else if (i >= kWarmUpCalls)
                    roundTripsNs << elapsedNs;
            }
        }, 300000));
        QCOMPARE(failures, 0);
        QCOMPARE(roundTripsNs.size(), kCalls);

        std::sort(roundTripsNs.begin(), roundTripsNs.end());
        const qint64 medianUs = percentile(roundTripsNs, 0.50) / 1000;
        const qint64 p99Us = percentile(roundTripsNs, 0.99) / 1000;
        const qint64 maxUs = roundTripsNs.last() / 1000;
        qInfo("IPC round trip over %d calls: p50 %lld us, p99 %lld us, max %lld us (targets: p50 <= %lld us, p99 <= %lld us: %s)",
              kCalls, medianUs, p99Us, maxUs, kTargetMedianUs, kTargetP99Us,
              medianUs <= kTargetMedianUs && p99Us <= kTargetP99Us ? "met" : "NOT met");
    }

    void cleanupTestCase()
    {
        m_service.kill();
        m_service.waitForFinished();
    }

private:
    QTemporaryDir m_tmp;
    ky::test::TestProcess m_service;
};

QTEST_GUILESS_MAIN(BenchIpcRoundTrip)
#include "bench_ipcroundtrip.moc"
