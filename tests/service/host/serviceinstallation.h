#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "tests/support/buildpath.h"
#include "tests/support/process/helperuser.h"
#include "tests/support/process/testprocess.h"

// A test installation folder holding the service with its proxy-core library
// and the client driver under the client program's name, with a TMPDIR of its own for the service's pipe.
// The service's children that run as the helper user reach their programs in it.
// A test that runs them elsewhere (in a network namespace of its own) names
// the launcher they are started through; one that needs more beside the
// service copies it in with addProgram.
class ServiceInstallation
{
public:
    static constexpr int kWaitMs = 20000;

    bool create()
    {
        if (!root.isValid())
            return false;
        if (const QString missing = ky::test::ensureHelperUser(); !missing.isEmpty()) {
            qWarning().noquote() << missing;
            return false;
        }
        folder = root.filePath(installFolder);
        tmp = root.filePath(QStringLiteral("tmp"));
        return QDir().mkpath(folder) && QDir().mkpath(tmp)
            && QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                                      | QFile::ExeOther)
            && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
            && QFile::copy(ky::test::buildPath("KY_SERVICE_BINARY"), servicePath())
            && QFile::copy(ky::test::buildPath("KY_CLIENT_DRIVER"), driverPath())
            && QFile::copy(ky::test::buildPath("KY_CORE_LIBRARY"), coreLibraryPath());
    }

    // The product as installed in its program folder instead of a test
    // installation: its programs keep their sockets, settings and filter
    // table where the product does, for a test that runs them in a mount
    // namespace of its own.
    bool useInstalled(const QString &programFolder)
    {
        folder = programFolder;
        tmp = root.filePath(QStringLiteral("tmp"));
        installed = true;
        return root.isValid() && QDir().mkpath(tmp);
    }

    // Copies the file into the folder under this name, keeping it executable.
    bool addProgram(const QString &source, const QString &name) const
    {
        return QFile::copy(source, folder + QLatin1Char('/') + name);
    }

    QString servicePath() const { return folder + QStringLiteral("/KestrelYard-service"); }
    QString driverPath() const { return folder + QStringLiteral("/KestrelYard"); }
    QString coreLibraryPath() const { return folder + QStringLiteral("/libKYCore.so"); }
    // The service keeps its sockets in its run-time folder, which a test
    // build keeps in the temporary folder.
    QString runtimePath() const
    {
        if (installed)
            return QStringLiteral("/run/kestrelyard");
        return runtimeFolder.isEmpty() ? tmp + QStringLiteral("/kestrelyard") : runtimeFolder;
    }
    QString socketPath() const { return runtimePath() + QStringLiteral("/KestrelYardIpcInterface"); }
    QString machineSettingsPath() const { return root.filePath(QStringLiteral("machine")); }
    QString filterTablePath() const { return root.filePath(QStringLiteral("filter-table.json")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!installed) {
            env.insert(QStringLiteral("TMPDIR"), tmp);
            env.insert(QStringLiteral("KY_MACHINE_SETTINGS_DIR"), machineSettingsPath());
            env.insert(QStringLiteral("KY_FILTER_TABLE_FILE"), filterTablePath());
            // The machine's logind, where one runs, knows none of the users a
            // test makes: the service is told there is no logind unless a test
            // lays logind's records of its own ("KY_NO_LOGIND" empty), and the
            // first caller takes its protection.
            env.insert(QStringLiteral("KY_NO_LOGIND"), QStringLiteral("1"));
        }
        if (!runtimeFolder.isEmpty())
            env.insert(QStringLiteral("KY_RUNTIME_DIR"), runtimeFolder);
        for (auto it = extraEnvironment.constBegin(); it != extraEnvironment.constEnd(); ++it)
            env.insert(it.key(), it.value());
        for (const QString &name : unsetEnvironment)
            env.remove(name);
        return env;
    }

    // Starts "KestrelYard-service -e" and waits until it serves the client.
    bool startService(QProcess &service) const
    {
        service.setProcessEnvironment(environment());
        service.setProcessChannelMode(serviceChannels);
        if (serviceChannels == QProcess::ForwardedErrorChannel)
            service.setStandardOutputFile(QProcess::nullDevice());
        startProgram(service, servicePath(), { QStringLiteral("-e") });
        if (!service.waitForStarted(kWaitMs))
            return false;
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired() && service.state() == QProcess::Running) {
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            if (probe.waitForConnected(200)) {
                probe.abort();
                // The client is served once the whole start is done.
                const QList<QJsonObject> replies = drive(driverPath(), { QStringLiteral("connect") });
                return !replies.isEmpty() && replies.first().value(QStringLiteral("ok")).toBool();
            }
            QTest::qWait(20);
        }
        return false;
    }

    // SIGTERM, which runs the service's stop sequence; SIGKILL when it does not end.
    static void stop(QProcess &service)
    {
        ::kill(pid_t(service.processId()), SIGTERM);
        if (!service.waitForFinished(kWaitMs)) {
            ::kill(pid_t(service.processId()), SIGKILL);
            service.waitForFinished(kWaitMs);
        }
    }

    int runService(const QStringList &arguments) const
    {
        ky::test::TestProcess process;
        process.setProcessEnvironment(environment());
        process.start(servicePath(), arguments);
        if (!process.waitForFinished(kWaitMs))
            return -1000;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
    }

    // Runs the driver at path with these commands; one object per command.
    QList<QJsonObject> drive(const QString &path, const QStringList &commands, int waitMs = kWaitMs) const
    {
        ky::test::TestProcess driver;
        driver.setProcessEnvironment(environment());
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startProgram(driver, path, {});
        driver.write(commands.join(QLatin1Char('\n')).toUtf8() + '\n');
        driver.closeWriteChannel();
        QList<QJsonObject> replies;
        if (!driver.waitForFinished(waitMs))
            return replies;
        for (const QByteArray &line : driver.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                replies.append(QJsonDocument::fromJson(line).object());
        }
        return replies;
    }

    // A driver kept running, for a test that looks around between commands.
    bool openDriver(QProcess &driver) const
    {
        driver.setProcessEnvironment(environment());
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startProgram(driver, driverPath(), {});
        return driver.waitForStarted(kWaitMs);
    }

    // One command to an open driver and its reply; empty when none came in
    // waitMs. Lines that are no reply (the client's log) are passed over.
    // The driver's answer; without one, an object that says only why, which
    // a failing check prints.
    static QJsonObject ask(QProcess &driver, const QString &command, int waitMs = kWaitMs)
    {
        driver.write(command.toUtf8() + '\n');
        return awaitReply(driver, waitMs);
    }

    // The reply to a command written earlier, as ask() waits for it.
    static QJsonObject awaitReply(QProcess &driver, int waitMs = kWaitMs)
    {
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            while (driver.canReadLine()) {
                const QJsonObject reply = QJsonDocument::fromJson(driver.readLine()).object();
                if (reply.contains(QStringLiteral("cmd")))
                    return reply;
            }
            if (driver.state() != QProcess::Running)
                return noAnswer(QStringLiteral("the driver ended (exit code %1, %2)")
                                    .arg(driver.exitCode())
                                    .arg(driver.exitStatus() == QProcess::CrashExit ? "crashed" : "exited"));
            if (deadline.hasExpired() || !driver.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
                if (driver.state() != QProcess::Running)
                    continue;
                return noAnswer(QStringLiteral("no answer within %1 ms").arg(waitMs));
            }
        }
    }

    static QJsonObject noAnswer(const QString &why)
    {
        return {{QStringLiteral("noAnswer"), why}};
    }

    // The kill switch's filter table as the service left it on the machine;
    // empty while it never wrote one.
    QByteArray filterTable() const
    {
        QFile file(filterTablePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts the program directly, or through the launcher when one is set.
    void startProgram(QProcess &process, const QString &program, const QStringList &arguments) const
    {
        if (launcher.isEmpty())
            process.start(program, arguments);
        else
            process.start(launcher.first(), launcher.mid(1) + QStringList { program } + arguments);
    }

    QTemporaryDir root;
    // Where in root the programs lie; set before create().
    QString installFolder = QStringLiteral("install");
    QString folder;
    QString tmp;
    // A command the service and the driver run under, its program first;
    // it must replace itself with them, so that the pids stay theirs.
    QStringList launcher;
    QHash<QString, QString> extraEnvironment;
    // Settings the programs run without (HOME, as under the service's unit).
    QStringList unsetEnvironment;
    // The service's run-time folder when not the test build's own in tmp.
    QString runtimeFolder;
    // The product in its program folder (useInstalled).
    bool installed = false;
    // Where the service's output goes: its errors to the test's by default;
    // a test that reads its log merges them.
    QProcess::ProcessChannelMode serviceChannels = QProcess::ForwardedErrorChannel;
};
