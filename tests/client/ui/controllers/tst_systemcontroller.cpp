/*
 * Checks SystemController's file saving and reading against real temporary folders. Each save test
 * keeps a DesktopUrlRecorder in scope and compares both the bytes on disk and the URLs it
 * recorded. Failures are provoked through the operating system, by folder permissions, impossible
 * paths and a lowered file size limit. Several tests share one temporary folder, while the failure
 * tests make their own.
 */
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "client/ui/controllers/systemcontroller.h"
#include "desktopurlrecorder.h"

using namespace corvel;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // The placeholder keeps a file that cannot be opened distinct from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeContent(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Files may grow only to the given size while it lives: a write past it
// fails as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process; when it is ignored, the oversized write returns an
        // error instead. The destructor restores the limit but not this signal setting.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limited = m_before;
        // Only the soft limit drops. The hard limit stays, so an unprivileged process can raise
        // the soft one back.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_before); }

private:
    rlimit m_before{};
};

} // namespace

// Saving and reading the user's files: a save replaces the file only when
// every byte reached the disk, and only then shows its folder.
class TestSystemController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void savedFileReplacesTheOldOneAndShowsItsFolder()
    {
        DesktopUrlRecorder desktop;
        const QString path = m_dir.filePath("backup.json");
        writeContent(path, "old backup");

        QVERIFY(SystemController::saveFile(path, "new backup"));
        QCOMPARE(contentOf(path), QByteArray("new backup"));
        QCOMPARE(desktop.opened, QList<QUrl>{ QUrl::fromLocalFile(QFileInfo(path).absolutePath()) });
    }

    void textIsSavedAsUtf8()
    {
        DesktopUrlRecorder desktop;
        const QString path = m_dir.filePath("key.txt");
        const QString text = QString::fromUtf8("vpn://ключ ✓ 密钥");
        QVERIFY(SystemController::saveTextFile(path, text));
        // The raw bytes are checked before reading back, since a round trip alone would also pass
        // with another encoding used both ways.
        QCOMPARE(contentOf(path), text.toUtf8());
        QString read;
        QVERIFY(SystemController::readTextFile(path, read));
        QCOMPARE(read, text);
    }

    // Qt Test runs the slot without the _data suffix once for each row here.
    void unwritablePlaceAnswersFalseAndOpensNothing_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("needsPermissions");
        QTest::newRow("read-only folder") << "readonly/file.conf" << true;
        QTest::newRow("folder is a file") << "plainfile/file.conf" << false;
        QTest::newRow("missing folder") << "missing/file.conf" << false;
    }

    void unwritablePlaceAnswersFalseAndOpensNothing()
    {
        QFETCH(QString, relativePath);
        QFETCH(bool, needsPermissions);

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("readonly"));
        // The owner may still enter and list the folder, but cannot create files in it.
        QVERIFY(QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner));
        writeContent(dir.filePath("plainfile"), "not a folder");

        DesktopUrlRecorder desktop;
        // Must come before the save; the test also fails if this warning never appears.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^SystemController::saveFile: cannot open .*file\\.conf"));
        // Root writes into folders without write rights; /proc takes no new file from anyone.
        const QString path = needsPermissions && geteuid() == 0 ? QStringLiteral("/proc/file.conf")
                                                                : dir.filePath(relativePath);
        QVERIFY(!SystemController::saveFile(path, "data"));
        QVERIFY(desktop.opened.isEmpty());
        QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The disk fills up in the middle of the save: the previous file stays
    // as it was and nothing is shown.
    void failedWriteKeepsTheOldFile()
    {
        DesktopUrlRecorder desktop;
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.backup");
        const QByteArray old(300, 'o');
        writeContent(path, old);

        // Starts as true so that only the call's own result can satisfy the check below.
        bool saved = true;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^SystemController::saveFile: write failed .*settings\\.backup"));
        {
            // The limit covers the whole process, so the inner block lifts it before the checks
            // run. The 300 old bytes fit under 1024, while the 65536 new ones cannot.
            FileSizeLimit limit(1024);
            saved = SystemController::saveFile(path, QByteArray(64 * 1024, 'n'));
        }
        QVERIFY(!saved);
        QCOMPARE(contentOf(path), old);
        QVERIFY(desktop.opened.isEmpty());
        // No half-written copy is left beside it either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ QStringLiteral("settings.backup") });
    }

    void readFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("present") << true;
        QTest::newRow("missing") << false;
    }

    void readFile()
    {
        QFETCH(bool, exists);
        const QString path = m_dir.filePath("read.bin");
        // The folder outlives each row: the "present" row leaves read.bin behind, which would make
        // the "missing" row find a file.
        QFile::remove(path);
        // The explicit length is needed because the data starts with a zero byte, where a plain C
        // string would end.
        const QByteArray content("\x00\x01binary\xff", 9);
        if (exists)
            writeContent(path, content);
        QByteArray data("untouched");
        QCOMPARE(SystemController::readFile(path, data), exists);
        QCOMPARE(data, exists ? content : QByteArray("untouched"));
        QString text = QStringLiteral("untouched");
        QCOMPARE(SystemController::readTextFile(path, text), exists);
        // The text is compared only after a failed read, which must leave the output alone. The
        // 0xff byte is not valid UTF-8, so the content has no exact text form.
        if (!exists)
            QCOMPARE(text, QStringLiteral("untouched"));
    }

    void platformAnswers()
    {
        SystemController controller;
        QVERIFY(controller.isAuthenticated());
        controller.sendTouch(1, 2);
    }
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestSystemController)
#include "tst_systemcontroller.moc"
