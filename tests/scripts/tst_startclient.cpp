#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/client/ui/support/virtualdisplay.h"
#include "tests/service/host/testuser.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sourcepath.h"

// scripts/start-client.sh as start.sh runs it, as root for a desktop user
// (made for the run), on a machine without a runtime folder: no
// XDG_RUNTIME_DIR, no /run/user/<uid>, no session bus. The client is the
// test build's, offscreen or on an X display of the test's own, as under
// xvfb-run. A later start reaches the running client: its
// import lands there, over the running client's session bus, with no second
// client or keyring daemon; two starts at the same moment leave one client.
namespace {

// Only a bound against a hang: every wait ends on what it waits for.
constexpr int kHangGuardMs = 60000;

const QString kStarted = QStringLiteral("Started Kestrel Yard version");
const QString kLink = QStringLiteral("vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@198.51.0.2:443?type=tcp#Later");

// One run of the script, in a process group of its own, so that it can be
// stopped as a terminal's Ctrl+C stops start.sh: the whole group.
class ScriptRun
{
public:
    ScriptRun(const QProcessEnvironment &environment, const QStringList &arguments)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        ky::test::dieWithTest(m_process, [] { ::setpgid(0, 0); });
        m_process.start(sourceFilePath(QStringLiteral("scripts/start-client.sh")), arguments);
        m_process.waitForStarted(kHangGuardMs);
        m_process.closeWriteChannel();
    }
    ~ScriptRun() { stop(); }

    // Waits until the script's output holds the text; false when it ends first.
    bool waitFor(const QString &text)
    {
        QDeadlineTimer deadline(kHangGuardMs);
        while (!output().contains(text)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return output().contains(text);
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    // The exit code once it ends; -1000 on a hang.
    int waitForExit()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kHangGuardMs))
            return -1000;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2000;
    }
    // SIGTERM to the whole group, as a terminal sends SIGINT; the exit code.
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return waitForExit();
        ::kill(-pid_t(m_process.processId()), SIGTERM);
        return waitForExit();
    }
    QString output()
    {
        m_output += m_process.readAll();
        return QString::fromUtf8(m_output);
    }

private:
    ky::test::TestProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestStartClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root { QStringLiteral("/tmp/ky-startclient-XXXXXX") };
    TestUser m_user { 's' };

    QString program() const { return m_root.filePath(QStringLiteral("install/KestrelYard")); }
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString tmp() const { return m_root.filePath(QStringLiteral("tmp")); }
    QString runtime() const { return tmp() + QStringLiteral("/runtime-") + m_user.name; }

    // What start.sh hands the script: the user it was run for (sudo), a
    // display to draw on, and nothing of a desktop session.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                                  "XAUTHORITY" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("SUDO_USER"), m_user.name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KY_KEYRING_PASSWORD"), QString());
        env.insert(QStringLiteral("TMPDIR"), tmp());
        return env;
    }

    // The processes of the user that run this program's file name, by pid.
    QList<qint64> processesOf(const QString &name) const
    {
        QList<qint64> found;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
        for (const QString &pid : pids) {
            struct stat info {};
            if (::stat(QFile::encodeName(QStringLiteral("/proc/") + pid).constData(), &info) != 0
                || info.st_uid != m_user.uid)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && (name.isEmpty() || comm.readAll().trimmed() == name.left(15).toUtf8()))
                found << pid.toLongLong();
        }
        return found;
    }

    // Every process of the user ends, by its pid: the run leaves none behind.
    void endUsersProcesses()
    {
        if (m_user.uid == 0)
            return;
        for (const qint64 pid : processesOf(QString()))
            ::kill(pid_t(pid), SIGKILL);
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE("the script runs the client as a user made for the run: needs root");
        for (const char *tool : { "dbus-daemon", "dbus-send", "gnome-keyring-daemon", "runuser", "flock", "useradd" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                KY_FIXTURE_UNAVAILABLE(QStringLiteral("%1 is missing (scripts/deps.sh test)").arg(tool));
        }
        if (ky::test::execute(QStringLiteral("/usr/bin/python3"), { "-c", "import dbus" }) != 0)
            KY_FIXTURE_UNAVAILABLE("Python's D-Bus binding is missing (python3-dbus, scripts/deps.sh test)");
        QVERIFY(m_root.isValid());
        if (const QString error = m_user.create(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QCOMPARE(ky::test::execute(QStringLiteral("usermod"), { "-d", home(), m_user.name }), 0);
        // No runtime folder of logind's for this user.
        QVERIFY(!QFile::exists(QStringLiteral("/run/user/%1").arg(m_user.uid)));

        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                          | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(m_root.path(), open));
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("install"))) && QDir().mkpath(home())
                && QDir().mkpath(tmp()));
        QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("install")), open));
        // A temporary folder as /tmp is: anyone makes entries, each keeps its own.
        QCOMPARE(::chmod(QFile::encodeName(tmp()).constData(), 01777), 0);
        QCOMPARE(::chown(QFile::encodeName(home()).constData(), m_user.uid, m_user.gid), 0);
        QVERIFY(QFile::copy(ky::test::buildPath("KY_OBSERVED_CLIENT"), program()));
        QVERIFY(QFile::setPermissions(program(), open));
        QFile key(home() + QStringLiteral("/key.txt"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(kLink.toUtf8() + '\n');
        key.close();
        QCOMPARE(::chown(QFile::encodeName(key.fileName()).constData(), m_user.uid, m_user.gid), 0);
    }

    void cleanup() { endUsersProcesses(); }

    void cleanupTestCase()
    {
        endUsersProcesses();
        m_user.remove();
    }

    // A later start with --import: its client finds the running one in the
    // runtime folder the first start made and hands the file over, on the
    // first start's session bus; the running client stores it. One client,
    // one bus and one keyring daemon run throughout, and none after the
    // first start ends.
    void aLaterStartHandsItsImportToTheRunningClient_data()
    {
        QTest::addColumn<bool>("onDisplay");
        QTest::newRow("offscreen") << false;
        QTest::newRow("on an X display, as under xvfb-run") << true;
    }
    void aLaterStartHandsItsImportToTheRunningClient()
    {
        QFETCH(bool, onDisplay);
        QProcessEnvironment env = environment();
        VirtualDisplay display;
        if (onDisplay) {
            if (!display.start())
                KY_FIXTURE_UNAVAILABLE("Xvfb did not start (scripts/deps.sh test)");
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("DISPLAY"), display.display());
        }
        // The import is looked for in settings of this row's own.
        QVERIFY(QDir(home() + QStringLiteral("/.config")).removeRecursively());

        ScriptRun first(env, { program() });
        QVERIFY2(first.waitFor(kStarted), qPrintable(first.output()));
        QVERIFY2(first.output().contains(QStringLiteral("runtime folder ") + runtime()), qPrintable(first.output()));
        QFileInfo folder(runtime());
        QVERIFY(folder.isDir() && !folder.isSymLink());
        QCOMPARE(folder.ownerId(), m_user.uid);
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                         | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());

        ScriptRun later(env, { program(), QStringLiteral("--import"), QStringLiteral("@") + home() + QStringLiteral("/key.txt") });
        const int exitCode = later.waitForExit();
        const QString said = later.output();
        QVERIFY2(exitCode == 0, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Kestrel Yard is already running; it imported the configuration.")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("the client joins it")), qPrintable(said));
        QVERIFY2(!said.contains(kStarted), qPrintable(said));
        QVERIFY(first.running());
        QCOMPARE(processesOf(QStringLiteral("KestrelYard")).size(), 1);
        QCOMPARE(processesOf(QStringLiteral("dbus-daemon")).size(), 1);
        QCOMPARE(processesOf(QStringLiteral("gnome-keyring-daemon")).size(), 1);
        // Stored before the running client answered.
        const QString settings = home() + QStringLiteral("/.config/Orvanta Inc./Kestrel Yard.conf");
        QVERIFY(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("Servers/serversList")).isValid());

        QCOMPARE_NE(first.stop(), -1000);
        // The session's bus and keyring go with it; the folder stays for the next start.
        QTRY_COMPARE_WITH_TIMEOUT(processesOf(QString()), QList<qint64>(), kHangGuardMs);
        QVERIFY(QFileInfo(runtime()).isDir());
    }

    // A runtime folder under the user's name that is not the user's own (a
    // folder of another user, a link to one) is refused: nothing starts.
    void aFolderNotTheUsersOwnIsRefused_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("another user's folder") << false;
        QTest::newRow("a link to another user's folder") << true;
    }
    void aFolderNotTheUsersOwnIsRefused()
    {
        QFETCH(bool, link);
        QDir(runtime()).removeRecursively();
        QFile::remove(runtime());
        const QString others = m_root.filePath(QStringLiteral("others"));
        QVERIFY(QDir().mkpath(others));
        QVERIFY(link ? QFile::link(others, runtime()) : QDir().mkdir(runtime()));
        const auto restore = qScopeGuard([this] {
            QFile::remove(runtime());
            QDir(runtime()).removeRecursively();
        });
        ScriptRun start(environment(), { program() });
        QCOMPARE(start.waitForExit(), 1);
        QVERIFY2(start.output().contains(runtime() + QStringLiteral(" is not a folder of ") + m_user.name),
                 qPrintable(start.output()));
        QCOMPARE(processesOf(QString()), QList<qint64>());
        QCOMPARE(QFileInfo(others).ownerId(), 0u);
        QCOMPARE(QDir(others).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                 QStringList());
    }

    // Two starts at the same moment: one client runs, the other start
    // raises its window and ends, on the same session bus.
    void twoStartsAtOnceLeaveOneClient()
    {
        ScriptRun one(environment(), { program() });
        ScriptRun two(environment(), { program() });
        QDeadlineTimer guard(kHangGuardMs);
        while (one.running() && two.running() && !guard.hasExpired())
            QTest::qWait(50);
        QVERIFY2(one.ended() != two.ended(), qPrintable(one.output() + two.output()));
        ScriptRun &ended = one.ended() ? one : two;
        ScriptRun &runs = one.ended() ? two : one;
        QCOMPARE(ended.waitForExit(), 0);
        QVERIFY2(ended.output().contains(QStringLiteral("Kestrel Yard is already running")), qPrintable(ended.output()));
        QVERIFY2(runs.waitFor(kStarted), qPrintable(runs.output()));
        QCOMPARE(processesOf(QStringLiteral("KestrelYard")).size(), 1);
        QCOMPARE(processesOf(QStringLiteral("gnome-keyring-daemon")).size(), 1);
        QCOMPARE_NE(runs.stop(), -1000);
        QTRY_COMPARE_WITH_TIMEOUT(processesOf(QString()), QList<qint64>(), kHangGuardMs);
    }
};

QTEST_GUILESS_MAIN(TestStartClient)
#include "tst_startclient.moc"
