/*
 * Checks how the service presents itself to systemd: the unit text it generates, the notifications
 * it sends, and what its program does when it is run with or without systemd. The unit tests pass
 * generated text to systemd-analyze through one helper, and also check paths that must yield no
 * unit at all. The notifier tests point NOTIFY_SOCKET at a chosen socket and read back the raw
 * datagram or the error. The last tests start the installed program and judge it by its messages
 * and exit code. They share one installation, which has to be created before any test uses its
 * paths.
 */
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/service/systemdnotifier.h"
#include "platform/service/systemdunit.h"
#include "platform/service/systemdunits.h"
#include "serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/notifysocket.h"
#include "tests/support/process/testprocess.h"

using corvel::SystemdNotifier;
using corvel::SystemdUnits;
using corvel::systemdUnitText;
using ky::test::NotifySocket;

class TestServiceSystemd : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before the other slots, and a failure here keeps them from running, so they
    // can rely on the installation without checking it again.
    void initTestCase() { QVERIFY(m_installation.create()); }

    // The unit the service writes at -i is the one the build installs, and
    // systemd accepts it.
    void unitVerifies()
    {
        if (m_analyze.isEmpty())
            KY_FIXTURE_UNAVAILABLE("systemd-analyze is missing (package systemd)");
        QByteArray said;
        QVERIFY2(systemdTakes(systemdUnitText(m_installation.servicePath(), QStringLiteral("Kestrel Yard connection service")),
                              &said),
                 said.constData());

        // The build's unit is compared as whole text, so a change to the generator that does not
        // reach the installed file, or the reverse, fails here even if systemd would accept both.
        QFile installed(ky::test::buildPath("KY_INSTALLED_UNIT"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(installed.readAll()),
                 systemdUnitText(QStringLiteral(KY_PROGRAM_FOLDER "/KestrelYard-service"),
                                 QStringLiteral("Kestrel Yard connection service")));
    }

    // The program's path is quoted and its "%" escaped, so systemd runs the
    // program wherever it was installed.
    void unitForAnyFolderVerifies_data()
    {
        // Each name holds a character with a meaning of its own in a unit's command line: a space
        // separates arguments, "%" starts a specifier, "$" a variable, and a ";" standing alone
        // separates commands.
        QTest::addColumn<QString>("folder");
        QTest::newRow("space") << "Kestrel Yard";
        QTest::newRow("percent") << "100%d";
        QTest::newRow("dollar") << "a$HOME";
        QTest::newRow("semicolon") << "a ; b";
    }
    void unitForAnyFolderVerifies()
    {
        QFETCH(QString, folder);
        if (m_analyze.isEmpty())
            KY_FIXTURE_UNAVAILABLE("systemd-analyze is missing (package systemd)");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkdir(folder));
        // systemd checks only that the program is there to run.
        const QString program = root.filePath(folder + QStringLiteral("/KestrelYard-service"));
        // An empty file is enough, but it needs the execute permission, because the verification
        // rejects a command that is not executable.
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        file.close();
        QByteArray said;
        // The description carries a bare "%" as well, so escaping is checked outside the command
        // line too.
        QVERIFY2(systemdTakes(systemdUnitText(program, QStringLiteral("Kestrel Yard 100% connection service")), &said),
                 said.constData());
    }

    // systemd runs no program whose path holds these: the service refuses
    // such a folder with the reason, and writes no unit for it.
    void pathsSystemdRefuses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("double quote") << "/opt/a\"b/KestrelYard-service";
        QTest::newRow("single quote") << "/opt/a'b/KestrelYard-service";
        QTest::newRow("backslash") << "/opt/a\\b/KestrelYard-service";
        QTest::newRow("line break") << "/opt/a\nb/KestrelYard-service";
        QTest::newRow("tab") << "/opt/a\tb/KestrelYard-service";
        // The replacement character is what decoding leaves for bytes that are no valid text; the
        // real file name cannot be recovered from it, so a unit naming this path would point
        // elsewhere.
        QTest::newRow("undecodable") << QStringLiteral("/opt/a") + QChar(QChar::ReplacementCharacter) + "/KestrelYard-service";
        QTest::newRow("relative") << "opt/KestrelYard-service";
    }
    void pathsSystemdRefuses()
    {
        QFETCH(QString, path);
        // The same path is put to three layers: the predicate rejects it, the generator returns an
        // empty text, and the refusal quotes the path unchanged, even with a line break in it.
        QVERIFY(!corvel::systemdAcceptsExecutablePath(path));
        QCOMPARE(systemdUnitText(path, QStringLiteral("d")), QString());
        const QString refusal = SystemdUnits().refusalOf({ QStringLiteral("KestrelYard-service"), path, {} });
        QVERIFY2(refusal.contains(path), qPrintable(refusal));
    }

    void unitSays_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("notify") << "Type=notify";
        QTest::newRow("run-time folder") << "RuntimeDirectory=kestrelyard";
        QTest::newRow("run-time folder mode") << "RuntimeDirectoryMode=0755";
        QTest::newRow("restart") << "Restart=on-failure";
        QTest::newRow("program") << "ExecStart=\"/x/KestrelYard-service\"";
    }
    void unitSays()
    {
        QFETCH(QString, line);
        // Splitting first demands a whole line: "Type=notify" would not be satisfied by a longer
        // value that merely begins with it.
        QVERIFY(systemdUnitText("/x/KestrelYard-service", "d").split('\n').contains(line));
    }

    // Each notification is one datagram of lines, as systemd reads it, on
    // a socket path or an abstract name; a name systemd never gives is
    // refused with its errno.
    void notifications_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("ready") << QByteArrayList{ "READY=1", SystemdNotifier::statusLine(QStringLiteral("Running")) }
                               << QByteArray("READY=1\nSTATUS=Running");
        // The timeout is sent in microseconds, so 5 seconds becomes 5000000.
        QTest::newRow("stop step") << QByteArrayList{ SystemdNotifier::extendTimeoutLine(std::chrono::seconds(5)),
                                                      SystemdNotifier::statusLine(QStringLiteral("Stopping: flushing DNS")) }
                                   << QByteArray("EXTEND_TIMEOUT_USEC=5000000\nSTATUS=Stopping: flushing DNS");
        // Lines in a datagram are separate assignments, so a raw line break would end the status
        // after "a" and leave "b" as a stray line; a space takes its place.
        QTest::newRow("a line break stays one status")
            << QByteArrayList{ SystemdNotifier::statusLine(QStringLiteral("a\nb")) } << QByteArray("STATUS=a b");
    }
    void notifications()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QByteArray, message);
        QTemporaryDir folder;
        NotifySocket notify(folder.filePath(QStringLiteral("notify")));
        QVERIFY(notify.isBound());
        qputenv("NOTIFY_SOCKET", QFile::encodeName(notify.path()));
        // A failed QVERIFY or QCOMPARE returns from the function at once; the guard still clears
        // the variable, which belongs to the whole process and would otherwise reach later tests.
        const auto unset = qScopeGuard([] { qunsetenv("NOTIFY_SOCKET"); });
        QVERIFY(SystemdNotifier::fromEnvironment().notify(lines));
        // A local datagram is queued at the receiver by the time the send returns, so there is
        // nothing to wait for.
        QCOMPARE(notify.next(0), message);
    }
    void notificationSockets_data()
    {
        QTest::addColumn<QByteArray>("socketName");
        QTest::addColumn<QString>("refusal");
        const QByteArray missing = QFile::encodeName(m_installation.root.filePath(QStringLiteral("no-socket")));
        QTest::newRow("relative") << QByteArray("notify") << "sd_notify failed with EINVAL";
        // The name is 201 bytes with its slash, more than the 108 that a Linux socket address has
        // room for.
        QTest::newRow("too long") << QByteArray("/" + QByteArray(200, 'a')) << "sd_notify failed with ENAMETOOLONG";
        QTest::newRow("nobody listens") << missing << "sd_notify failed with ENOENT";
        QTest::newRow("none given") << QByteArray() << "sd_notify failed with ENOTCONN";
    }
    void notificationSockets()
    {
        QFETCH(QByteArray, socketName);
        QFETCH(QString, refusal);
        // The empty name stands for a variable that is not set, rather than one set to nothing.
        if (socketName.isEmpty())
            qunsetenv("NOTIFY_SOCKET");
        else
            qputenv("NOTIFY_SOCKET", socketName);
        const auto unset = qScopeGuard([] { qunsetenv("NOTIFY_SOCKET"); });
        const corvel::platform::Status told = SystemdNotifier::fromEnvironment().notify({ "READY=1" });
        QVERIFY(!told);
        QVERIFY2(QString::fromStdString(told.failure().text()).startsWith(refusal), told.failure().text().c_str());
    }
    void abstractSocket()
    {
        // Abstract names are not files and are shared between processes, so the process id keeps
        // parallel runs apart.
        const QByteArray name = "@ky-notify-" + QByteArray::number(QCoreApplication::applicationPid());
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // An abstract address begins with a zero byte where the variable's value has "@". The
        // zeroed struct supplies that byte, and the rest of the name is copied after it.
        std::memcpy(address.sun_path + 1, name.constData() + 1, size_t(name.size() - 1));
        // The length must end exactly at the name, since further zero bytes would count as part of
        // it. For "@ky-notify-42", 12 bytes are copied and 13 counted, the leading zero included.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + name.size())), 0);
        qputenv("NOTIFY_SOCKET", name);
        const auto unset = qScopeGuard([] { qunsetenv("NOTIFY_SOCKET"); });
        QVERIFY(SystemdNotifier::fromEnvironment().notify({ "STOPPING=1" }));
        char buffer[64] = {};
        // MSG_DONTWAIT turns a missing datagram into a failed comparison instead of a hang;
        // "STOPPING=1" is 10 bytes, and the zeroed buffer ends the string after them.
        QCOMPARE(::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT), ssize_t(10));
        QCOMPARE(QByteArray(buffer), QByteArray("STOPPING=1"));
    }
    // Started by systemd is having its socket; the notifier leaves it in
    // the environment for sd_notify (the programs the service starts get
    // an environment without it).
    void startedBySystemdIsHavingTheSocket()
    {
        qputenv("NOTIFY_SOCKET", "/run/systemd/notify");
        QVERIFY(SystemdNotifier::fromEnvironment().startedBySystemd());
        QVERIFY(qEnvironmentVariableIsSet("NOTIFY_SOCKET"));
        // The variable is still set here, which shows that none() does not consult the
        // environment.
        QVERIFY(!SystemdNotifier::none().startedBySystemd());
        qunsetenv("NOTIFY_SOCKET");
        QVERIFY(!SystemdNotifier::fromEnvironment().startedBySystemd());
    }

    // The service as systemd runs it (no argument, a notification socket):
    // ready once it serves, then its stop step by step on SIGTERM.
    void serviceNotifiesItsStates()
    {
        NotifySocket notify(m_installation.root.filePath(QStringLiteral("notify")));
        QVERIFY(notify.isBound());
        ky::test::TestProcess service;
        QProcessEnvironment environment = m_installation.environment();
        // Set only in the child's environment, so the test process itself never counts as started
        // by systemd.
        environment.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.setStandardOutputFile(QProcess::nullDevice());
        service.start(m_installation.servicePath(), {});
        QVERIFY(service.waitForStarted());
        // Covers the early returns of the checks below; it is dismissed once the service has ended
        // by itself.
        auto guard = qScopeGuard([&service] { ServiceInstallation::stop(service); });

        const QByteArrayList start = NotifySocket::lines(notify.until("READY=1", ServiceInstallation::kWaitMs));
        QVERIFY2(start.contains("READY=1"), start.join(" | ").constData());
        QVERIFY(start.indexOf("STATUS=Starting") < start.indexOf("READY=1"));
        // Ready means serving: the socket is there.
        QVERIFY(QFile::exists(m_installation.socketPath()));

        ::kill(pid_t(service.processId()), SIGTERM);
        const QByteArrayList stop = NotifySocket::lines(notify.until("STATUS=Stopped with exit code 0", ServiceInstallation::kWaitMs));
        // value(0) yields an empty array when no message came, so the check fails with its text
        // where first() would be invalid on an empty list.
        QVERIFY2(stop.value(0) == "STOPPING=1", stop.join(" | ").constData());
        QVERIFY2(stop.contains("STATUS=Stopping: done"), stop.join(" | ").constData());
        QCOMPARE(stop.last(), "STATUS=Stopped with exit code 0");
        QVERIFY(service.waitForFinished(ServiceInstallation::kWaitMs));
        QCOMPARE(service.exitCode(), 0);
        guard.dismiss();
    }

    // Where systemd does not run the machine, the control forms say so and
    // fail; the console form is the way.
    void controlFormsWithoutSystemd_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // Only installing and running as a service end with an error code; the other forms exit
        // with 0 and still print the explanation. An empty "says" matches any output, leaving
        // those rows to the common checks.
        QTest::newRow("install") << QStringList { "-i" } << 255 << "The service KestrelYard-service could not be installed";
        QTest::newRow("uninstall") << QStringList { "-u" } << 0 << "The service KestrelYard-service is not installed";
        QTest::newRow("stop") << QStringList { "-t" } << 0 << "";
        QTest::newRow("status") << QStringList { "-v" } << 0 << "";
        QTest::newRow("run as service") << QStringList {} << 252 << "The service KestrelYard-service could not start";
    }
    void controlFormsWithoutSystemd()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        if (SystemdUnits::systemdIsRunning())
            QSKIP("systemd runs this machine");
        ky::test::TestProcess service;
        QProcessEnvironment environment = m_installation.environment();
        // The tests may themselves run under systemd; an inherited socket would make the run
        // without arguments look like a real service start.
        environment.remove(QStringLiteral("NOTIFY_SOCKET"));
        service.setProcessEnvironment(environment);
        service.start(m_installation.servicePath(), arguments);
        QVERIFY(service.waitForFinished(ServiceInstallation::kWaitMs));
        QCOMPARE(service.exitCode(), exitCode);
        const QString errors = QString::fromLocal8Bit(service.readAllStandardError());
        QVERIFY2(errors.contains(says), qPrintable(errors));
        QVERIFY2(errors.contains("systemd does not run this machine"), qPrintable(errors));
        QVERIFY2(errors.contains("run the service in a console with -e"), qPrintable(errors));
    }

private:
    // Whether systemd-analyze verify takes the unit without a word about
    // it; otherwise what it said.
    bool systemdTakes(const QString &unitText, QByteArray *said) const
    {
        QTemporaryDir folder;
        QFile unit(folder.filePath(QStringLiteral("KestrelYard-service.service")));
        if (!folder.isValid() || !unit.open(QIODevice::WriteOnly) || unit.write(unitText.toUtf8()) < 0) {
            *said = "cannot write the unit";
            return false;
        }
        // Closing writes out the buffered text before another process reads the file.
        unit.close();
        ky::test::TestProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(m_analyze, { QStringLiteral("verify"), unit.fileName() });
        const bool ended = verify.waitForFinished(60000);
        *said = verify.readAll();
        // The exit code alone is not enough, as a warning can come with 0. Complaints about this
        // unit start with its file name, so they are caught, while remarks about other units on
        // the machine are ignored.
        return ended && verify.exitCode() == 0 && !said->contains("KestrelYard-service.service:");
    }

    ServiceInstallation m_installation;
    // Empty when the tool is not in PATH; the tests that need it check for that first.
    QString m_analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
};

QTEST_GUILESS_MAIN(TestServiceSystemd)
#include "tst_servicesystemd.moc"
