#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

#include "client/account/credentials/kyreceiptlock.h"
#include "credentialsrig.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using corvel::KyAccountCredentials;

namespace {
const QString kNotOk = QStringLiteral("{\"ok\":false}");
const QString kId1 = QStringLiteral("00000001-0000-4000-8000-000000000000");
const QString kId2 = QStringLiteral("00000002-0000-4000-8000-000000000000");
} // namespace

// The account's credentials between processes: the receipt lock held by
// another process, a second process on the same keyring, and processes whose
// D-Bus session has no keyring or one that never answers.
class TestAccountCredentialProcesses : public QObject
{
    Q_OBJECT

    std::unique_ptr<CredentialsRig> m_rig;

    // Runs the store probe against the rig's service and folder; its answer
    // line, or empty when it did not end well.
    QString probe(const QStringList &call, const QProcessEnvironment &environment =
                                               QProcessEnvironment::systemEnvironment(), int boundMs = 10000)
    {
        ky::test::TestProcess process;
        process.setProcessEnvironment(environment);
        process.start(ky::test::buildPath("KY_ACCOUNT_STORE_PROBE"),
                      QStringList{m_rig->service, CredentialsRig::kHost, m_rig->lockFolder(), QString::number(boundMs)}
                          + call);
        if (!process.waitForStarted(30000))
            return {};
        // A silent bus below is served by this thread's event loop meanwhile.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QProcessEnvironment busAt(const QString &address)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        environment.remove("DISPLAY");
        return environment;
    }

    // Starts the lock holder on the rig's folder; false when it did not take the lock.
    bool holdLock(QProcess &holder)
    {
        holder.start(ky::test::buildPath("KY_RECEIPT_LOCK_HOLDER"), {m_rig->lockFolder()});
        if (!holder.waitForStarted(30000))
            return false;
        if (!QTest::qWaitFor([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }, 30000))
            return false;
        return holder.readLine().trimmed() == "held";
    }

private slots:
    void init()
    {
        m_rig = std::make_unique<CredentialsRig>();
        if (!m_rig->keyringAnswers())
            KY_FIXTURE_UNAVAILABLE("the keyring refused a write (is the D-Bus session with gnome-keyring running? "
                                   "use scripts/run-tests.sh)");
    }
    void cleanup() { m_rig.reset(); }

    // While another process holds the lock every receipt call and every
    // session write fails at once, and the session still reads.
    void aHeldLockRefusesWithoutWaiting()
    {
        KyAccountCredentials credentials = m_rig->credentials();
        QVERIFY(credentials.saveSession("t1", "a@example.org"));
        QVERIFY(credentials.saveDeletionReceipt(kId1, "alice", "tA"));
        m_rig->legacyRequestId = kId2;

        ky::test::TestProcess holder;
        QVERIFY(holdLock(holder));
        QVERIFY(!credentials.saveSession("t2", "b@example.org"));
        QVERIFY(!credentials.clearSession());
        QVERIFY(!credentials.clearSessionIfTokenMatches("t1"));
        QCOMPARE(credentials.readDeletionReceipts(), kNotOk);
        QVERIFY(!credentials.saveDeletionReceipt(kId2, "bob", "tB"));
        QVERIFY(!credentials.setDeletionReceiptState(kId1, "alice", "tA", "accepted"));
        QVERIFY(!credentials.clearDeletionReceipt(kId1, "alice", "tA"));
        QVERIFY(!credentials.archiveLegacyDeletionReceipt());
        QCOMPARE(credentials.readSession(), QString("{\"email\":\"a@example.org\",\"ok\":true,\"token\":\"t1\"}"));

        // A holder that dies without letting go blocks nobody.
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(QFile::exists(QDir(m_rig->lockFolder()).filePath(corvel::KyReceiptLock::kFileName)));
        QVERIFY(credentials.setDeletionReceiptState(kId1, "alice", "tA", "accepted"));
        QVERIFY(credentials.saveSession("t2", "b@example.org")); // migrates id 2 first
        const QJsonObject read = QJsonDocument::fromJson(credentials.readDeletionReceipts().toUtf8()).object();
        QCOMPARE(read.value("receipts").toArray().size(), 2);
    }

    // What one process keeps, the next one reads, and the other way round.
    void aSecondProcessSharesTheStore()
    {
        KyAccountCredentials credentials = m_rig->credentials();
        QVERIFY(credentials.saveSession("t1", "a@example.org"));
        QVERIFY(credentials.saveDeletionReceipt(kId1, "alice", "t1"));
        QCOMPARE(probe({"read-session"}), QString("{\"email\":\"a@example.org\",\"ok\":true,\"token\":\"t1\"}"));
        const QString receipts = probe({"read-receipts"});
        QCOMPARE(receipts, credentials.readDeletionReceipts());
        QVERIFY(receipts.contains(kId1));

        QCOMPARE(probe({"save-session", "t2", "b@example.org"}), QString("true"));
        QCOMPARE(probe({"save-receipt", kId2, "alice", "t1"}), QString("false")); // alice's deletion is open
        QCOMPARE(probe({"save-receipt", kId2, "bob", "t2"}), QString("true"));
        QCOMPARE(credentials.readSession(), QString("{\"email\":\"b@example.org\",\"ok\":true,\"token\":\"t2\"}"));
        QVERIFY(credentials.readDeletionReceipts().contains(kId2));
    }

    // Without a D-Bus session every call fails in its own way, nothing written.
    void withoutASessionBusNothingIsKept()
    {
        const QProcessEnvironment noBus = busAt("unix:path=" + m_rig->dir.filePath("no-bus"));
        QCOMPARE(probe({"read-session"}, noBus), kNotOk);
        QCOMPARE(probe({"read-receipts"}, noBus), kNotOk);
        QCOMPARE(probe({"save-session", "t1", "a@example.org"}, noBus), QString("false"));
        QCOMPARE(probe({"save-receipt", kId1, "alice", "tA"}, noBus), QString("false"));
        QCOMPARE(m_rig->credentials().readSession(), QString("{\"ok\":true}"));
        QCOMPARE(m_rig->credentials().readDeletionReceipts(), QString("{\"ok\":true,\"receipts\":[]}"));
    }

    // A keyring that never answers fails each call after its bound instead of
    // freezing the window, and never reports a write as done.
    void aSilentKeyringFailsWithinTheBound()
    {
        QLocalServer silentBus;
        QVERIFY(silentBus.listen(m_rig->dir.filePath("silent-bus")));
        const QProcessEnvironment silent = busAt("unix:path=" + silentBus.fullServerName());
        QCOMPARE(probe({"read-session"}, silent, 300), kNotOk);
        QCOMPARE(probe({"save-session", "t1", "a@example.org"}, silent, 300), QString("false"));
        QCOMPARE(probe({"save-receipt", kId1, "alice", "tA"}, silent, 300), QString("false"));
        QCOMPARE(m_rig->credentials().readSession(), QString("{\"ok\":true}"));
    }
};

QTEST_GUILESS_MAIN(TestAccountCredentialProcesses)
#include "tst_accountcredentialprocesses.moc"
