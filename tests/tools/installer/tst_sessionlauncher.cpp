#include <QTest>
#include <QStandardPaths>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell/desktopshell.h"
#include "platform/system/hostidentity.h"
#include "tools/installer/sessionlauncher.h"
#include "tests/support/fixtureunavailable.h"
#include "rawarguments.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

constexpr quint32 kNobody = 65534;
const QByteArray kSelfTestLine = "PASS: fixed-target launcher rejects malformed language arguments.\n";

// Who plays the desktop shell.
enum class Shell {
    None,
    Root,
    Nobody,
    NobodyInAnotherSession,
    Exited,
};

bool makeFolder(const QString &path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool install(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && ::chmod(QFile::encodeName(to).constData(), 0755) == 0;
}

class FakeHost : public HostIdentity
{
public:
    QString ownExecutablePath() const override { return ownPath; }
    std::optional<qint64> ownSessionId() const override { return 7; }
    std::optional<qint64> processSessionId(qint64) const override { return 7; }
    std::optional<bool> processIsElevated(qint64) const override { return false; }
    QString ownPath;
};

class RecordingShell : public platform::DesktopShell
{
public:
    std::optional<qint64> shellProcessId() const override { return 42; }
    platform::HResult initializeApartment() override { return platform::hresult::Ok; }
    void releaseApartment() override {}
    platform::HResult execute(const platform::ShellStartRequest &request) override
    {
        requests.append(request.file + u' ' + request.parameters);
        return platform::hresult::Ok;
    }
    QStringList requests;
};

} // namespace

class TestSessionLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void runsAsAProcess_data();
    void runsAsAProcess();
    void ownPathMustNameAFolder_data();
    void ownPathMustNameAFolder();

private:
    // Starts the stand-in shell as the row asks and writes the shell state;
    // the reason when that cannot be had here.
    QString playShell(Shell shell);
    void writeState(const QJsonObject &state);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_launcherFolder;
    QString m_bareFolder;
    QString m_stateFolder;
    QString m_record;
    std::unique_ptr<QProcess> m_shell;
};

void TestSessionLauncher::initTestCase()
{
    // Under /tmp and open to all, so that a client started as "nobody" can
    // run from the folder and write its record.
    m_root = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ky-launcher-XXXXXX"));
    QVERIFY(m_root->isValid());
    QVERIFY(::chmod(QFile::encodeName(m_root->path()).constData(), 0755) == 0);
    m_launcherFolder = m_root->filePath(QStringLiteral("Kestrel Yard"));
    m_bareFolder = m_root->filePath(QStringLiteral("bare"));
    m_stateFolder = m_root->filePath(QStringLiteral("shell"));
    const QString records = m_root->filePath(QStringLiteral("records"));
    QVERIFY(makeFolder(m_launcherFolder, 0755) && makeFolder(m_bareFolder, 0755) && makeFolder(m_stateFolder, 0700)
            && makeFolder(records, 0777));
    m_record = records + QStringLiteral("/client.json");
    QVERIFY(install(QStringLiteral(KY_SESSION_LAUNCHER_TESTBUILD), m_launcherFolder + "/session-launcher"));
    QVERIFY(install(QStringLiteral(KY_TEST_RECORDING_CLIENT), m_launcherFolder + "/KestrelYard"));
    QVERIFY(install(QStringLiteral(KY_SESSION_LAUNCHER_TESTBUILD), m_bareFolder + "/session-launcher"));
}

void TestSessionLauncher::cleanup()
{
    if (m_shell) {
        m_shell->kill();
        m_shell->waitForFinished(10000);
        m_shell.reset();
    }
    QFile::remove(m_record);
    QFile::remove(m_stateFolder + "/shell-start-requests.jsonl");
    QFile::remove(m_stateFolder + "/desktop-shell.json");
}

void TestSessionLauncher::writeState(const QJsonObject &state)
{
    QFile file(m_stateFolder + "/desktop-shell.json");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(state).toJson());
}

QString TestSessionLauncher::playShell(Shell shell)
{
    if (shell == Shell::None)
        return {};
    if (::geteuid() != 0)
        return QStringLiteral("the desktop shell of another user needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv (util-linux) is missing");
    m_shell = std::make_unique<ky::test::TestProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KY_TEST_CLIENT_RECORD"), m_record);
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    m_shell->setProcessEnvironment(environment);
    QStringList arguments;
    if (shell != Shell::Root)
        arguments << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(kNobody)
                  << QStringLiteral("--regid=%1").arg(kNobody) << QStringLiteral("--clear-groups");
    arguments << QStringLiteral(KY_TEST_DESKTOP_SHELL);
    if (shell == Shell::NobodyInAnotherSession)
        arguments << QStringLiteral("--new-session");
    m_shell->start(arguments.takeFirst(), arguments);
    if (!m_shell->waitForStarted(10000) || !m_shell->waitForReadyRead(10000)
        || m_shell->readAllStandardOutput() != "ready\n")
        return QStringLiteral("the stand-in desktop shell did not start: ") + m_shell->errorString();
    const qint64 processId = m_shell->processId();
    if (shell == Shell::Exited) {
        m_shell->kill();
        m_shell->waitForFinished(10000);
    }
    writeState({ { QStringLiteral("processId"), processId } });
    return {};
}

void TestSessionLauncher::runsAsAProcess_data()
{
    QTest::addColumn<bool>("deliverable");
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("shell");
    QTest::addColumn<bool>("clientBeside");
    QTest::addColumn<QJsonObject>("failures"); // merged into the shell's state
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QStringList>("clientArguments"); // empty: nothing may start

    const int nobody = int(Shell::Nobody);
    const QStringList launch { QStringLiteral("--ky-installer-launch") };
    const QStringList language = launch + QStringList { QStringLiteral("--ky-installer-language") };

    QTest::newRow("self-test") << true << QList<QByteArray> { "--self-test" } << int(Shell::None) << true << QJsonObject()
                               << 0 << kSelfTestLine << QStringList();
    const std::pair<const char *, QByteArray> refused[] = {
        { "upper case", "EN" },          { "underscore", "zh_TW" },        { "a second option", "en --connect" },
        { "a path", "..\\en" },           { "empty", "" },                  { "invalid UTF-8", "en\xff" },
        { "overlong dot", "\xc0\xae" },  { "64 KiB", QByteArray(64 * 1024, 'e') },
    };
    for (const auto &[label, wrong] : refused)
        QTest::addRow("refused: %s", label) << false << QList<QByteArray> { wrong } << nobody << true << QJsonObject()
                                            << 10 << QByteArray() << QStringList();
    QTest::newRow("two languages") << false << QList<QByteArray> { "en", "de" } << nobody << true << QJsonObject() << 10
                                   << QByteArray() << QStringList();
    QTest::newRow("self-test and a language") << false << QList<QByteArray> { "--self-test", "en" } << nobody << true
                                              << QJsonObject() << 10 << QByteArray() << QStringList();
    QTest::newRow("no client beside") << false << QList<QByteArray>() << nobody << false << QJsonObject() << 12
                                      << QByteArray() << QStringList();
    QTest::newRow("no shell") << false << QList<QByteArray>() << int(Shell::None) << true << QJsonObject() << 13
                              << QByteArray() << QStringList();
    QTest::newRow("shell runs as root") << false << QList<QByteArray>() << int(Shell::Root) << true << QJsonObject()
                                        << 13 << QByteArray() << QStringList();
    QTest::newRow("shell in another session")
        << false << QList<QByteArray>() << int(Shell::NobodyInAnotherSession) << true << QJsonObject() << 13
        << QByteArray() << QStringList();
    QTest::newRow("shell has exited") << false << QList<QByteArray>() << int(Shell::Exited) << true << QJsonObject()
                                      << 13 << QByteArray() << QStringList();
    QTest::newRow("apartment fails") << false << QList<QByteArray>() << nobody << true
                                     << QJsonObject { { "apartment", "80010106" } } << 14 << QByteArray()
                                     << QStringList();
    for (const char *step : { "shell-windows", "shell-view", "shell-execute" })
        QTest::addRow("shell refuses at %s", step)
            << false << QList<QByteArray>() << nobody << true
            << QJsonObject { { "steps", QJsonObject { { step, "80004005" } } } } << 15 << QByteArray() << QStringList();

    QTest::newRow("no language") << false << QList<QByteArray>() << nobody << true << QJsonObject() << 0 << QByteArray()
                                 << launch;
    QTest::newRow("en") << false << QList<QByteArray> { "en" } << nobody << true << QJsonObject() << 0 << QByteArray()
                        << language + QStringList { QStringLiteral("en") };
    QTest::newRow("system") << false << QList<QByteArray> { "system" } << nobody << true << QJsonObject() << 0
                            << QByteArray() << language + QStringList { QStringLiteral("system") };
    QTest::newRow("zh-Hant") << false << QList<QByteArray> { "zh-Hant" } << nobody << true << QJsonObject() << 0
                             << QByteArray() << language + QStringList { QStringLiteral("zh-Hant") };
}

void TestSessionLauncher::runsAsAProcess()
{
    QFETCH(bool, deliverable);
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, shell);
    QFETCH(bool, clientBeside);
    QFETCH(QJsonObject, failures);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QStringList, clientArguments);

    if (const QString unavailable = playShell(Shell(shell)); !unavailable.isEmpty())
        KY_FIXTURE_UNAVAILABLE(unavailable);
    if (QTest::currentTestFailed())
        return;
    if (!failures.isEmpty()) {
        QFile file(m_stateFolder + "/desktop-shell.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = failures.begin(); it != failures.end(); ++it)
            state.insert(it.key(), it.value());
        file.close();
        writeState(state);
    }

    const QString folder = clientBeside ? m_launcherFolder : m_bareFolder;
    ky::test::TestProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KY_SESSION_LAUNCHER_TEST_SHELL_STATE"), m_stateFolder);
    launcher.setProcessEnvironment(environment);
    startWithRawArguments(launcher,
                          deliverable ? QStringLiteral(KY_SESSION_LAUNCHER) : folder + QStringLiteral("/session-launcher"),
                          arguments);
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.readAllStandardOutput(), out);
    QCOMPARE(launcher.readAllStandardError(), QByteArray());
    QCOMPARE(launcher.exitCode(), exitCode);

    // The shell records every request it takes before it starts anything.
    QFile requests(m_stateFolder + "/shell-start-requests.jsonl");
    if (clientArguments.isEmpty()) {
        QVERIFY2(!requests.exists(), "the shell was asked to start something");
        return;
    }
    QVERIFY(requests.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = requests.readAll().split('\n');
    QCOMPARE(lines.size(), 2);
    const QJsonObject request = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(request.value("file").toString(), m_launcherFolder + "/KestrelYard");
    QCOMPARE(request.value("parameters").toString(), clientArguments.join(u' '));
    QCOMPARE(request.value("folder").toString(), m_launcherFolder);
    QCOMPARE(request.value("verb").toString(), QStringLiteral("open"));
    QCOMPARE(request.value("show").toInt(), 1);

    // The client itself: exactly those arguments, in the launcher's folder,
    // as the shell's user although the launcher ran as root.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 20000);
    QFile recordFile(m_record);
    QVERIFY(recordFile.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
    QStringList seen;
    for (const QJsonValue &argument : record.value("arguments").toArray())
        seen.append(argument.toString());
    QCOMPARE(seen, clientArguments);
    QCOMPARE(record.value("folder").toString(), m_launcherFolder);
    QCOMPARE(record.value("uid").toInt(), int(kNobody));
    QCOMPARE(record.value("euid").toInt(), int(kNobody));
}

void TestSessionLauncher::ownPathMustNameAFolder_data()
{
    QTest::addColumn<QString>("ownPath");
    QTest::addColumn<int>("exitCode");

    const QString folder = QStringLiteral("/opt/Kestrel Yard");
    QTest::newRow("empty") << QString() << 11;
    QTest::newRow("no separator") << QStringLiteral("session-launcher") << 11;
    QTest::newRow("longer than 32767") << folder + u'/' + QString(32767 - folder.size(), u'x') << 11;
    // At the limit the path is used: here no client lies beside it.
    QTest::newRow("exactly 32767") << folder + u'/' + QString(32766 - folder.size(), u'x') << 12;
}

void TestSessionLauncher::ownPathMustNameAFolder()
{
    QFETCH(QString, ownPath);
    QFETCH(int, exitCode);

    FakeHost host;
    host.ownPath = ownPath;
    RecordingShell shell;
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QCOMPARE(installer::SessionLauncher(host, shell, output).run({}), exitCode);
    QCOMPARE(output.data(), QByteArray());
    QVERIFY(shell.requests.isEmpty());
}

QTEST_GUILESS_MAIN(TestSessionLauncher)
#include "tst_sessionlauncher.moc"
