/*
 * Moves state files between real folders in a temporary root and checks three things each time:
 * the count returned, the contents in the data folder, and what remains in the two earlier
 * folders. The helpers write files with a chosen age, read them back and call the move with fixed
 * arguments, so a test states just its starting files and the expected end. The init slot clears
 * the three folders before each test and each data row, which lets cases reuse the same paths.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/installation/earlierstatemove.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

// State that earlier builds left in root's per-user data folder, under the
// unit ("/.local/share/...") and under -e (root's home), stands here in two
// folders of a test's own; the data folder stands for /var/lib/kestrelyard.
class TestEarlierStateMove : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root;
    QString data() const { return root.filePath("data"); }
    QString unit() const { return root.filePath("unit/KestrelYard-service"); }
    QString console() const { return root.filePath("console/KestrelYard-service"); }

    static bool write(const QString &path, const QByteArray &contents, qint64 ageSeconds = 0)
    {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return false;
        file.close();
        // The time is set after closing and reopening, since flushing buffered contents later
        // would stamp the file with the current time again. ReadWrite keeps the contents, where
        // WriteOnly would truncate them.
        const QDateTime when = QDateTime::currentDateTime().addSecs(-ageSeconds);
        return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // The marker text tells a file that cannot be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    // Files are moved by name: "other", used in a test below, is not in this list and so must stay
    // where it is.
    int move() const { return moveEarlierState(data(), { unit(), console() }, { "book.json", "marker" }); }

private slots:
    void init()
    {
        QVERIFY(root.isValid());
        // removeRecursively also succeeds on a folder that does not exist, so the first run passes
        // here.
        for (const QString &folder : { data(), root.filePath("unit"), root.filePath("console") })
            QVERIFY(QDir(folder).removeRecursively());
    }

    void anEarlierCopyMovesOnce()
    {
        QVERIFY(write(unit() + "/book.json", "earlier"));
        QCOMPARE(move(), 1);
        QCOMPARE(read(data() + "/book.json"), QByteArray("earlier"));
        QVERIFY(!QFile::exists(unit() + "/book.json"));
        // The emptied folder goes with its copy.
        QVERIFY(!QFileInfo::exists(unit()));

        // What the service writes since is not overwritten at the next start.
        QVERIFY(write(data() + "/book.json", "current"));
        QCOMPARE(move(), 0);
        QCOMPARE(read(data() + "/book.json"), QByteArray("current"));
    }

    void theNewestOfTwoMovesAndBothGo()
    {
        // The unit folder comes first in the list given to the move but holds the copy that is 60
        // seconds older, so choosing by list order instead of by time would fail this test.
        QVERIFY(write(unit() + "/marker", "unit", 60));
        QVERIFY(write(console() + "/marker", "console"));
        QVERIFY(write(console() + "/other", "kept"));
        // The count is of names moved, not of copies handled: two copies of one name give 1.
        QCOMPARE(move(), 1);
        QCOMPARE(read(data() + "/marker"), QByteArray("console"));
        QVERIFY(!QFile::exists(unit() + "/marker"));
        QVERIFY(!QFile::exists(console() + "/marker"));
        // A folder with anything else in it stays.
        QCOMPARE(read(console() + "/other"), QByteArray("kept"));
    }

    void theDataFolderWins()
    {
        QVERIFY(write(data() + "/book.json", "current"));
        QVERIFY(write(console() + "/book.json", "earlier"));
        // A result of 0 does not mean nothing changed: the superseded copy is still deleted, as
        // the last check shows.
        QCOMPARE(move(), 0);
        QCOMPARE(read(data() + "/book.json"), QByteArray("current"));
        QVERIFY(!QFile::exists(console() + "/book.json"));
    }

    void nothingEarlierMakesNothing()
    {
        QCOMPARE(move(), 0);
        // The data folder must not be made just by looking for earlier state.
        QVERIFY(!QFileInfo::exists(data()));
    }

    // What this process's user did not put there alone is neither taken nor removed.
    void untrustedCopiesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link") << "link";
        QTest::newRow("a second link to the file") << "hardlink";
        QTest::newRow("a folder others may write") << "open folder";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a file of another user") << "foreign file";
    }

    void untrustedCopiesAreLeftAlone()
    {
        QFETCH(QString, kind);
        const QString copy = unit() + "/book.json";
        const QString elsewhere = root.filePath("elsewhere.json");
        QVERIFY(write(elsewhere, "elsewhere"));
        QVERIFY(QDir().mkpath(unit()));
        if (kind == "link") {
            QVERIFY(QFile::link(elsewhere, copy));
        } else if (kind == "hardlink") {
            // A hard link looks like a plain file of the right owner; its link count of 2 is what
            // sets it apart.
            QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(copy).constData()), 0);
        } else if (kind == "open folder") {
            QVERIFY(write(copy, "earlier"));
            QCOMPARE(::chmod(QFile::encodeName(unit()).constData(), 0777), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(copy));
        } else if (kind == "foreign file") {
            // Giving a file to another user needs privilege, so this row cannot be set up
            // otherwise.
            if (::geteuid() != 0)
                KY_FIXTURE_UNAVAILABLE("only root gives a file to another user");
            QVERIFY(write(copy, "earlier"));
            QCOMPARE(::chown(QFile::encodeName(copy).constData(), 65534, 65534), 0);
        }
        QCOMPARE(move(), 0);
        QVERIFY(!QFileInfo::exists(data() + "/book.json"));
        // exists() follows links and would be false for one whose target is gone, so the link
        // itself is asked about as well.
        QVERIFY(QFileInfo(copy).exists() || QFileInfo(copy).isSymLink());
        QCOMPARE(read(elsewhere), QByteArray("elsewhere"));
    }
};

QTEST_GUILESS_MAIN(TestEarlierStateMove)
#include "tst_earlierstatemove.moc"
