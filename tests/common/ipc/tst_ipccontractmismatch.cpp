/*
 * Puts a replica built from one interface definition against a service built from another. The
 * first test shows that both carry the same type name but different signatures; the second
 * connects them and shows that the replica never becomes valid and that its calls do not reach the
 * service.
 */
#include <QTest>

#include <QRemoteObjectNode>
#include <QTemporaryDir>

#include "common/ipc/rep_ipc_interface_source.h"
#include "recordingipcservice.h"
#include "rep_ipc_interface_mismatch_replica.h"

using namespace corvel::ipctest;

namespace {

QByteArray classInfo(const QMetaObject &meta, const char *name)
{
    return meta.classInfo(meta.indexOfClassInfo(name)).value();
}

} // namespace

// A client generated from a definition that differs from the service's in
// one slot (flushDns answering int instead of bool).
class TestIpcContractMismatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
    }

    void sameNameOtherSignature()
    {
        QCOMPARE(classInfo(IpcInterfaceReplica::staticMetaObject, "RemoteObject Type"),
                 classInfo(IpcInterfaceSource::staticMetaObject, "RemoteObject Type"));
        const QByteArray replicaSignature = classInfo(IpcInterfaceReplica::staticMetaObject, "RemoteObject Signature");
        // A missing entry would read as an empty string and pass the inequality below, so the size
        // is checked first.
        QCOMPARE(replicaSignature.size(), 40);
        QVERIFY(replicaSignature != classInfo(IpcInterfaceSource::staticMetaObject, "RemoteObject Signature"));
    }

    void replicaStaysInvalidAndSendsNothing()
    {
        RecordingIpcService service;
        QVERIFY(service.listen());

        // A bare node is used so that the mismatched replica class can be acquired directly.
        QRemoteObjectNode node;
        QVERIFY(node.connectToNode(QUrl(QStringLiteral("local:") + RecordingIpcService::servicePipeName())));
        std::unique_ptr<IpcInterfaceReplica> replica(node.acquire<IpcInterfaceReplica>());
        QVERIFY(replica);
        QVERIFY(!replica->waitForSource(500));
        QVERIFY(!replica->isReplicaValid());

        // The call must return at once with a reply that does not finish, and the void slot after
        // it must be dropped as well.
        QRemoteObjectPendingReply<int> reply = replica->flushDns();
        QVERIFY(!reply.waitForFinished(200));
        replica->setLogsEnabled(true);
        QVERIFY(!service.waitForCalls(1, 200));
        QVERIFY(service.calls().isEmpty());
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_GUILESS_MAIN(TestIpcContractMismatch)
#include "tst_ipccontractmismatch.moc"
