/*
 * Runs the logger's two service calls from a worker thread, once against a recording service that
 * listens in this process and once with no service listening. The first test compares the recorded
 * signatures and arguments in call order; the second expects both calls to return false. Both
 * share the temporary directory that is set up before them.
 */
#include <QTest>

#include <QTemporaryDir>

#include "common/ipc/ipcclient.h"
#include "common/logging/logger.h"
#include "recordingipcservice.h"
#include "tests/common/ipc/workerthread.h"

using namespace corvel;
using namespace corvel::ipctest;

// The client switching and clearing the service's log over the local socket.
class TestServiceLogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // On Unix, QDir::tempPath() reads TMPDIR, so this has to be set before a test asks Qt for
        // a temporary path.
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
    }

    void callsReachTheService()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());

        WorkerThread worker;
        bool enabled = false, cleared = false, disabled = false;
        QVERIFY(worker.run([&] {
            enabled = Logger::setServiceLogsEnabled(true);
            cleared = Logger::clearServiceLogs();
            disabled = Logger::setServiceLogsEnabled(false);
        }));
        QVERIFY(enabled && cleared && disabled);
        // Reading at(2) below needs three recorded calls, so the list is fetched only after this
        // wait.
        QVERIFY(service.waitForCalls(3, 5000));
        const QList<RecordedIpcCall> calls = service.calls();
        QCOMPARE(calls.at(0).signature, "setLogsEnabled(bool)");
        QCOMPARE(calls.at(0).arguments, QVariantList { true });
        QCOMPARE(calls.at(1).signature, "clearLogs()");
        QCOMPARE(calls.at(2).signature, "setLogsEnabled(bool)");
        QCOMPARE(calls.at(2).arguments, QVariantList { false });
    }

    // Without a service both calls give up after the client's wait, which
    // is shortened here; the warning is the client's own.
    void noServiceFailsWithinTheWait()
    {
        const IpcClient::Waits original = IpcClient::waits();
        IpcClient::setWaits({ 200, original.createProcessMs, original.processReplicaMs });
        WorkerThread worker;
        // Starting from true means that only a false returned by each call can satisfy the checks
        // below.
        bool enabled = true, cleared = true;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(worker.run([&] {
            enabled = Logger::setServiceLogsEnabled(true);
            cleared = Logger::clearServiceLogs();
        }));
        const qint64 elapsedMs = timer.elapsed();
        // Restored ahead of the result checks, since a failing QVERIFY returns at once and would
        // leave the 200 ms wait in place.
        IpcClient::setWaits(original);
        QVERIFY(!enabled);
        QVERIFY(!cleared);
        QVERIFY2(elapsedMs >= 200, qPrintable(QString::number(elapsedMs))); // both waited, none hung
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_GUILESS_MAIN(TestServiceLogs)
#include "tst_servicelogs.moc"
