#include <QtTest>

#include <QRemoteObjectHost>
#include <QTemporaryDir>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "recordingipcservice.h"
#include "workerthread.h"

using namespace corvel;
using namespace corvel::ipctest;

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

    void oneClientPerThread()
    {
        IpcClient *mine = IpcClient::Instance();
        QVERIFY(mine);
        QCOMPARE(IpcClient::Instance(), mine);
        QVERIFY(mine->ipcInterface());

        std::atomic<bool> destroyed = false;
        IpcClient *other = nullptr;
        {
            WorkerThread worker;
            QVERIFY(worker.run([&] {
                other = IpcClient::Instance();
                QObject::connect(other, &QObject::destroyed, other, [&destroyed] { destroyed = true; },
                                 Qt::DirectConnection);
            }));
            QVERIFY(other && other != mine);
            QCOMPARE(other->thread(), worker.thread());
            QVERIFY(!destroyed);
        }
        QVERIFY(destroyed); // gone with its thread
    }

    void slotsReachTheHost()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());
        QVERIFY(QFile::exists(m_tmp.filePath(IpcClient::servicePipeName())));

        WorkerThread worker;
        bool ready = false;
        QVERIFY(worker.run([&ready] {
            const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::Instance()->ipcInterface();
            ready = replica->waitForSource(5000) && replica->isReplicaValid();
            if (ready) {
                replica->setLogsEnabled(true);
                replica->clearLogs();
                replica->setLogsEnabled(false);
            }
        }));
        QVERIFY(ready);
        QVERIFY(service.waitForCalls(3, 5000));
        QStringList names;
        for (const RecordedIpcCall &call : service.calls())
            names << call.signature + ' ' + call.arguments.value(0).toString();
        QCOMPARE(names, QStringList({ "setLogsEnabled(bool) true", "clearLogs() ", "setLogsEnabled(bool) false" }));
    }

    void waitingWithoutAHostRunsOut()
    {
        WorkerThread worker;
        bool ready = true;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(worker.run([&ready] { ready = IpcClient::Instance()->ipcInterface()->waitForSource(300); }));
        QVERIFY(!ready);
        QVERIFY(timer.elapsed() >= 250);
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_GUILESS_MAIN(TestIpcClient)
#include "tst_ipcclient.moc"
