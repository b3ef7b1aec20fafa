#include <QTest>

#include "platform/files/replacedfilehold.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThreadPool>

#include <cstdio>

using corvel::platform::ReplacedFileHold;

namespace {

// Descriptors of this process open on a file whose name was taken away.
int heldReplacedFiles(const QString &path)
{
    int held = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == path + QStringLiteral(" (deleted)"))
            ++held;
    }
    return held;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The file a rename replaces stays held, so that it is freed at a close after
// the rename, and that close happens: in the background once released, at
// once when the hold ends without a release.
class TestReplacedFileHold : public QObject
{
    Q_OBJECT

private slots:
    void theReplacedFileIsClosed_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("released in the background") << true;
        QTest::newRow("ended without a release") << false;
    }
    void theReplacedFileIsClosed()
    {
        QFETCH(bool, released);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = QDir(dir.path()).canonicalPath() + QStringLiteral("/settings.conf");
        const QString next = target + QStringLiteral(".new");
        QVERIFY(writeFile(target, QByteArray(1 << 20, 'o')));
        QVERIFY(writeFile(next, "new"));
        {
            ReplacedFileHold hold(target);
            QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(target).constData()) == 0);
            QCOMPARE(heldReplacedFiles(target), 1);
            if (released)
                hold.releaseInBackground();
        }
        QVERIFY(ReplacedFileHold::waitForReleases());
        QCOMPARE(heldReplacedFiles(target), 0);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("new"));
    }

    // A file that is not there yet holds nothing, and releases nothing.
    void aMissingFileHoldsNothing()
    {
        QTemporaryDir dir;
        ReplacedFileHold hold(dir.filePath(QStringLiteral("absent.conf")));
        hold.releaseInBackground();
        QVERIFY(ReplacedFileHold::waitForReleases(0));
    }

    // The wait for the releases ends with them, not with the pool's other
    // work: a task of the pool that never ends keeps nothing waiting.
    void theWaitIsForReleasesAlone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = QDir(dir.path()).canonicalPath() + QStringLiteral("/settings.conf");
        QVERIFY(writeFile(target, "old"));
        QSemaphore blocker;
        QThreadPool::globalInstance()->start([&blocker] { blocker.acquire(); });
        {
            ReplacedFileHold hold(target);
            QVERIFY(QFile::remove(target));
            hold.releaseInBackground();
        }
        QVERIFY(ReplacedFileHold::waitForReleases());
        QCOMPARE(heldReplacedFiles(target), 0);
        blocker.release();
        QThreadPool::globalInstance()->waitForDone();
    }
};

QTEST_GUILESS_MAIN(TestReplacedFileHold)
#include "tst_replacedfilehold.moc"
