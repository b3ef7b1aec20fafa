#include <QtTest>

#include <QRemoteObjectHost>
#include <QTemporaryDir>

#include "common/ipc/ipcclient.h"
#include "common/logging/logger.h"
#include "tests/common/ipc/testipcservice.h"
#include "tests/common/ipc/workerthread.h"

using namespace corvel;

// The client switching and clearing the service's log over the local socket.
class TestServiceLogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
    }

    void callsReachTheService()
    {
        TestIpcService service;
        TestServiceListener listener(&service);
        QVERIFY(listener.listen());

        WorkerThread worker;
        bool enabled = false, cleared = false, disabled = false;
        QVERIFY(worker.run([&] {
            enabled = Logger::setServiceLogsEnabled(true);
            cleared = Logger::clearServiceLogs();
            disabled = Logger::setServiceLogsEnabled(false);
        }));
        QVERIFY(enabled && cleared && disabled);
        QTRY_COMPARE(service.calls, QStringList({ "setLogsEnabled(true)", "clearLogs()", "setLogsEnabled(false)" }));
    }

    void noServiceFailsWithinTheWait()
    {
        WorkerThread worker;
        bool enabled = true, cleared = true;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(worker.run([&enabled] { enabled = Logger::setServiceLogsEnabled(true); }));
        const qint64 enableMs = timer.restart();
        QVERIFY(worker.run([&cleared] { cleared = Logger::clearServiceLogs(); }));
        const qint64 clearMs = timer.elapsed();
        QVERIFY(!enabled);
        QVERIFY(!cleared);
        QVERIFY2(enableMs < 1800 && clearMs < 1800, qPrintable(QStringLiteral("%1 ms, %2 ms").arg(enableMs).arg(clearMs)));
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_GUILESS_MAIN(TestServiceLogs)
#include "tst_servicelogs.moc"
