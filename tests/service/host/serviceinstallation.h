#pragma once

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// A test installation folder holding the service with its proxy-core library
// and the client driver under the client program's name, with a TMPDIR of its own for the service's pipe.
class ServiceInstallation
{
public:
    static constexpr int kWaitMs = 20000;

    bool create()
    {
        if (!root.isValid())
            return false;
        folder = root.filePath(QStringLiteral("install"));
        tmp = root.filePath(QStringLiteral("tmp"));
        return QDir().mkpath(folder) && QDir().mkpath(tmp)
            && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
            && QFile::copy(QStringLiteral(KY_SERVICE_BINARY), servicePath())
            && QFile::copy(QStringLiteral(KY_CLIENT_DRIVER), driverPath())
            && QFile::copy(QStringLiteral(KY_CORE_LIBRARY), coreLibraryPath());
    }

    QString servicePath() const { return folder + QStringLiteral("/KestrelYard-service"); }
    QString driverPath() const { return folder + QStringLiteral("/KestrelYard"); }
    QString coreLibraryPath() const { return folder + QStringLiteral("/libKYCore.so"); }
    QString socketPath() const { return tmp + QStringLiteral("/local:KestrelYardIpcInterface"); }
    QString machineSettingsPath() const { return root.filePath(QStringLiteral("machine")); }
    QString filterTablePath() const { return root.filePath(QStringLiteral("filter-table.json")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("KY_MACHINE_SETTINGS_DIR"), machineSettingsPath());
        env.insert(QStringLiteral("KY_FILTER_TABLE_FILE"), filterTablePath());
        return env;
    }

    // Starts "KestrelYard-service -e" and waits until it serves the client.
    bool startService(QProcess &service) const
    {
        service.setProcessEnvironment(environment());
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.setStandardOutputFile(QProcess::nullDevice());
        service.start(servicePath(), { QStringLiteral("-e") });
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
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(servicePath(), arguments);
        if (!process.waitForFinished(kWaitMs))
            return -1000;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
    }

    // Runs the driver at path with these commands; one object per command.
    QList<QJsonObject> drive(const QString &path, const QStringList &commands, int waitMs = kWaitMs) const
    {
        QProcess driver;
        driver.setProcessEnvironment(environment());
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(path);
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

    // The kill switch's filter table as the service left it on the machine;
    // empty while it never wrote one.
    QByteArray filterTable() const
    {
        QFile file(filterTablePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root;
    QString folder;
    QString tmp;
};
