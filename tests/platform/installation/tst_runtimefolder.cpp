#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include "platform/installation/runtimefolder.h"

using namespace corvel;

namespace {

// Another user: the one with the least rights.
constexpr uid_t kOtherUser = 65534;

struct stat lstatOf(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

bool isServiceFolder(const QString &path)
{
    const struct stat status = lstatOf(path);
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0755;
}

bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

using Setup = bool (*)(const QString &folder, const QString &elsewhere);

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestRuntimeFolder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("the service runs as root; other users' files need root to make");
        QVERIFY(m_root.isValid());
    }

    // What lies at the folder's place before the service starts, and what
    // the service finds there afterwards: always a folder of its own, 0755,
    // with nothing of anyone else's in it.
    void prepare_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("keepsContent"); // the marker file inside survives
        QTest::newRow("nothing") << Setup([](const QString &, const QString &) { return true; }) << false;
        QTest::newRow("its own folder") << Setup([](const QString &folder, const QString &) {
            return QDir().mkdir(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0
                   && writeFile(folder + "/marker");
        }) << true;
        // The owned adapter tool makes its lock folder's parents owner-only.
        QTest::newRow("its own folder, closed to others") << Setup([](const QString &folder, const QString &) {
            return QDir().mkdir(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0
                   && writeFile(folder + "/marker");
        }) << true;
        QTest::newRow("a link to a folder elsewhere") << Setup([](const QString &folder, const QString &elsewhere) {
            return QFile::link(elsewhere, folder);
        }) << false;
        QTest::newRow("a file") << Setup([](const QString &folder, const QString &) { return writeFile(folder); })
                                << false;
        QTest::newRow("another user's folder with a socket in it")
            << Setup([](const QString &folder, const QString &) {
                   QLocalServer squatter;
                   return QDir().mkdir(folder) && squatter.listen(folder + "/KestrelYardIpcInterface")
                          && writeFile(folder + "/marker")
                          && ::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) == 0;
               })
            << false;
        QTest::newRow("another user's folder open to all") << Setup([](const QString &folder, const QString &) {
            return QDir().mkdir(folder) && writeFile(folder + "/marker")
                   && ::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) == 0
                   && ::chmod(QFile::encodeName(folder).constData(), 01777) == 0;
        }) << false;
    }
    void prepare()
    {
        QFETCH(Setup, setup);
        QFETCH(bool, keepsContent);
        // Short: a socket's path has room for about a hundred bytes.
        const QString base = m_root.filePath(QString::number(++m_serial));
        QVERIFY(QDir().mkpath(base + "/elsewhere"));
        QVERIFY(writeFile(base + "/elsewhere/marker"));
        const QString folder = base + "/kestrelyard";
        QVERIFY(setup(folder, base + "/elsewhere"));

        const corvel::platform::Status prepared = RuntimeFolder::prepare(folder);
        QVERIFY2(prepared, prepared ? "" : prepared.failure().text().c_str());
        QVERIFY(isServiceFolder(folder));
        QCOMPARE(QFile::exists(folder + "/marker"), keepsContent);
        // A link is removed, never followed.
        QVERIFY(QFile::exists(base + "/elsewhere/marker"));
        // Asked again, the folder is kept as it is.
        QVERIFY(writeFile(folder + "/again"));
        QVERIFY(RuntimeFolder::prepare(folder));
        QVERIFY(QFile::exists(folder + "/again"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("why");
        QTest::newRow("relative") << "run/kestrelyard" << "run-time folder refused: no absolute path";
        QTest::newRow("no parent") << "/nonexistent-parent/kestrelyard" << "mkdir failed with ENOENT";
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, why);
        const corvel::platform::Status prepared = RuntimeFolder::prepare(path);
        QVERIFY(!prepared);
        QVERIFY2(QString::fromStdString(prepared.failure().text()).startsWith(why), prepared.failure().text().c_str());
    }

    // A folder of root's that others may write is a shared one (a temporary
    // folder): refused, and nothing in it is touched.
    void aSharedFolderIsRefusedAndLeftAlone()
    {
        const QString folder = m_root.filePath("shared");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + "/someone-elses"));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
        const corvel::platform::Status prepared = RuntimeFolder::prepare(folder);
        QVERIFY(!prepared);
        QCOMPARE(prepared.failure().text(), std::string("run-time folder refused: open to other users (mode 1777)"));
        QVERIFY(QFile::exists(folder + "/someone-elses"));
    }

    // Another user's non-empty folder inside the run-time folder's place
    // cannot be emptied: refused, not reused.
    void aFolderThatCannotBeEmptiedIsRefused()
    {
        const QString folder = m_root.filePath("stuck/kestrelyard");
        QVERIFY(QDir().mkpath(folder + "/inner"));
        QVERIFY(writeFile(folder + "/inner/file"));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) == 0);
        // The inner folder is not empty: its removal names the call.
        const corvel::platform::Status prepared = RuntimeFolder::prepare(folder);
        QVERIFY(!prepared);
        QCOMPARE(prepared.failure().call(), std::string("unlinkat"));
        QVERIFY(prepared.failure().is(ENOTEMPTY));
        QVERIFY(QFile::exists(folder + "/inner/file"));
    }

    // A socket's place: a socket of the service's user stays (a running
    // service may serve it); anything else goes unasked.
    void clearForeignEntry_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing") << "nothing" << false;
        QTest::newRow("own socket") << "own socket" << true;
        QTest::newRow("another user's socket") << "other socket" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("a link") << "link" << false;
    }
    void clearForeignEntry()
    {
        QFETCH(QString, kind);
        QFETCH(bool, kept);
        const QString folder = m_root.filePath(QString::number(++m_serial));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + "/target"));
        const QString path = folder + "/KestrelYardIpcInterface";
        QLocalServer server;
        if (kind.endsWith("socket"))
            QVERIFY(server.listen(path));
        if (kind == "other socket")
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0);
        if (kind == "file")
            QVERIFY(writeFile(path));
        if (kind == "link")
            QVERIFY(QFile::link(folder + "/target", path));

        QVERIFY(RuntimeFolder::clearForeignEntry(path));
        QVERIFY(RuntimeFolder::clearForeignEntry(path + "-absent"));
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), kept);
        QVERIFY(QFile::exists(folder + "/target"));
    }

private:
    QTemporaryDir m_root;
    int m_serial = 0;
};

QTEST_GUILESS_MAIN(TestRuntimeFolder)
#include "tst_runtimefolder.moc"
