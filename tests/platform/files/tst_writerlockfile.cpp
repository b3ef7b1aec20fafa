#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/files/writerlockfile.h"

using corvel::platform::WriterLockFile;

// The settings' writers take turns through QSettings' lock file: a writer
// holding it with WriterLockFile keeps QLockFile's writers out and the other
// way round, and a lock file left behind by a writer that died is cleared.
class TestWriterLockFile : public QObject
{
    Q_OBJECT

    QString lockPath() const { return m_folder.filePath(QStringLiteral("settings.conf.lock")); }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void cleanup() { QFile::remove(lockPath()); }

    void heldLockKeepsQLockFileOut()
    {
        WriterLockFile lock(lockPath());
        QVERIFY(lock.tryLock(0));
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
            QVERIFY(lock.tryLock(0));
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
        QVERIFY(!lock.tryLock(0));
        other.unlock();
        QVERIFY(lock.tryLock(0));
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
        QVERIFY(lock.tryLock(5000));
        qint64 pid = 0;
        QString host;
        QString program;
        QVERIFY(QLockFile(lockPath()).getLockInfo(&pid, &host, &program));
        QCOMPARE(pid, QCoreApplication::applicationPid());
    }

    void folderThatDoesNotTakeTheFileFails()
    {
        WriterLockFile lock(m_folder.filePath(QStringLiteral("no-such-folder/settings.conf.lock")));
        QVERIFY(!lock.tryLock(0));
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestWriterLockFile)
#include "tst_writerlockfile.moc"
