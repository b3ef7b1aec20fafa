#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "platform/service/systemdservicemanager.h"
#include "platform/service/systemdunit.h"
#include "serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/notifysocket.h"
#include "tests/support/process/testprocess.h"

using corvel::ServiceState;
using corvel::ServiceStatusReport;
using corvel::SystemdServiceManager;
using corvel::systemdUnitText;
using ky::test::NotifySocket;

Q_DECLARE_METATYPE(corvel::ServiceStatusReport)

namespace {

ServiceStatusReport report(ServiceState state, const QString &text = {}, int exitCode = 0)
{
    ServiceStatusReport status;
    status.state = state;
    status.text = text;
    status.exitCode = exitCode;
    return status;
}

} // namespace

class TestServiceSystemd : public QObject
{
    Q_OBJECT
private slots:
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
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        file.close();
        QByteArray said;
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
        QTest::newRow("undecodable") << QStringLiteral("/opt/a") + QChar(QChar::ReplacementCharacter) + "/KestrelYard-service";
        QTest::newRow("relative") << "opt/KestrelYard-service";
    }
    void pathsSystemdRefuses()
    {
        QFETCH(QString, path);
        QVERIFY(!corvel::systemdAcceptsExecutablePath(path));
        QCOMPARE(systemdUnitText(path, QStringLiteral("d")), QString());
        corvel::ServiceInstallation installation;
        installation.name = QStringLiteral("KestrelYard-service");
        installation.executablePath = path;
        const QString refusal = SystemdServiceManager().refusalOf(installation);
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
        QVERIFY(systemdUnitText("/x/KestrelYard-service", "d").split('\n').contains(line));
    }

    // What each status the service reports tells systemd.
    void notifications_data()
    {
        QTest::addColumn<ServiceStatusReport>("previous");
        QTest::addColumn<ServiceStatusReport>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("starting") << report(ServiceState::Stopped) << report(ServiceState::StartPending)
                                  << QByteArray("STATUS=Starting");
        QTest::newRow("ready") << report(ServiceState::StartPending) << report(ServiceState::Running)
                               << QByteArray("READY=1\nSTATUS=Running");
        QTest::newRow("running again") << report(ServiceState::Running) << report(ServiceState::Running)
                                       << QByteArray();
        QTest::newRow("stop begins") << report(ServiceState::Running) << report(ServiceState::StopPending)
                                     << QByteArray("STOPPING=1\nSTATUS=Stopping");
        QTest::newRow("stop step") << report(ServiceState::StopPending)
                                   << report(ServiceState::StopPending, "Stopping: flushing DNS")
                                   << QByteArray("STATUS=Stopping: flushing DNS");
        QTest::newRow("same step") << report(ServiceState::StopPending, "Stopping: flushing DNS")
                                   << report(ServiceState::StopPending, "Stopping: flushing DNS") << QByteArray();
        QTest::newRow("stopped") << report(ServiceState::StopPending, "Stopping: done")
                                 << report(ServiceState::Stopped, {}, 3)
                                 << QByteArray("STATUS=Stopped with exit code 3");
        QTest::newRow("a line break stays one status")
            << report(ServiceState::StopPending) << report(ServiceState::StopPending, "a\nb") << QByteArray("STATUS=a b");
    }
    void notifications()
    {
        QFETCH(ServiceStatusReport, previous);
        QFETCH(ServiceStatusReport, status);
        QFETCH(QByteArray, message);
        QCOMPARE(SystemdServiceManager::notification(status, previous), message);
    }

    // The service as systemd runs it (no argument, a notification socket):
    // ready once it serves, then its stop step by step on SIGTERM.
    void serviceNotifiesItsStates()
    {
        NotifySocket notify(m_installation.root.filePath(QStringLiteral("notify")));
        QVERIFY(notify.isBound());
        ky::test::TestProcess service;
        QProcessEnvironment environment = m_installation.environment();
        environment.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.setStandardOutputFile(QProcess::nullDevice());
        service.start(m_installation.servicePath(), {});
        QVERIFY(service.waitForStarted());
        auto guard = qScopeGuard([&service] { ServiceInstallation::stop(service); });

        const QByteArrayList start = NotifySocket::lines(notify.until("READY=1", ServiceInstallation::kWaitMs));
        QVERIFY2(start.contains("READY=1"), start.join(" | ").constData());
        QVERIFY(start.indexOf("STATUS=Starting") < start.indexOf("READY=1"));
        // Ready means serving: the socket is there.
        QVERIFY(QFile::exists(m_installation.socketPath()));

        ::kill(pid_t(service.processId()), SIGTERM);
        const QByteArrayList stop = NotifySocket::lines(notify.until("STATUS=Stopped with exit code 0", ServiceInstallation::kWaitMs));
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
        if (SystemdServiceManager::systemdIsRunning())
            QSKIP("systemd runs this machine");
        ky::test::TestProcess service;
        QProcessEnvironment environment = m_installation.environment();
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
        unit.close();
        ky::test::TestProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(m_analyze, { QStringLiteral("verify"), unit.fileName() });
        const bool ended = verify.waitForFinished(60000);
        *said = verify.readAll();
        return ended && verify.exitCode() == 0 && !said->contains("KestrelYard-service.service:");
    }

    ServiceInstallation m_installation;
    QString m_analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
};

QTEST_GUILESS_MAIN(TestServiceSystemd)
#include "tst_servicesystemd.moc"
