/*
 * Checks that PinnedExecutable hashes and starts the file it opened, whatever its path leads to
 * later, and that open() refuses unsuitable files and folders. One test swaps the program behind
 * the path between hashing and starting. The other builds one layout per table row and compares
 * the call and errno reported with the failure. Both work on copies in temporary folders, so names
 * and modes can be changed freely.
 */
#include "tests/support/fixtureunavailable.h"
#include <QTest>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>

#include "platform/system/pinnedexecutable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// echo repeats its arguments and true prints nothing, so the output tells which of the two ran.
const QString kEcho = QStringLiteral("/bin/echo");
const QString kTrue = QStringLiteral("/bin/true");

// Permissions are set explicitly because QFile::copy carries over those of the source. The default
// is 0700, which gives group and others no write access.
bool copyExecutable(const QString &from, const QString &to, QFile::Permissions permissions = QFile::ReadOwner
                                                                   | QFile::WriteOwner | QFile::ExeOwner)
{
    // QFile::copy does not overwrite, so an earlier target has to go first. The result is ignored
    // because there may be none.
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, permissions);
}

// Gives lower-case hex, or an empty array if the file cannot be opened, which no real hash equals.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

} // namespace

// A program is checked and started as one open file.
class TestPinnedExecutable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(kEcho) || !QFile::exists(kTrue))
            KY_FIXTURE_UNAVAILABLE("needs /bin/echo and /bin/true");
    }

    void whatRunsIsWhatWasHashed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("program");
        QVERIFY(copyExecutable(kEcho, path));
        const corvel::platform::Result<PinnedExecutable> program = PinnedExecutable::open(path);
        QVERIFY(program);
        QCOMPARE(*program->sha256Hex(), sha256Of(kEcho));

        // The path is given another program after the check.
        const QString other = dir.filePath("other");
        QVERIFY(copyExecutable(kTrue, other));
        // Renaming puts a different file behind the name and leaves the opened one untouched.
        // Writing into the existing file would change the opened one too.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        // Confirms the swap, so that the run below cannot pass merely because the path still leads
        // to echo.
        QCOMPARE(sha256Of(path), sha256Of(kTrue));

        ky::test::TestProcess process;
        program->start(process, { "checked" });
        QVERIFY(process.waitForFinished(30000));
        // Starting by path would now run true and print nothing.
        QCOMPARE(process.readAllStandardOutput(), QByteArray("checked\n"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        // The call that refused the file and its errno; empty when it is held.
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "missing" << "lstat" << ENOENT;
        QTest::newRow("folder") << "folder" << "lstat" << EISDIR;
        QTest::newRow("symbolic link") << "symlink" << "lstat" << ELOOP;
        QTest::newRow("device") << "device" << "lstat" << EINVAL;
        // The last name is a regular file, so lstat has nothing to object to; the link is higher
        // up in the path.
        QTest::newRow("through a linked folder") << "linked folder" << "realpath" << ELOOP;
        QTest::newRow("folder writable by group") << "group folder" << "folder mode" << EACCES;
        QTest::newRow("folder writable by others") << "others folder" << "folder mode" << EACCES;
        QTest::newRow("file writable by others") << "others file" << "file mode" << EACCES;
        // No branch in refusals() matches this name, so the layout stays as first made, folder
        // 0755 and program 0700, and is accepted.
        QTest::newRow("private") << "private" << QString() << 0;
    }

    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, call);
        QFETCH(int, error);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        const QString folder = dir.filePath("bin");
        // The mode mkdir gives depends on the umask: with 002 the folder would be 0775 and every
        // row using it could be refused for its group write bit.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(copyExecutable(kEcho, folder + "/program"));
        QString path = folder + "/program";

        if (setup == "missing") {
            path = folder + "/absent";
        } else if (setup == "folder") {
            path = folder;
        } else if (setup == "device") {
            path = QStringLiteral("/dev/null");
        } else if (setup == "symlink") {
            QVERIFY(QFile::link(folder + "/program", folder + "/link"));
            path = folder + "/link";
        } else if (setup == "linked folder") {
            QVERIFY(QFile::link(folder, dir.filePath("linked")));
            path = dir.filePath("linked/program");
        } else if (setup == "group folder") {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0775) == 0);
        } else if (setup == "others folder") {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0757) == 0);
        } else if (setup == "others file") {
            // The folder stays at 0755, so only the file's own write bit for others can cause the
            // refusal.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0757) == 0);
        }

        const corvel::platform::Result<PinnedExecutable> program = PinnedExecutable::open(path);
        QCOMPARE(program.ok(), call.isEmpty());
        // An accepted file has no failure to inspect, so its row ends here.
        if (program) {
            QCOMPARE(*program->sha256Hex(), sha256Of(kEcho));
            QCOMPARE(*program->size(), QFileInfo(path).size());
            return;
        }
        QCOMPARE(QString::fromStdString(program.failure().call()), call);
        QCOMPARE(program.failure().errorNumber(), error);
    }
};

QTEST_GUILESS_MAIN(TestPinnedExecutable)
#include "tst_pinnedexecutable.moc"
