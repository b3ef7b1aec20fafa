#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/file.h>

#include "platform/files/writerlockfile.h"
#include "tests/support/logcapture.h"
#include "tests/support/process/nonativelocks.h"
#include "tests/support/process/testprocess.h"

using corvel::platform::WriterLockFile;

// The settings' writers take turns through QSettings' lock file: a writer
// holding it with WriterLockFile keeps QLockFile's writers out and the other
// way round, and a lock file left behind by a writer that died is cleared.
// Where the file system takes no native locks, the lock file alone keeps
// them apart, as it does for QLockFile.
class TestWriterLockFile : public QObject
{
    Q_OBJECT

    QString lockPath() const { return m_folder.filePath(QStringLiteral("settings.conf.lock")); }

    static bool withoutNativeLocks() { return qEnvironmentVariableIsSet("KY_TEST_NO_NATIVE_LOCKS"); }

    // Runs the current test function again in a child whose flock() and
    // fcntl() locks fail with ENOLCK; false when this is that child.
    static bool ranInChildWithoutNativeLocks()
    {
        if (withoutNativeLocks())
            return false;
        ky::test::TestProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KY_TEST_NO_NATIVE_LOCKS"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(QTest::currentTestFunction()) });
        const bool ended = child.waitForFinished(60000);
        const QByteArray output = child.readAll();
        if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            qWarning().noquote() << output;
        [&] {
            QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit, "the child test crashed or hung");
            QCOMPARE(child.exitCode(), 0);
        }();
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        if (withoutNativeLocks()) {
            const QString refused = ky::test::refuseNativeLocks();
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        }
    }

    void cleanup() { QFile::remove(lockPath()); }

    void heldLockKeepsQLockFileOut()
    {
        WriterLockFile lock(lockPath());
        QCOMPARE(*lock.tryLock(0), true);
        QLockFile other(lockPath());
        QVERIFY(!other.tryLock(0));
        QCOMPARE(other.error(), QLockFile::LockFailedError);
        // QLockFile reads who holds it as it reads its own lock files.
        qint64 pid = 0;
        QString host;
        QString program;
        QVERIFY(other.getLockInfo(&pid, &host, &program));
        QCOMPARE(pid, QCoreApplication::applicationPid());
        QCOMPARE(host, QSysInfo::machineHostName());
        QCOMPARE(program, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    }

    void releasedLockIsGone()
    {
        {
            WriterLockFile lock(lockPath());
            QCOMPARE(*lock.tryLock(0), true);
            QVERIFY(QFile::exists(lockPath()));
        }
        QVERIFY(!QFile::exists(lockPath()));
        QLockFile other(lockPath());
        QVERIFY(other.tryLock(0));
    }

    void qLockFileHolderKeepsItOut()
    {
        QLockFile other(lockPath());
        QVERIFY(other.tryLock(0));
        WriterLockFile lock(lockPath());
        QCOMPARE(*lock.tryLock(0), false);
        other.unlock();
        QCOMPARE(*lock.tryLock(0), true);
    }

    void lockOfADeadWriterIsCleared()
    {
        // The lock file of a writer that has ended: a process that ran and was reaped.
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted(10000));
        const qint64 deadPid = ended.processId();
        QVERIFY(ended.waitForFinished(10000));
        QFile left(lockPath());
        QVERIFY(left.open(QIODevice::WriteOnly));
        const QByteArray contents = WriterLockFile::contents();
        left.write(QByteArray::number(deadPid) + contents.mid(contents.indexOf('\n')));
        left.close();

        WriterLockFile lock(lockPath());
        QCOMPARE(*lock.tryLock(5000), true);
        qint64 pid = 0;
        QString host;
        QString program;
        QVERIFY(QLockFile(lockPath()).getLockInfo(&pid, &host, &program));
        QCOMPARE(pid, QCoreApplication::applicationPid());
    }

    // A file system without native locks (flock and fcntl answer ENOLCK):
    // the writer warns and holds the lock by its file, and writers still
    // take turns, with QLockFile's and with each other.
    void lockWithoutNativeLocks()
    {
        if (ranInChildWithoutNativeLocks())
            return;
        QCOMPARE(::flock(-1, LOCK_EX), -1); // the filter answers before the descriptor is looked at
        QCOMPARE(errno, ENOLCK);
        LogCapture log;
        {
            WriterLockFile lock(lockPath());
            QCOMPARE(*lock.tryLock(0), true);
            QVERIFY(QFile::exists(lockPath()));
            QCOMPARE(log.lines().filter(QStringLiteral("no native lock")).size(), 1);
            QLockFile other(lockPath());
            QVERIFY(!other.tryLock(0));
            QCOMPARE(other.error(), QLockFile::LockFailedError);
            WriterLockFile second(lockPath());
            QCOMPARE(*second.tryLock(0), false);
        }
        QVERIFY(!QFile::exists(lockPath()));
        qLockFileHolderKeepsItOut();
    }

    void folderThatDoesNotTakeTheFileFails()
    {
        WriterLockFile lock(m_folder.filePath(QStringLiteral("no-such-folder/settings.conf.lock")));
        const corvel::platform::Result<bool> locked = lock.tryLock(0);
        QVERIFY(!locked);
        QCOMPARE(locked.failure().call(), std::string("open"));
        QVERIFY(locked.failure().is(ENOENT));
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestWriterLockFile)
#include "tst_writerlockfile.moc"
