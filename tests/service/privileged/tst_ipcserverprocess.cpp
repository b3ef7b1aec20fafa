#include "tests/support/fixtureunavailable.h"
#include <QFileInfo>
#include <QSignalSpy>

#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>

#include "openvpnprofiletext.h"
#include "service/privileged/keptoutput.h"
#include "support/managementsocketfixture.h"
#include "support/programlayout.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/process/processrights.h"
#include "tests/support/logcapture.h"
#include "tests/support/process/testprocess.h"

using corvel::IpcServerProcess;
using corvel::processtest::ManagementSocketFixture;
using corvel::processtest::ProgramLayout;
using corvel::processtest::hasConnected;

Q_DECLARE_METATYPE(QProcess::ProcessError)

class TestIpcServerProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void unknownProgramFailsToStart_data();
    void unknownProgramFailsToStart();
    void argumentsBeforeProgramDoNotLast();
    void argumentsAreFiltered();
    void tun2socksRunsAsTheHelperUserOnALinkOfTheServices();
    void aLinkThatExistsIsNeverTaken_data();
    void aLinkThatExistsIsNeverTaken();
    void nativeArgumentsAreRefused();
    void openVpnGetsProfileOnStandardInput_data();
    void openVpnGetsProfileOnStandardInput();
    void openVpnRefusals_data();
    void openVpnRefusals();
    void openVpnStartsOnlyWhenTheProtectionAdmitsIt_data();
    void openVpnStartsOnlyWhenTheProtectionAdmitsIt();
    void secondStartWhileRunningDoesNothing();
    void stopAndConfirmEndsChild();
    void childIgnoringTheRequestIsKilled();
    void stubbornChildIsAskedAgain();
    void nothingStartsWhileStopping();
    void filesAreReadWithTheCallersRights_data();
    void filesAreReadWithTheCallersRights();
    void refusedArgumentListFailsTheStart_data();
    void refusedArgumentListFailsTheStart();
    void outputKeptIsBounded();
    void childWhoseLinkIsGoneIsEnded_data();
    void childWhoseLinkIsGoneIsEnded();

private:
    // The client's launch on the owned link.
    QStringList openVpnLaunch(const QString &profilePath, const QString &managementSocket = QString()) const;
    // Runs start() and waits for the child's end; false when it never started.
    bool startAndFinish(IpcServerProcess &process);
    QByteArray makeFixture(const QStringList &arguments);
    ProgramLayout layout;
    // The test's own runtime folder with the management socket in it.
    QTemporaryDir runtime;
    ManagementSocketFixture management;
    // tun2socks gets a TUN link of the service's: only root makes one, here
    // in a namespace of the test's own.
    std::unique_ptr<TestNetworkNamespace> space;
    QString spaceError;
    const QString adapterLink = QStringLiteral("kytap0003");
};

namespace {

const int openVpn = 1;
const int tun2socks = 3;

// The profile grown to size bytes with comment lines short enough for
// OpenVPN (and the check) to read whole.
QByteArray paddedProfile(QByteArray profile, qsizetype size)
{
    while (profile.size() < size) {
        const qsizetype room = size - profile.size();
        const qsizetype line = room > 201 ? 200 : room;
        profile += '#' + QByteArray(line - 2, 'x') + '\n';
    }
    return profile;
}

// The test process's resident memory and its peak since the peak was last
// reset (resetPeak), in KiB; 0 when /proc does not tell.
qint64 memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Sets the stand-in's mode for the children started while it lives.
class StandInMode
{
public:
    explicit StandInMode(const QByteArray &mode, qint64 floodBytes = 0)
    {
        qputenv("KY_STANDIN_MODE", mode);
        qputenv("KY_STANDIN_FLOOD_BYTES", QByteArray::number(floodBytes));
    }
    ~StandInMode()
    {
        qunsetenv("KY_STANDIN_MODE");
        qunsetenv("KY_STANDIN_FLOOD_BYTES");
    }
};

} // namespace

void TestIpcServerProcess::initTestCase()
{
    qRegisterMetaType<QProcess::ProcessError>();
    QVERIFY(layout.isReady());
    QVERIFY(management.create(runtime.filePath(QStringLiteral("runtime")), ::geteuid()));
    space = std::make_unique<TestNetworkNamespace>(QStringLiteral("ipp"));
    spaceError = ::geteuid() == 0 ? space->enter() : QStringLiteral("TUN links need root");
    if (spaceError.isEmpty())
        spaceError = layout.helperUserError;
}

void TestIpcServerProcess::init()
{
    layout.clearRecords();
    while (hasConnected(management.listener)) {
    }
}

QStringList TestIpcServerProcess::openVpnLaunch(const QString &profilePath, const QString &managementSocket) const
{
    return { "--config", profilePath, "--management", managementSocket.isEmpty() ? management.path : managementSocket,
             "unix", "--management-client",
             "--dev", adapterLink, "--dev-type", "tun", "--disable-dco", "--verb", "3" };
}

bool TestIpcServerProcess::startAndFinish(IpcServerProcess &process)
{
    QSignalSpy finished(&process, &IpcProcessInterfaceSource::finished);
    process.start();
    if (process.childState() == QProcess::NotRunning && finished.isEmpty())
        return false;
    return finished.wait(30000) || !finished.isEmpty();
}

void TestIpcServerProcess::unknownProgramFailsToStart_data()
{
    QTest::addColumn<int>("programId");
    QTest::newRow("0") << 0;
    QTest::newRow("9") << 9;
    QTest::newRow("-1") << -1;
}

void TestIpcServerProcess::unknownProgramFailsToStart()
{
    QFETCH(int, programId);
    IpcServerProcess process(layout.environment(adapterLink));
    process.setProgram(tun2socks);
    process.setProgram(programId);
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    process.start();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
    QCOMPARE(process.childState(), QProcess::NotRunning);
}

void TestIpcServerProcess::argumentsBeforeProgramDoNotLast()
{
    IpcServerProcess process(layout.environment(adapterLink));
    process.setArguments({ "-device", "tun://ky0" });
    process.setProgram(tun2socks);
    QVERIFY(startAndFinish(process));
    QVERIFY(layout.hasRecord("tun2socks", "args"));
    QCOMPARE(layout.record("tun2socks", "args"), QByteArray());
}

void TestIpcServerProcess::argumentsAreFiltered()
{
    if (!spaceError.isEmpty())
        KY_FIXTURE_UNAVAILABLE(spaceError);
    IpcServerProcess process(layout.environment(adapterLink));
    process.setProgram(tun2socks);
    process.setArguments({ "-device", "tun://ky0", "-loglevel", "debug", "-proxy", "socks5://u:p@127.0.0.1:1080" });
    QVERIFY(startAndFinish(process));
    // The link the client named is handed down, made by the service.
    QCOMPARE(layout.record("tun2socks", "args"), QByteArray("-device\nfd://3\n-proxy\nsocks5://u:p@127.0.0.1:1080"));
}

void TestIpcServerProcess::tun2socksRunsAsTheHelperUserOnALinkOfTheServices()
{
    if (!spaceError.isEmpty())
        KY_FIXTURE_UNAVAILABLE(spaceError);
    const QString link = QStringLiteral("kyo%1").arg(QCoreApplication::applicationPid() % 100000);
    IpcServerProcess process(layout.environment(adapterLink));
    process.setProgram(tun2socks);
    process.setArguments({ "-device", "tun://" + link, "-proxy", "socks5://u:p@127.0.0.1:1080" });
    qputenv("KY_STANDIN_MODE", "wait");
    process.start();
    qunsetenv("KY_STANDIN_MODE");
    QTRY_VERIFY_WITH_TIMEOUT(layout.hasRecord("tun2socks", "args"), 30000);

    const ky::test::ProcessRights rights = ky::test::ProcessRights::fromStatus(layout.record("tun2socks", "status"));
    const passwd *helper = ::getpwnam(corvel::kHelperUserName);
    QVERIFY(helper);
    QCOMPARE(rights.uids, (QList<qint64> { helper->pw_uid, helper->pw_uid, helper->pw_uid, helper->pw_uid }));
    QVERIFY(rights.onlyCapabilities(corvel::capabilityOf(CAP_NET_ADMIN)));
    QVERIFY(rights.noNewPrivileges);
    QCOMPARE(layout.record("tun2socks", "fd3"), QByteArray("/dev/net/tun"));
    // Nothing else of the service's passed the exec.
    QCOMPARE(layout.record("tun2socks", "fds"), QByteArray("3"));
    QCOMPARE(layout.record("tun2socks", "args"), QByteArray("-device\nfd://3\n-proxy\nsocks5://u:p@127.0.0.1:1080"));
    QVERIFY(process.holdsTunLink(link));
    QVERIFY(!process.holdsTunLink(QStringLiteral("lo")));
    QVERIFY(space->run("link show " + link));

    // The link goes with the child.
    QVERIFY(process.stopAndConfirm());
    QVERIFY(!process.holdsTunLink(link));
    QTRY_VERIFY_WITH_TIMEOUT(!space->run("link show " + link), 10000);
}

void TestIpcServerProcess::aLinkThatExistsIsNeverTaken_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("make");
    QTest::newRow("a persistent TUN link") << "kyp0" << "tuntap add mode tun name kyp0";
    QTest::newRow("a persistent TUN link of a user's") << "kyp1" << "tuntap add mode tun user 65534 name kyp1";
    QTest::newRow("the loopback") << "lo" << "";
    QTest::newRow("another kind of link") << "kyd0" << "link add kyd0 type veth peer name kyd1";
    QTest::newRow("a name that makes a new one") << "kyt%d" << "";
}

void TestIpcServerProcess::aLinkThatExistsIsNeverTaken()
{
    QFETCH(QString, link);
    QFETCH(QString, make);
    if (!spaceError.isEmpty())
        KY_FIXTURE_UNAVAILABLE(spaceError);
    if (!make.isEmpty())
        QVERIFY(space->run(make));
    IpcServerProcess process(layout.environment(adapterLink));
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    process.setProgram(tun2socks);
    process.setArguments({ "-device", "tun://" + link, "-proxy", "socks5://u:p@127.0.0.1:1080" });
    process.start();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
    QCOMPARE(process.childState(), QProcess::NotRunning);
    QVERIFY(!process.holdsTunLink(link));
    QVERIFY(!layout.hasRecord("tun2socks", "args"));
    if (!make.isEmpty())
        QVERIFY(space->run("link delete " + link));
}

void TestIpcServerProcess::nativeArgumentsAreRefused()
{
    IpcServerProcess process(layout.environment(adapterLink));
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    process.setNativeArguments(QString());
    QCOMPARE(errors.size(), 0);
    process.setNativeArguments(QStringLiteral("/c calc"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
}

void TestIpcServerProcess::openVpnGetsProfileOnStandardInput_data()
{
    QTest::addColumn<QByteArray>("profile");

    corvel::profiletest::ProfileText crlf;
    crlf.lineEnd = QStringLiteral("\r\n");
    const QByteArray base = corvel::profiletest::ProfileText().text().toUtf8();
    QTest::newRow("profile") << base;
    QTest::newRow("windows line ends") << crlf.text().toUtf8();
    QTest::newRow("131072 bytes") << paddedProfile(base, 131072);
}

void TestIpcServerProcess::openVpnGetsProfileOnStandardInput()
{
    QFETCH(QByteArray, profile);

    const QString path = layout.writeFile("profile.ovpn", profile);
    IpcServerProcess process(layout.environment(adapterLink));
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    process.setProgram(openVpn);
    process.setArguments(openVpnLaunch(path));
    QVERIFY(startAndFinish(process));

    QCOMPARE(errors.size(), 0);
    // The child read its input to the end: it got exactly the file, then end of input.
    QVERIFY(layout.hasRecord("openvpn", "stdin"));
    QCOMPARE(layout.record("openvpn", "stdin"), profile);
    const QList<QByteArray> arguments = layout.record("openvpn", "args").split('\n');
    QCOMPARE(arguments.size(), 13);
    QCOMPARE(arguments.at(1), QByteArray("stdin"));
    QVERIFY(!layout.record("openvpn", "args").contains(path.toUtf8()));
    // OpenVPN reaches the management socket through the descriptor the
    // service checked, never through the path the client named.
    QCOMPARE(arguments.at(3), QByteArray("/proc/self/fd/3"));
    QCOMPARE(arguments.at(4), QByteArray("unix"));
    QCOMPARE(layout.record("openvpn", "management"), QByteArray("connected"));
    QVERIFY(hasConnected(management.listener));
}

void TestIpcServerProcess::openVpnStartsOnlyWhenTheProtectionAdmitsIt_data()
{
    QTest::addColumn<bool>("admitted");
    QTest::newRow("admitted") << true;
    QTest::newRow("refused") << false;
}

// OpenVPN is the protection's: a launch it refuses reads no file and starts
// nothing; one it admits runs inside the admission, and the child holds the
// protection until it ends. tun2socks does not ask.
void TestIpcServerProcess::openVpnStartsOnlyWhenTheProtectionAdmitsIt()
{
    QFETCH(bool, admitted);
    const QString path = layout.writeFile("profile.ovpn", corvel::profiletest::ProfileText().text().toUtf8());
    corvel::PrivilegedProcessEnvironment environment = layout.environment(adapterLink);
    int admissions = 0;
    QList<bool> made;
    int ended = 0;
    environment.openVpnHold = { [&](const std::function<bool()> &make) {
                                   ++admissions;
                                   if (admitted)
                                       made << make();
                                   return admitted;
                               },
                                [&ended] { ++ended; } };
    IpcServerProcess process(environment);
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    process.setProgram(openVpn);
    process.setArguments(openVpnLaunch(path));
    QCOMPARE(startAndFinish(process), admitted);
    QCOMPARE(admissions, 1);
    QCOMPARE(layout.hasRecord("openvpn", "args"), admitted);
    QCOMPARE(errors.size(), admitted ? 0 : 1);
    QCOMPARE(made, admitted ? QList<bool> { true } : QList<bool> {});
    QTRY_COMPARE_WITH_TIMEOUT(ended, admitted ? 1 : 0, 10000);

    if (!spaceError.isEmpty())
        return;
    IpcServerProcess tunnel(environment);
    tunnel.setProgram(tun2socks);
    tunnel.setArguments({ "-device", "tun://ky0", "-proxy", "socks5://u:p@127.0.0.1:1080" });
    QVERIFY(startAndFinish(tunnel));
    QCOMPARE(admissions, 1);
}

void TestIpcServerProcess::openVpnRefusals_data()
{
    QTest::addColumn<QString>("ownedLink");
    QTest::addColumn<QString>("fileKind");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("managementKind");

    const QByteArray valid = corvel::profiletest::ProfileText().text().toUtf8();
    const QString one = adapterLink;
    QTest::newRow("management socket through a link") << one << "file" << valid << "link";
    QTest::newRow("management socket that is a file") << one << "file" << valid << "file";
    QTest::newRow("no owned adapter") << QString() << "file" << valid << "own";
    QTest::newRow("other adapter") << QStringLiteral("kytap0004") << "file" << valid << "own";
    QTest::newRow("symbolic link to a valid profile") << one << "link" << valid << "own";
    QTest::newRow("directory") << one << "directory" << valid << "own";
    QTest::newRow("missing file") << one << "missing" << valid << "own";
    QTest::newRow("empty file") << one << "file" << QByteArray() << "own";
    QTest::newRow("131073 bytes") << one << "file" << paddedProfile(valid, 131073) << "own";
    QTest::newRow("profile the check refuses") << one << "file" << valid + "up /tmp/up.sh\n" << "own";
    QTest::newRow("non-ASCII profile") << one << "file" << valid + "# caf\xc3\xa9\n" << "own";
    QTest::newRow("invalid UTF-8") << one << "file" << valid + "# \xff\xfe\n" << "own";
}

void TestIpcServerProcess::openVpnRefusals()
{
    QFETCH(QString, ownedLink);
    QFETCH(QString, fileKind);
    QFETCH(QByteArray, contents);
    QFETCH(QString, managementKind);

    const QString target = layout.writeFile("profile.ovpn", contents);
    QString path = target;
    if (fileKind == QLatin1String("link")) {
        path = layout.filePath("link.ovpn");
        QFile::remove(path);
        QVERIFY(QFile::link(target, path));
    } else if (fileKind == QLatin1String("directory")) {
        path = layout.filePath("folder.ovpn");
        QDir().mkpath(path);
    } else if (fileKind == QLatin1String("missing")) {
        path = layout.filePath("none.ovpn");
    }

    // Empty: the runtime folder's own socket.
    QString managementSocket;
    const QString folder = QFileInfo(management.path).path();
    if (managementKind == QLatin1String("link")) {
        managementSocket = folder + QStringLiteral("/link");
        QFile::remove(managementSocket);
        QVERIFY(QFile::link(management.path, managementSocket));
    } else if (managementKind == QLatin1String("file")) {
        managementSocket = folder + QStringLiteral("/file");
        QFile file(managementSocket);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    IpcServerProcess process(layout.environment(ownedLink));
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    process.setProgram(openVpn);
    const QStringList arguments = openVpnLaunch(path, managementSocket);
    process.setArguments(arguments);
    process.start();

    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
    QCOMPARE(process.childState(), QProcess::NotRunning);
    QVERIFY(!layout.hasRecord("openvpn", "args"));

    // Nothing changed: with the matter fixed the same settings start.
    if (fileKind == QLatin1String("file") && managementSocket.isEmpty() && ownedLink == adapterLink) {
        layout.writeFile("profile.ovpn", corvel::profiletest::ProfileText().text().toUtf8());
        QVERIFY(startAndFinish(process));
        QCOMPARE(errors.size(), 1);
    }
}

void TestIpcServerProcess::secondStartWhileRunningDoesNothing()
{
    qputenv("KY_STANDIN_MODE", "wait");
    IpcServerProcess process(layout.environment(adapterLink));
    qunsetenv("KY_STANDIN_MODE");
    process.setProgram(tun2socks);
    process.start();
    QCOMPARE(process.childState(), QProcess::Running);

    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    QSignalSpy states(&process, &IpcProcessInterfaceSource::stateChanged);
    process.setArguments({ "-device", "tun://late" });
    process.start();
    QCOMPARE(errors.size(), 0);
    QCOMPARE(states.size(), 0);
    QVERIFY(process.stopAndConfirm());
}

void TestIpcServerProcess::stopAndConfirmEndsChild()
{
    IpcServerProcess idle(layout.environment(adapterLink));
    QVERIFY(idle.stopAndConfirm());

    qputenv("KY_STANDIN_MODE", "wait");
    IpcServerProcess process(layout.environment(adapterLink));
    process.setProgram(tun2socks);
    process.start();
    qunsetenv("KY_STANDIN_MODE");
    QCOMPARE(process.childState(), QProcess::Running);
    QSignalSpy finished(&process, &IpcProcessInterfaceSource::finished);
    QVERIFY(process.stopAndConfirm());
    QCOMPARE(process.childState(), QProcess::NotRunning);
    QCOMPARE(finished.size(), 1);
    // Asked to end, not killed: a child may undo its changes first.
    QCOMPARE(finished.first().value(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    QCOMPARE(finished.first().value(0).toInt(), int(SIGTERM));
}

void TestIpcServerProcess::childIgnoringTheRequestIsKilled()
{
    qputenv("KY_STANDIN_MODE", "stubborn");
    IpcServerProcess process(layout.environment(adapterLink));
    process.setProgram(tun2socks);
    process.start();
    qunsetenv("KY_STANDIN_MODE");
    QTRY_VERIFY_WITH_TIMEOUT(layout.hasRecord("tun2socks", "args"), 30000);
    QSignalSpy finished(&process, &IpcProcessInterfaceSource::finished);
    QVERIFY(process.stopAndConfirm());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().value(0).toInt(), int(SIGKILL));
}

void TestIpcServerProcess::stubbornChildIsAskedAgain()
{
    // The child outlives the first request to end; the second one ends it.
    auto environment = layout.environment(adapterLink);
    environment.endChild = [](QProcess &child) { child.terminate(); };
    environment.stopWaitMs = 300;
    qputenv("KY_STANDIN_MODE", "stubborn");
    IpcServerProcess process(environment);
    process.setProgram(tun2socks);
    process.start();
    qunsetenv("KY_STANDIN_MODE");
    QTRY_VERIFY_WITH_TIMEOUT(layout.hasRecord("tun2socks", "args"), 30000);

    QVERIFY(!process.stopAndConfirm());
    QCOMPARE(process.childState(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(process.stopAndConfirm(), 30000);
    QCOMPARE(process.childState(), QProcess::NotRunning);
}

void TestIpcServerProcess::nothingStartsWhileStopping()
{
    const QString path = layout.writeFile("profile.ovpn", corvel::profiletest::ProfileText().text().toUtf8());
    for (const int programId : { 0, openVpn, tun2socks }) {
        IpcServerProcess process(layout.environment(adapterLink));
        process.setProgram(programId);
        process.setArguments(openVpnLaunch(path));
        process.beginStopping();
        QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
        QSignalSpy states(&process, &IpcProcessInterfaceSource::stateChanged);
        process.start();
        QCOMPARE(errors.size(), 0);
        QCOMPARE(states.size(), 0);
        QCOMPARE(process.childState(), QProcess::NotRunning);
    }
    QVERIFY(!layout.hasRecord("openvpn", "args"));
    QVERIFY(!layout.hasRecord("tun2socks", "args"));
}

void TestIpcServerProcess::filesAreReadWithTheCallersRights_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("started");

    QTest::newRow("profile only root may read") << openVpn << 0600 << 0755 << false;
    QTest::newRow("profile in a folder only root may enter") << openVpn << 0644 << 0700 << false;
    QTest::newRow("profile the caller may read") << openVpn << 0644 << 0755 << true;
}

// The caller is the unprivileged "nobody": the service opens only what it may.
void TestIpcServerProcess::filesAreReadWithTheCallersRights()
{
    QFETCH(int, program);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, started);
    if (::geteuid() != 0)
        KY_FIXTURE_UNAVAILABLE("needs root to read as another user");

    QTemporaryDir outer(QStringLiteral("/tmp/ky-caller-XXXXXX"));
    QVERIFY(outer.isValid());
    QVERIFY(::chmod(QFile::encodeName(outer.path()).constData(), 0755) == 0);
    const QString folder = outer.filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray contents = corvel::profiletest::ProfileText().text().toUtf8();
    const QString path = folder + QStringLiteral("/named");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
    file.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);

    // OpenVPN's management socket is the caller's too.
    ManagementSocketFixture callerManagement;
    QVERIFY(callerManagement.create(outer.filePath(QStringLiteral("runtime")), 65534));

    IpcServerProcess process(layout.environment(adapterLink));
    process.setCaller(corvel::CallerIdentity::ofUser(65534));
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    process.setProgram(program);
    process.setArguments(openVpnLaunch(path, callerManagement.path));
    QCOMPARE(startAndFinish(process), started);
    QCOMPARE(errors.isEmpty(), started);
    QCOMPARE(layout.hasRecord(QStringLiteral("openvpn"), "args"), started);
    if (started)
        QCOMPARE(layout.record(QStringLiteral("openvpn"), "stdin"), contents);
}

void TestIpcServerProcess::refusedArgumentListFailsTheStart_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::newRow("a proxy off the loopback") << "socks5://u:p@203.0.113.7:1080";
    QTest::newRow("a name for the loopback") << "socks5://u:p@localhost:1080";
}

// A list the filter refuses whole starts nothing, as a refused OpenVPN
// launch does; the same client's next list is taken.
void TestIpcServerProcess::refusedArgumentListFailsTheStart()
{
    QFETCH(QString, proxy);
    IpcServerProcess process(layout.environment(adapterLink));
    QSignalSpy errors(&process, &IpcProcessInterfaceSource::errorOccurred);
    QSignalSpy states(&process, &IpcProcessInterfaceSource::stateChanged);
    process.setProgram(tun2socks);
    process.setArguments({ "-device", "tun://ky0", "-proxy", proxy });
    process.start();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().value<QProcess::ProcessError>(), QProcess::FailedToStart);
    QCOMPARE(states.size(), 0);
    QCOMPARE(process.childState(), QProcess::NotRunning);
    QVERIFY(!layout.hasRecord("tun2socks", "args"));

    process.setArguments({ "-proxy", "socks5://u:p@127.0.0.1:1080" });
    QVERIFY(startAndFinish(process));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(layout.record("tun2socks", "args"), QByteArray("-proxy\nsocks5://u:p@127.0.0.1:1080"));
}

// A child that writes 64 MiB to each stream that nobody reads: the service
// keeps only the newest lines, whole, up to the bound, says once that
// older ones went and tells its client of new output only until it stops
// reading; its memory never holds the flood.
void TestIpcServerProcess::outputKeptIsBounded()
{
    if (!layout.helperUserError.isEmpty())
        KY_FIXTURE_UNAVAILABLE(layout.helperUserError);
    constexpr qint64 kFloodBytes = 64 * 1024 * 1024;
    const qsizetype bound = corvel::KeptOutput::kDefaultBound;
    LogCapture log;
    IpcServerProcess process(layout.environment(adapterLink));
    process.setProgram(tun2socks);
    QSignalSpy outputTold(&process, &IpcProcessInterfaceSource::readyReadStandardOutput);
    QSignalSpy errorTold(&process, &IpcProcessInterfaceSource::readyReadStandardError);
    QVERIFY(resetPeak());
    const qint64 atRest = memoryKiB("VmRSS:");
    {
        StandInMode flood("flood", kFloodBytes);
        QVERIFY(startAndFinish(process));
    }
    const qint64 peak = memoryKiB("VmHWM:");
    const qint64 lines = layout.record("tun2socks", "flooded").toLongLong();
    QVERIFY(lines > 0);

    const QByteArray lastLine = "line " + QByteArray::number(lines) + '\n';
    for (const QByteArray &kept : { process.readAllStandardOutput(), process.readAllStandardError() }) {
        QVERIFY2(kept.size() <= bound && kept.size() > bound / 2, qPrintable(QString::number(kept.size())));
        QVERIFY(kept.endsWith(lastLine));
        // Whole lines only: the first kept line is one the child wrote.
        QVERIFY(kept.startsWith("read from TUN/TAP"));
    }
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(log.lines().filter("older lines are dropped").size(), 1);
    // Told of the first lines, not of a flood it does not read.
    QVERIFY2(outputTold.size() <= bound / 64 + 1, qPrintable(QString::number(outputTold.size())));
    QVERIFY2(errorTold.size() <= bound / 64 + 1, qPrintable(QString::number(errorTold.size())));
    // The two floods passed through without staying: well below either of them.
    QVERIFY2(peak - atRest < 16 * 1024, qPrintable(QStringLiteral("%1 KiB more at the peak").arg(peak - atRest)));
}

void TestIpcServerProcess::childWhoseLinkIsGoneIsEnded_data()
{
    QTest::addColumn<int>("program");
    QTest::newRow("tun2socks on the link made for it") << tun2socks;
    QTest::newRow("OpenVPN on the owned adapter") << openVpn;
}

// The child's link goes while it writes without end, as OpenVPN does when
// it fails to read a vanished link: the service ends it, and only then.
void TestIpcServerProcess::childWhoseLinkIsGoneIsEnded()
{
    QFETCH(int, program);
    if (!spaceError.isEmpty())
        KY_FIXTURE_UNAVAILABLE(spaceError);
    LogCapture log;
    IpcServerProcess process(layout.environment(adapterLink));
    process.setProgram(program);
    QString link = adapterLink;
    if (program == openVpn) {
        QVERIFY(space->run("tuntap add mode tun name " + adapterLink));
        process.setArguments(openVpnLaunch(layout.writeFile("profile.ovpn",
                                                            corvel::profiletest::ProfileText().text().toUtf8())));
    } else {
        link = QStringLiteral("kyg%1").arg(QCoreApplication::applicationPid() % 100000);
        process.setArguments({ "-device", "tun://" + link, "-proxy", "socks5://u:p@127.0.0.1:1080" });
    }
    QSignalSpy finished(&process, &IpcProcessInterfaceSource::finished);
    QSignalSpy told(&process, &IpcProcessInterfaceSource::readyReadStandardOutput);
    {
        StandInMode flood("flood");
        process.start();
    }
    QCOMPARE(process.childState(), QProcess::Running);
    // Its output is read and taken, again and again, while its link stays.
    for (int round = 0; round < 3; ++round) {
        const qsizetype before = told.size();
        QTRY_VERIFY_WITH_TIMEOUT(told.size() > before, 30000);
        QVERIFY(!process.readAllStandardOutput().isEmpty());
        process.readAllStandardError();
    }
    QCOMPARE(process.childState(), QProcess::Running);
    QVERIFY(log.lines().filter("is gone").isEmpty());

    QVERIFY(space->run("link delete " + link));
    QTRY_VERIFY_WITH_TIMEOUT(process.childState() == QProcess::NotRunning, 30000);
    QCOMPARE(finished.size(), 1);
    // Asked to end first, as every child the service ends.
    QCOMPARE(finished.first().value(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    QCOMPARE(finished.first().value(0).toInt(), int(SIGTERM));
    QCOMPARE(log.lines().filter("its link " + link + " is gone").size(), 1);
}

QTEST_GUILESS_MAIN(TestIpcServerProcess)
#include "tst_ipcserverprocess.moc"
