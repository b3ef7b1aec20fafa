/*
 * Runs the owner-only folder functions against real files and checks both the Status they return
 * and what is left on disk. One test makes nested folders and reads their modes back; the other is
 * a table whose rows pick an operation and a target and state the call and errno the failure must
 * carry. The temporary folder is shared by the whole class, so the fixtures must stand being set
 * up again for each row.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>

#include "platform/folders/privatefolders.h"

using namespace corvel::platform;

// The folders the self-update and the service make, close and empty: each
// refusal names the call and its errno, and changes nothing it refuses.
class TestPrivateFolders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    QString path(const QString &name) const { return m_root.filePath(name); }
    bool writeFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    }
    static mode_t modeOf(const QString &path)
    {
        // lstat reads the entry itself, not a link's target. A failed lstat gives 0, which cannot
        // equal 0700, so a folder that was never made fails the comparison too.
        struct stat status {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void madeForTheOwnerAlone()
    {
        QVERIFY(makeOwnerOnlyDirectories(path("a/b/c")));
        // The parent made along the way must be closed as well, not just the last folder.
        QCOMPARE(modeOf(path("a")), mode_t(0700));
        QCOMPARE(modeOf(path("a/b/c")), mode_t(0700));
        QVERIFY(makeOwnerOnlyDirectories(path("a/b/c")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("error");
        QTest::newRow("made under a file") << "make" << "file/inner" << "stat" << ENOTDIR;
        QTest::newRow("made at no absolute path") << "make" << "relative" << "mkdir" << EINVAL;
        // lstat succeeds on a plain file, so this ENOTDIR is the function's own verdict on the
        // kind of entry, reported under the call that revealed it. The EINVAL rows below work the
        // same way.
        QTest::newRow("closing a file") << "close" << "file" << "lstat" << ENOTDIR;
        QTest::newRow("closing what is not there") << "close" << "absent" << "lstat" << ENOENT;
        QTest::newRow("removing a folder as a file") << "remove file" << "folder" << "lstat" << EINVAL;
        QTest::newRow("removing a link as a file") << "remove file" << "link" << "lstat" << EINVAL;
        QTest::newRow("removing a file as a folder") << "remove folder" << "file" << "lstat" << ENOTDIR;
        QTest::newRow("removing a full folder") << "remove folder" << "full" << "rmdir" << ENOTEMPTY;
    }

    void refusals()
    {
        QFETCH(QString, operation);
        QFETCH(QString, target);
        QFETCH(QString, call);
        QFETCH(int, error);
        QVERIFY(writeFile("file"));
        QVERIFY(QDir(m_root.path()).mkpath("folder"));
        QVERIFY(QDir(m_root.path()).mkpath("full"));
        QVERIFY(writeFile("full/kept"));
        // The link is left over from the row before, and QFile::link fails on a name that exists.
        // The first row has none to remove, so the result goes unchecked.
        QFile::remove(path("link"));
        QVERIFY(QFile::link(path("file"), path("link")));

        // Joining to the root would make the path absolute and lose the case, so this one target
        // is passed bare.
        const QString where = target == "relative" ? target : path(target);
        Status done;
        if (operation == "make")
            done = makeOwnerOnlyDirectories(where);
        else if (operation == "close")
            done = closeFolderToOthers(where);
        else if (operation == "remove file")
            done = removePlainFile(where);
        else
            done = removePlainEmptyDirectory(where);
        QVERIFY(!done);
        QCOMPARE(QString::fromStdString(done.failure().call()), call);
        QCOMPARE(done.failure().errorNumber(), error);
        QVERIFY(QFile::exists(path("file")));
        QVERIFY(QFile::exists(path("full/kept")));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFolders)
#include "tst_privatefolders.moc"
