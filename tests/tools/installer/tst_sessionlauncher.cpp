/*
 * Runs the launcher as a real process against a desktop laid out by the test, and calls its class
 * directly with a fake host and shell. initTestCase puts the binaries in place and starts the
 * buses and the mock manager once, and init clears what a row left behind. A process row lays its
 * logind records, runs the launcher, compares output and exit code, then reads what the manager
 * was asked and how the client ran. If the records or a bus cannot be had, m_unavailable keeps the
 * reason, and rows that end before the desktop is looked up still run.
 */
#include <QTest>

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell/desktopshell.h"
#include "platform/system/hostidentity.h"
#include "tools/installer/sessionlauncher.h"
#include "tests/support/buildpath.h"
#include "tests/support/dbus/dbusmock.h"
#include "tests/support/dbus/privatebus.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/logind/logindrecords.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sourcepath.h"
#include "rawarguments.h"

using namespace corvel;

namespace {

// Owner of the usable session, of its bus and of the mock manager. makeFolder uses the same number
// as the group.
constexpr uid_t kNobody = 65534;
// Other users of every Debian system, and one of none.
constexpr quint32 kDaemonUser = 1;
constexpr quint32 kBinUser = 2;
// The expected texts in runsAsAProcess_data spell out this number and that of kDaemonUser ("user
// 4000000", "user 1"), so they change together.
constexpr quint32 kUnknownUser = 4000000;
// Compared with the whole of standard output, so the closing newline counts.
const QByteArray kSelfTestLine = "PASS: fixed-target launcher rejects malformed language arguments.\n";

// The desktop the launcher finds in logind's records.
enum class Desk {
    NotAsked, // the launcher ends before it looks
    NoSystemBus, // nobody's session; the system bus is not needed
    NoLogind,
    NoSession, // seat0 without a session
    TextConsole,
    RemoteLogin,
    Greeter,
    RootsSession,
    DaemonUsersSession,
    UserWithoutBus,         // daemon's session, no bus in daemon's runtime folder
    UserWithoutManager,     // bin's, a bus there without a service manager on it
    UnknownUsersSession,    // a user the user database does not know
    RefusingManager,        // nobody's manager refuses every start
    NobodysSession,
};

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace closes before it and opens again after it. It lets a Desk travel through a test data
// column.
Q_DECLARE_METATYPE(Desk)

namespace {

// Sets the mode with chmod because mkpath leaves it to the umask. A folder that already exists
// gets its mode and owner set anew, while parents made on the way keep their defaults. Giving a
// folder to another user needs root.
bool makeFolder(const QString &path, mode_t mode, uid_t owner = 0)
{
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chmod(name.constData(), mode) == 0
           && ::chown(name.constData(), owner, gid_t(owner)) == 0;
}

// QFile::copy refuses to overwrite, so an older copy goes first; it may be absent, so the result
// of that removal is not looked at. The copy takes over the source's permissions, hence the chmod
// after it.
bool install(const QString &from, const QString &to, mode_t mode = 0755)
{
    QFile::remove(to);
    return QFile::copy(from, to) && ::chmod(QFile::encodeName(to).constData(), mode) == 0;
}

// Reads a file that must hold one JSON line. "{...}\n" splits into two pieces, the line and an
// empty rest; two records would give three pieces and so an empty object, which makes the caller's
// first check fail. A second start request is noticed this way.
QJsonObject onlyLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    return lines.size() == 2 ? QJsonDocument::fromJson(lines.first()).object() : QJsonObject();
}

// An item that is no string becomes an empty text rather than being dropped, so the length still
// shows it. A value that is no array gives an empty list.
QStringList texts(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

// Lets a test choose the launcher's path and user id without a process that really has them. The
// default user is root.
class FakeHost : public HostIdentity
{
public:
    QString ownExecutablePath() const override { return ownPath; }
    quint32 ownUserId() const override { return ownUser; }
    QString ownPath;
    quint32 ownUser = 0;
};

// Offers one usable graphical session and accepts what it is asked to start, keeping a note of it.
// A test that expects a refusal can therefore put it down to the launcher's own checks.
class RecordingShell : public platform::DesktopShell
{
public:
    platform::Result<platform::DesktopSession> activeSession() override { return session; }
    platform::Status start(const platform::DesktopSession &, const platform::ShellStartRequest &request) override
    {
        // Program, arguments and folder joined by spaces. The boundaries between them are lost, as
        // the folder's name has a space itself; checkStartRequest compares the arguments as a
        // list.
        requests.append(request.program + u' ' + request.arguments.join(u' ') + u' ' + request.folder);
        return {};
    }
    platform::DesktopSession session { QStringLiteral("2"), 1000, QStringLiteral("/run/user/1000") };
    QStringList requests;
};

} // namespace

// The launcher as the installer runs it: the deliverable, beside a client
// that records how it was started, against logind's records laid in a
// /run/systemd of the test's own and the user's service manager played by
// python3-dbusmock on a bus in the user's runtime folder (a /run/user of the
// test's own). The user's bus runs as "nobody" and admits nobody else, as a
// user's bus does.
class TestSessionLauncher : public QObject
{
    Q_OBJECT

public:
    // An empty text means the test has its own records folder; otherwise it is the reason why not,
    // which initTestCase takes over.
    explicit TestSessionLauncher(const QString &recordsUnavailable) : m_recordsUnavailable(recordsUnavailable) {}

private slots:
    void initTestCase();
    // QTest calls this before every data row, while initTestCase runs once before the first.
    void init();

    // QTest finds the rows of a test function in the slot of the same name with _data added.
    void runsAsAProcess_data();
    void runsAsAProcess();
    void onlyTheUsersOwnOrForRootAUsersSession_data();
    void onlyTheUsersOwnOrForRootAUsersSession();
    void ownPathMustNameAFolder_data();
    void ownPathMustNameAFolder();

private:
    QString setUpDesk(Desk desk);
    QString systemBusFor(Desk desk) const;
    void checkStartRequest(const QStringList &clientArguments);

    // Declared before the buses and the manager, so it is destroyed after them: members go in
    // reverse order, and the folder is still there while they shut down.
    QTemporaryDir m_root { QStringLiteral("/tmp/ky-launcher-XXXXXX") };
    QString m_launcherFolder;
    // Holds a launcher with no client next to it.
    QString m_bareFolder;
    QString m_record;   // the client's
    QString m_requests; // the manager's
    // Exists only while a row wants the manager to refuse.
    QString m_control;
    QString m_runtime;
    const QString m_recordsUnavailable;
    // Empty when the fixtures stand, else the first reason why they do not.
    QString m_unavailable;

    PrivateBus m_userBus;
    PrivateBus m_userBusWithoutManager;
    DBusMock m_manager;
};

void TestSessionLauncher::initTestCase()
{
    // Under /tmp and open to all, so that "nobody" may run the launcher and
    // the client from the folder and write their records.
    QVERIFY(m_root.isValid());
    // QTemporaryDir creates its folder with mode 0700, which would keep "nobody" from passing
    // through it.
    QVERIFY(::chmod(QFile::encodeName(m_root.path()).constData(), 0755) == 0);
    // The space in the name would show up a path that is split or wrongly quoted on its way to the
    // manager.
    m_launcherFolder = m_root.filePath(QStringLiteral("Kestrel Yard"));
    m_bareFolder = m_root.filePath(QStringLiteral("bare"));
    const QString records = m_root.filePath(QStringLiteral("records"));
    m_record = records + QStringLiteral("/client.json");
    m_requests = records + QStringLiteral("/start-requests.jsonl");
    m_control = m_root.filePath(QStringLiteral("manager-control.json"));
    // The records folder is open for writing to all, because the manager and the client write
    // there as "nobody" while the test runs as another user.
    QVERIFY(makeFolder(m_launcherFolder, 0755) && makeFolder(m_bareFolder, 0755) && makeFolder(records, 0777));
    QVERIFY(install(ky::test::buildPath("KY_SESSION_LAUNCHER"), m_launcherFolder + "/session-launcher"));
    QVERIFY(install(ky::test::buildPath("KY_TEST_RECORDING_CLIENT"), m_launcherFolder + "/KestrelYard"));
    QVERIFY(install(ky::test::buildPath("KY_SESSION_LAUNCHER"), m_bareFolder + "/session-launcher"));
    const QString managerTemplate = m_root.filePath(QStringLiteral("usermanager.py"));
    // Copied under m_root, so that the mock can read it as "nobody" even where the source tree is
    // closed to that user. It is loaded and not executed, hence 0644.
    QVERIFY(install(sourceFilePath(QStringLiteral("tests/tools/installer/usermanager.py")), managerTemplate, 0644));

    m_unavailable = m_recordsUnavailable;
    // Without folders of the test's own, going on would create and re-own folders in the machine's
    // real /run/user. What was installed above is enough for the rows that ask for no desktop.
    if (!m_unavailable.isEmpty())
        return;
    // Runtime folders where logind makes them: the user's own, closed to others.
    const auto runtimeOf = [](uid_t user) { return QStringLiteral("/run/user/%1").arg(user); };
    m_runtime = runtimeOf(kNobody);
    // Daemon's folder stays without a bus, which is what Desk::UserWithoutBus needs; bin's gets a
    // bus below, but no manager on it.
    QVERIFY(makeFolder(m_runtime, 0700, kNobody) && makeFolder(runtimeOf(kDaemonUser), 0700, kDaemonUser)
            && makeFolder(runtimeOf(kBinUser), 0700, kBinUser));

    // Keeps the first error. A later one may be no more than its consequence.
    const auto unavailable = [this](const QString &error) {
        if (m_unavailable.isEmpty())
            m_unavailable = error;
    };
    unavailable(m_userBus.start({ m_runtime + QStringLiteral("/bus"), kNobody, false }));
    unavailable(m_userBusWithoutManager.start({ runtimeOf(kBinUser) + QStringLiteral("/bus"), kBinUser, false }));
    // The manager needs the address of a running user bus, so it is not tried without one.
    if (!m_unavailable.isEmpty())
        return;
    DBusMock::Setup manager;
    manager.templateName = managerTemplate;
    manager.busName = QStringLiteral("org.freedesktop.systemd1");
    manager.busAddress = m_userBus.address();
    manager.systemBus = false;
    manager.user = kNobody;
    // The template gets both paths as parameters: where to record start requests and where to look
    // for an order to refuse.
    manager.parameters = { { QStringLiteral("record"), m_requests }, { QStringLiteral("control"), m_control } };
    // The session's environment, which the manager hands to what it starts.
    manager.environment.insert(QStringLiteral("KY_TEST_CLIENT_RECORD"), m_record);
    unavailable(m_manager.startAnnounced(manager));
}

// Without this, a request recorded by one row would make a later row that expects none fail, a
// second record would make onlyLine return nothing, and a left-over control file would carry the
// refusal into the next row. Files that do not exist yet are no error here.
void TestSessionLauncher::init()
{
    QFile::remove(m_record);
    QFile::remove(m_requests);
    QFile::remove(m_control);
}

QString TestSessionLauncher::systemBusFor(Desk desk) const
{
    // The launcher asks no system bus: one that is not there changes nothing.
    if (desk == Desk::NoSystemBus)
        return QStringLiteral("unix:path=") + m_root.filePath(QStringLiteral("no-bus"));
    return qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
}

// Starts from a usable graphical session of "nobody" and changes the one property the desk is
// about. Returns an empty text on success, else what went wrong. TextConsole, for example, lays
// session 1 (daemon, tty, inactive) and session 2 (nobody, tty, active), and the launcher is
// expected to name session 2 in its complaint.
QString TestSessionLauncher::setUpDesk(Desk desk)
{
    LogindRecords::Session session = LogindRecords::Session::of(QStringLiteral("2"), kNobody);
    switch (desk) {
    case Desk::NotAsked:
        return {};
    case Desk::NoLogind:
        return LogindRecords::removeAll();
    case Desk::NoSession:
        return LogindRecords::lay({});
    case Desk::TextConsole:
        session.type = QStringLiteral("tty");
        break;
    case Desk::RemoteLogin:
        session.remote = true;
        break;
    case Desk::Greeter:
        session.kind = QStringLiteral("greeter");
        break;
    case Desk::RootsSession:
        session.userId = 0;
        break;
    // Both desks lay the same records and differ in who runs the launcher. "nobody" is turned away
    // because the session is another user's; root may go on and then finds no bus in daemon's
    // folder.
    case Desk::DaemonUsersSession:
    case Desk::UserWithoutBus:
        session.userId = kDaemonUser;
        break;
    case Desk::UserWithoutManager:
        session.userId = kBinUser;
        break;
    case Desk::UnknownUsersSession:
        session.userId = kUnknownUser;
        break;
    case Desk::RefusingManager: {
        // The file object ends with this block, which flushes and closes it, so the order is on
        // disk before the launcher starts.
        QFile control(m_control);
        if (!control.open(QIODevice::WriteOnly)
            || control.write(R"({"refuse":"org.freedesktop.DBus.Error.AccessDenied"})") < 0)
            return QStringLiteral("cannot write the manager's control file");
        break;
    }
    // The records are the same for both; systemBusFor makes the difference.
    case Desk::NoSystemBus:
    case Desk::NobodysSession:
        break;
    }
    // A text console of another user before it, which is no longer active.
    LogindRecords::Session earlier = LogindRecords::Session::of(QStringLiteral("1"), kDaemonUser);
    earlier.type = QStringLiteral("tty");
    earlier.active = false;
    // The inactive session is listed first, so a launcher that simply took the first entry would
    // pick the wrong one.
    return LogindRecords::lay({ earlier, session });
}

// The exit codes follow the launcher's steps: 10 for refused arguments, 12 for no client beside
// it, 13 for no usable session, 14 for a user it cannot act as, 15 for a start the manager
// refused. The rows with 10 and 12 expect silence on both outputs; those from 13 on expect one
// line of explanation.
void TestSessionLauncher::runsAsAProcess_data()
{
    // True runs the built launcher where the build put it, not the copy in the test's folder.
    QTest::addColumn<bool>("deliverable");
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<Desk>("desk");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("clientBeside");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("why");                 // on standard error; none when empty
    QTest::addColumn<QStringList>("clientArguments"); // empty: nothing may start

    const QStringList launch { QStringLiteral("--ky-installer-launch") };
    // What the client is to receive: the launch option alone without a language, else followed by
    // the language option and its value, as in "--ky-installer-launch --ky-installer-language de".
    const QStringList language = launch + QStringList { QStringLiteral("--ky-installer-language") };
    const Desk user = Desk::NobodysSession;

    QTest::newRow("self-test") << true << QList<QByteArray> { "--self-test" } << Desk::NotAsked << false << true << 0
                               << kSelfTestLine << QString() << QStringList();
    // "\xc0\xae" is a two-byte form of "." that strict UTF-8 forbids and a lax decoder would
    // accept. The 65536 letters stay below Linux's limit of 128 KiB for one argument, so they do
    // reach the launcher.
    const std::pair<const char *, QByteArray> refused[] = {
        { "upper case", "EN" },          { "underscore", "zh_TW" },        { "a second option", "en --connect" },
        { "a path", "..\\en" },           { "empty", "" },                  { "invalid UTF-8", "en\xff" },
        { "overlong dot", "\xc0\xae" },  { "64 KiB", QByteArray(64 * 1024, 'e') },
    };
    for (const auto &[label, wrong] : refused)
        QTest::addRow("refused: %s", label) << false << QList<QByteArray> { wrong } << Desk::NotAsked << false << true
                                            << 10 << QByteArray() << QString() << QStringList();
    // Each of the two would be accepted alone; it is their number that is refused.
    QTest::newRow("two languages") << false << QList<QByteArray> { "en", "de" } << Desk::NotAsked << false << true << 10
                                   << QByteArray() << QString() << QStringList();
    QTest::newRow("self-test and a language") << false << QList<QByteArray> { "--self-test", "en" } << Desk::NotAsked
                                              << false << true << 10 << QByteArray() << QString() << QStringList();
    // The missing client is noticed before the desktop is looked for, so the row needs no records.
    QTest::newRow("no client beside") << false << QList<QByteArray>() << Desk::NotAsked << false << false << 12
                                      << QByteArray() << QString() << QStringList();

    // "why" has to occur somewhere in the line the launcher prints. A remote login and a greeter
    // give the same text as an empty seat, as neither counts as a user's local session, while a
    // text console is found and then named as not graphical.
    const struct
    {
        const char *label;
        Desk desk;
        bool asNobody;
        int exitCode;
        const char *why;
    } unusable[] = {
        { "no logind", Desk::NoLogind, false, 13, "no usable desktop session: logind does not run on this machine" },
        { "no session at seat0", Desk::NoSession, false, 13, "no user's local session is active at a seat" },
        { "a text console is active", Desk::TextConsole, false, 13, "session 2 at seat0 is not graphical (type \"tty\")" },
        { "a remote login", Desk::RemoteLogin, false, 13, "no user's local session is active at a seat" },
        { "a greeter", Desk::Greeter, false, 13, "no user's local session is active at a seat" },
        { "root's session", Desk::RootsSession, false, 13, "session 2 is root's" },
        { "another user's session", Desk::DaemonUsersSession, true, 13, "session 2 is another user's" },
        { "no bus of the user's", Desk::UserWithoutBus, false, 13, "the bus of user 1 cannot be reached" },
        { "no service manager on it", Desk::UserWithoutManager, false, 13,
          "the user's service manager is not on the user's bus" },
        { "a user the system does not know", Desk::UnknownUsersSession, false, 14,
          "cannot act as the session's user: user 4000000 is not in the user database" },
        { "the manager refuses", Desk::RefusingManager, false, 15,
          "the session did not start the client: the user's service manager refused to start" },
    };
    // The client is beside the launcher in these rows, so its absence cannot be what stops them.
    for (const auto &row : unusable)
        QTest::addRow("%s", row.label) << false << QList<QByteArray>() << row.desk << row.asNobody << true
                                       << row.exitCode << QByteArray() << QString::fromUtf8(row.why) << QStringList();

    QTest::newRow("no language") << false << QList<QByteArray>() << user << false << true << 0 << QByteArray()
                                 << QString() << launch;
    QTest::newRow("no system bus") << false << QList<QByteArray>() << Desk::NoSystemBus << false << true << 0
                                   << QByteArray() << QString() << launch;
    QTest::newRow("en") << false << QList<QByteArray> { "en" } << user << false << true << 0 << QByteArray() << QString()
                        << language + QStringList { QStringLiteral("en") };
    QTest::newRow("system") << false << QList<QByteArray> { "system" } << user << false << true << 0 << QByteArray()
                            << QString() << language + QStringList { QStringLiteral("system") };
    QTest::newRow("zh-Hant") << false << QList<QByteArray> { "zh-Hant" } << user << false << true << 0 << QByteArray()
                             << QString() << language + QStringList { QStringLiteral("zh-Hant") };
    // The launcher runs as "nobody" here, so the session belongs to the user it already is.
    QTest::newRow("run by the session's own user") << false << QList<QByteArray> { "de" } << user << true << true << 0
                                                   << QByteArray() << QString()
                                                   << language + QStringList { QStringLiteral("de") };
}

// Lays the desk, runs the launcher to its end, and compares the outputs before the exit code, so
// that an unexpected failure shows the launcher's own words first.
void TestSessionLauncher::runsAsAProcess()
{
    QFETCH(bool, deliverable);
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(Desk, desk);
    QFETCH(bool, asNobody);
    QFETCH(bool, clientBeside);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QString, why);
    QFETCH(QStringList, clientArguments);

    // Rows that end before the launcher looks for a desktop need neither records nor buses and run
    // regardless.
    if (desk != Desk::NotAsked && !m_unavailable.isEmpty())
        KY_FIXTURE_UNAVAILABLE(m_unavailable);
    if (desk != Desk::NotAsked) {
        const QString error = setUpDesk(desk);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    const QString folder = clientBeside ? m_launcherFolder : m_bareFolder;
    ky::test::TestProcess launcher;
    // The user has to be settled before the process starts.
    if (asNobody)
        ky::test::runAsUser(launcher, kNobody);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBusFor(desk));
    launcher.setProcessEnvironment(environment);
    // Passed on as bytes: QProcess takes QString arguments, and "en\xff" would not survive the
    // conversion.
    startWithRawArguments(launcher,
                          deliverable ? ky::test::buildPath("KY_SESSION_LAUNCHER") : folder + QStringLiteral("/session-launcher"),
                          arguments);
    QVERIFY(launcher.waitForFinished(60000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.readAllStandardOutput(), out);
    const QString error = QString::fromUtf8(launcher.readAllStandardError());
    if (why.isEmpty()) {
        QCOMPARE(error, QString());
    } else {
        // One line that says why.
        QVERIFY2(error.startsWith(QLatin1String("session-launcher: ")) && error.count(u'\n') == 1
                     && error.endsWith(u'\n') && error.contains(why),
                 qPrintable(error));
    }
    QCOMPARE(launcher.exitCode(), exitCode);

    // The launcher has ended, so a request would be on record by now. The row with the refusing
    // manager comes here too and relies on the mock recording no start that it refuses.
    if (clientArguments.isEmpty()) {
        QVERIFY2(!QFile::exists(m_requests), "the user's service manager was asked to start something");
        return;
    }
    // A failed check inside returns from that function alone, so nothing may follow here that
    // relies on it.
    checkStartRequest(clientArguments);
}

void TestSessionLauncher::checkStartRequest(const QStringList &clientArguments)
{
    // What the user's manager was asked, and by whom: by the session's user,
    // never by root, which the user's bus does not admit.
    const QString target = m_launcherFolder + QStringLiteral("/KestrelYard");
    // Empty when there was no request or more than one; the check of the name then fails.
    const QJsonObject request = onlyLine(m_requests);
    // The 32 hexadecimal digits keep the unit names of two starts apart. Mode "fail", checked
    // next, makes systemd refuse a job that conflicts with a queued one instead of replacing it.
    QVERIFY2(QRegularExpression(QStringLiteral("^app-KestrelYard@[0-9a-f]{32}\\.service$"))
                 .match(request.value("name").toString())
                 .hasMatch(),
             qPrintable(request.value("name").toString()));
    QCOMPARE(request.value("mode").toString(), QStringLiteral("fail"));
    QCOMPARE(request.value("caller").toInt(), int(kNobody));
    // systemd describes a command as path, argument list and a flag to ignore failure. The
    // argument list starts with the program itself, so for "en" it has four entries: the target,
    // the two options and "en".
    const QJsonArray commands = request.value("execStart").toArray();
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().toArray().at(0).toString(), target);
    QCOMPARE(texts(commands.first().toArray().at(1)), QStringList { target } + clientArguments);
    QCOMPARE(commands.first().toArray().at(2).toBool(), false);
    QCOMPARE(request.value("workingDirectory").toString(), m_launcherFolder);
    // Lets systemd drop the unit once it has ended, even when it failed; otherwise a failed unit
    // would stay loaded.
    QCOMPARE(request.value("collectMode").toString(), QStringLiteral("inactive-or-failed"));
    QCOMPARE(request.value("auxiliary").toInt(), 0);

    // The client itself, started by the manager: exactly those arguments, in
    // the launcher's folder, as the session's user.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 60000);
    QFile recordFile(m_record);
    QVERIFY(recordFile.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
    QCOMPARE(texts(record.value("arguments")), clientArguments);
    QCOMPARE(record.value("folder").toString(), m_launcherFolder);
    QCOMPARE(record.value("uid").toInt(), int(kNobody));
    QCOMPARE(record.value("euid").toInt(), int(kNobody));
}

// Root may act for a session that is not root's own, and another user for their own session alone.
// User 1000 at the session of user 1001 gets 13, the same code as an unusable desktop.
void TestSessionLauncher::onlyTheUsersOwnOrForRootAUsersSession_data()
{
    QTest::addColumn<quint32>("launcherUser");
    QTest::addColumn<quint32>("sessionUser");
    QTest::addColumn<int>("exitCode");

    // The u suffix makes the values quint32, as QTest requires the type of a value to match its
    // column.
    QTest::newRow("root, a user's session") << 0u << 1000u << 0;
    QTest::newRow("the user, own session") << 1000u << 1000u << 0;
    QTest::newRow("root, root's session") << 0u << 0u << 13;
    QTest::newRow("a user, root's session") << 1000u << 0u << 13;
    QTest::newRow("a user, another user's session") << 1000u << 1001u << 13;
}

void TestSessionLauncher::onlyTheUsersOwnOrForRootAUsersSession()
{
    QFETCH(quint32, launcherUser);
    QFETCH(quint32, sessionUser);
    QFETCH(int, exitCode);

    FakeHost host;
    // The folder is the real one from initTestCase, so the client is found beside this path and
    // the users alone decide the result.
    host.ownPath = m_launcherFolder + QStringLiteral("/session-launcher");
    host.ownUser = launcherUser;
    RecordingShell shell;
    shell.session.userId = sessionUser;
    QBuffer output;
    QBuffer errors;
    output.open(QIODevice::WriteOnly);
    errors.open(QIODevice::WriteOnly);
    QCOMPARE(installer::SessionLauncher(host, shell, output, errors).run({ "en" }), exitCode);
    QCOMPARE(output.data(), QByteArray());
    // An error text is expected exactly when the launcher does not succeed.
    QCOMPARE(errors.data().isEmpty(), exitCode == 0);
    QCOMPARE(shell.requests, exitCode == 0 ? QStringList { m_launcherFolder + "/KestrelYard --ky-installer-launch "
                                                            "--ky-installer-language en " + m_launcherFolder }
                                           : QStringList());
}

void TestSessionLauncher::ownPathMustNameAFolder_data()
{
    QTest::addColumn<QString>("ownPath");
    QTest::addColumn<int>("exitCode");

    const QString folder = QStringLiteral("/opt/Kestrel Yard");
    QTest::newRow("empty") << QString() << 11;
    QTest::newRow("no separator") << QStringLiteral("session-launcher") << 11;
    // The folder has 17 characters, so with the separator and 32750 letters the path is 32768
    // long, one too many. The next row has 32749 letters and meets the limit exactly.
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
    // Its default session is usable and the launcher's user is root, so the path is the one thing
    // that can end the run.
    RecordingShell shell;
    QBuffer output;
    QBuffer errors;
    output.open(QIODevice::WriteOnly);
    errors.open(QIODevice::WriteOnly);
    QCOMPARE(installer::SessionLauncher(host, shell, output, errors).run({}), exitCode);
    QCOMPARE(output.data(), QByteArray());
    QCOMPARE(errors.data(), QByteArray());
    QVERIFY(shell.requests.isEmpty());
}

// logind's records and the users' runtime folders are the test's own: a
// /run/systemd and a /run/user of its own.
int main(int argc, char **argv)
{
    // Called before the application object exists. A failure does not end the program: the reason
    // goes to the test object, and rows that need no desktop still run.
    const std::string refused = ownLogindRecordsFolder({ "/run/user" });
    QCoreApplication app(argc, argv);
    TestSessionLauncher test(QString::fromStdString(refused));
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sessionlauncher.moc"
