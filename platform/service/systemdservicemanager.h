#pragma once

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include "platform/service/servicemanager.h"

namespace corvel {

// systemd as the service manager. The control forms go through systemctl
// and work only where systemd runs the machine (PID 1); the service's own
// run reports its state on the notification socket systemd gives a Type=notify
// unit (NOTIFY_SOCKET): READY=1 once it serves, STOPPING=1 and a STATUS line
// for every stop step. The run takes the socket out of the environment, so
// that the programs the service starts (OpenVPN among them) do not report
// on it as if they were the service.
class SystemdServiceManager : public ServiceManager
{
public:
    struct Settings
    {
        QString unitFolder = QStringLiteral("/etc/systemd/system");
        QString systemctl = QStringLiteral("/usr/bin/systemctl");
    };

    SystemdServiceManager();
    explicit SystemdServiceManager(Settings settings);

    bool isAvailable() const override;
    QString unavailableReason() const override;
    QString refusalOf(const ServiceInstallation &installation) const override;
    platform::Status install(const ServiceInstallation &installation) override;
    platform::Status uninstall(const QString &name) override;
    bool isInstalled(const QString &name) override;
    // The unit file holds the unit this installation writes.
    bool isInstalledAs(const ServiceInstallation &installation) override;
    bool isRunning(const QString &name) override;
    platform::Status start(const QString &name, const QStringList &arguments) override;
    platform::Status control(const QString &name, quint32 code) override;
    platform::Result<bool> runDispatcher(const QString &name,
                                         const std::function<void(const QStringList &)> &serviceMain) override;
    platform::Status registerControlHandler(const QString &name, const std::function<void(quint32)> &handler) override;
    void reportStatus(const ServiceStatusReport &status) override;
    void reportErrorEvent(const QString &name, const QString &message) override;

    // The notification message for this status; empty when there is none.
    static QByteArray notification(const ServiceStatusReport &status, const ServiceStatusReport &previous);
    // Whether systemd runs this machine.
    static bool systemdIsRunning();
    // Whether systemd started this process as a Type=notify service.
    bool startedBySystemd() const;

private:
    QString unitPath(const QString &name) const;
    // "systemctl <verb>" refused with its exit code, or ETIMEDOUT.
    platform::Status systemctl(const QStringList &arguments) const;
    // Refused in words when systemd does not run this machine.
    static platform::Status systemdRuns();

    Settings settings;
    // NOTIFY_SOCKET as the process found it.
    const QByteArray notifySocket;
    QMutex mutex;
    QWaitCondition stoppedCondition;
    bool dispatching = false;
    bool stopped = false;
    ServiceStatusReport lastReport;
};

} // namespace corvel
