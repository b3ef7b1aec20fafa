/*
 * Drives a service through systemd from two sides. The control side writes the unit file and runs
 * systemctl for each change, after asking sd_booted whether systemd runs the machine. The other
 * side works in the process systemd started: runDispatcher calls the service's main function and
 * then sleeps until reportStatus is given a Stopped state, while reports become datagrams on the
 * notification socket. The mutex guards lastReport and the two flags that tie these calls
 * together, so reports may come from another thread than the one that waits.
 */
#include "platform/service/systemdservicemanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <systemd/sd-daemon.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/service/systemdunit.h"

namespace corvel {

namespace {

constexpr int kSystemctlWaitMs = 90000;

QString unitName(const QString &name)
{
    return name + QStringLiteral(".service");
}

// One datagram to systemd's notification socket, a path or an abstract name
// written with a leading "@"; systemd learns the sender from the kernel.
bool sendNotification(const QByteArray &socketName, const QByteArray &message)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An empty name fails here too, as it starts with neither character. A name that fills
    // sun_path to the last byte passes, because the kernel gets the exact length below and needs
    // no closing zero.
    if ((!socketName.startsWith('/') && !socketName.startsWith('@'))
        || size_t(socketName.size()) > sizeof(address.sun_path)) {
        errno = EINVAL;
        return false;
    }
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Counts only the bytes of the name: "/run/systemd/notify" gives 2 + 19 = 21. With the whole
    // structure's size, the zeros behind an abstract name would become part of it.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socketName.size()));
    const ssize_t sent = ::sendto(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&address), length);
    // close may change errno, and reportStatus prints it after a failed send.
    const int error = errno;
    ::close(fd);
    errno = error;
    return sent == message.size();
}

// The service's own text goes first; a state with neither text nor wording gives an empty string,
// and notification() then writes no STATUS line.
QString stateText(const ServiceStatusReport &status)
{
    if (!status.text.isEmpty())
        return status.text;
    switch (status.state) {
    case ServiceState::StartPending: return QStringLiteral("Starting");
    case ServiceState::Running: return QStringLiteral("Running");
    case ServiceState::StopPending: return QStringLiteral("Stopping");
    case ServiceState::Stopped: return QStringLiteral("Stopped with exit code %1").arg(status.exitCode);
    default: return {};
    }
}

QString unitTextFor(const ServiceInstallation &installation)
{
    return systemdUnitText(installation.executablePath,
                           installation.description.isEmpty() ? installation.displayName : installation.description);
}

} // namespace

SystemdServiceManager::SystemdServiceManager() : SystemdServiceManager(Settings{}) {}

// NOTIFY_SOCKET is read once here, so startedBySystemd() and reportStatus() still have it after
// runDispatcher has taken it out of the environment.
SystemdServiceManager::SystemdServiceManager(Settings settings)
    : settings(std::move(settings)), notifySocket(qgetenv("NOTIFY_SOCKET"))
{
}

bool SystemdServiceManager::systemdIsRunning()
{
    // sd_booted returns a negative errno when it cannot tell, which counts as not running.
    return sd_booted() > 0;
}

bool SystemdServiceManager::startedBySystemd() const
{
    return !notifySocket.isEmpty();
}

bool SystemdServiceManager::isAvailable() const
{
    // The service's own run needs only the socket, so that is enough even where sd_booted says no.
    return systemdIsRunning() || startedBySystemd();
}

QString SystemdServiceManager::unavailableReason() const
{
    if (systemdIsRunning())
        return {};
    return QStringLiteral("systemd does not run this machine (PID 1 is another program), so the service cannot be "
                          "registered, started or stopped through it; run the service in a console with -e instead.");
}

QString SystemdServiceManager::unitPath(const QString &name) const
{
    return settings.unitFolder + QLatin1Char('/') + unitName(name);
}

platform::Status SystemdServiceManager::systemdRuns()
{
    if (systemdIsRunning())
        return {};
    return platform::Failure::refused("sd_booted", "systemd does not run this machine");
}

platform::Status SystemdServiceManager::systemctl(const QStringList &arguments) const
{
    const std::string call = "systemctl " + arguments.value(0).toStdString();
    QProcess process;
    // systemctl's own messages go to this process's output, so a refusal below carries only the
    // exit code.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(settings.systemctl, arguments);
    if (!process.waitForStarted(kSystemctlWaitMs))
        return platform::Failure::refused(call, process.errorString().toStdString());
    if (!process.waitForFinished(kSystemctlWaitMs)) {
        // Ends only systemctl, not a job it has already handed to systemd; the second wait
        // collects the killed process before the QProcess goes.
        process.kill();
        process.waitForFinished();
        return platform::Failure::system(call, ETIMEDOUT);
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return platform::Failure::refused(call, "it crashed");
    if (process.exitCode() != 0)
        return platform::Failure::refused(call, "exit code " + std::to_string(process.exitCode()));
    return {};
}

QString SystemdServiceManager::refusalOf(const ServiceInstallation &installation) const
{
    if (!installation.account.isEmpty())
        return QStringLiteral("The service runs as root under systemd: it takes no account.");
    if (!systemdAcceptsExecutablePath(installation.executablePath))
        return QStringLiteral("systemd runs a program only from an absolute path without quotes, backslashes or "
                              "control characters: %1")
            .arg(installation.executablePath);
    return {};
}

platform::Status SystemdServiceManager::install(const ServiceInstallation &installation)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    // The service needs root: it runs under no other account.
    if (const QString refusal = refusalOf(installation); !refusal.isEmpty())
        return platform::Failure::refused("install", refusal.toStdString());
    // A minimal system may have no unit of the administrator's yet.
    if (!QDir().mkpath(settings.unitFolder))
        return platform::Failure::refused("mkpath", "the unit folder cannot be made: " + settings.unitFolder.toStdString());
    // QSaveFile writes to a temporary file and renames it at commit, so a return before that
    // leaves an earlier unit of this name as it was.
    QSaveFile unit(unitPath(installation.name));
    if (!unit.open(QIODevice::WriteOnly))
        return platform::Failure::refused("open", unit.errorString().toStdString());
    const QByteArray text = unitTextFor(installation).toUtf8();
    if (unit.write(text) != text.size()
        || !unit.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        || !unit.commit())
        return platform::Failure::refused("write", unit.errorString().toStdString());
    // systemd must read the folder again before it knows the new text. If this or enable fails,
    // the unit file stays, so isInstalled() already answers true.
    if (platform::Status reloaded = systemctl({ QStringLiteral("daemon-reload") }); !reloaded)
        return reloaded;
    return systemctl({ QStringLiteral("enable"), unitName(installation.name) });
}

platform::Status SystemdServiceManager::uninstall(const QString &name)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    // A unit that is not enabled any more is still removed.
    (void)systemctl({ QStringLiteral("disable"), unitName(name) });
    QFile unit(unitPath(name));
    // A missing file fails as well, so a second uninstall is refused here.
    if (!unit.remove())
        return platform::Failure::refused("remove", unit.errorString().toStdString());
    // A unit whose last stop failed would linger as a failed unit of no
    // file; one that did not fail has nothing to reset.
    (void)systemctl({ QStringLiteral("reset-failed"), unitName(name) });
    return systemctl({ QStringLiteral("daemon-reload") });
}

bool SystemdServiceManager::isInstalled(const QString &name)
{
    return systemdIsRunning() && QFileInfo::exists(unitPath(name));
}

bool SystemdServiceManager::isInstalledAs(const ServiceInstallation &installation)
{
    QFile unit(unitPath(installation.name));
    return systemdIsRunning() && unit.open(QIODevice::ReadOnly) && unit.readAll() == unitTextFor(installation).toUtf8();
}

bool SystemdServiceManager::isRunning(const QString &name)
{
    // is-active exits with 0 only for an active unit. A systemctl that cannot start or times out
    // gives false too, so false does not prove that the service has stopped.
    return systemdIsRunning() && systemctl({ QStringLiteral("is-active"), QStringLiteral("--quiet"), unitName(name) });
}

platform::Status SystemdServiceManager::start(const QString &name, const QStringList &)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    // A unit takes no arguments: the service runs as its unit says.
    return systemctl({ QStringLiteral("start"), unitName(name) });
}

platform::Status SystemdServiceManager::control(const QString &name, quint32 code)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    if (code == ServiceControlCode::Stop)
        return systemctl({ QStringLiteral("stop"), unitName(name) });
    return platform::Failure::refused("control", "the service accepts the stop control only");
}

platform::Result<bool> SystemdServiceManager::runDispatcher(const QString &,
                                                            const std::function<void(const QStringList &)> &serviceMain)
{
    // False means that serviceMain was not called, which leaves the caller free to run the service
    // another way.
    if (!startedBySystemd())
        return false;
    // The socket is the service's own: no child inherits it.
    qunsetenv("NOTIFY_SOCKET");
    {
        // Set before serviceMain, which needs dispatching for registerControlHandler and may
        // report Stopped before it returns; clearing stopped any later would lose that report and
        // wait forever. The lock ends with this block because those calls take the same mutex.
        QMutexLocker lock(&mutex);
        dispatching = true;
        stopped = false;
    }
    serviceMain({});
    // Like a service manager's dispatcher, this returns when the service
    // has reported itself stopped.
    QMutexLocker lock(&mutex);
    // The loop covers a spurious wake-up, and a stop reported before this point skips the wait.
    while (!stopped)
        stoppedCondition.wait(&mutex);
    dispatching = false;
    return true;
}

platform::Status SystemdServiceManager::registerControlHandler(const QString &, const std::function<void(quint32)> &)
{
    // systemd's only control is the termination signal, which the service
    // itself turns into its stop.
    QMutexLocker lock(&mutex);
    if (!dispatching)
        return platform::Failure::refused("registerControlHandler", "systemd did not start this process");
    return {};
}

// Compares two reports so that READY=1 and STOPPING=1 go out on the change of state alone. From
// StartPending to Running, with no text of the service's own, it gives the lines "READY=1" and
// "STATUS=Running"; the same report again gives an empty message.
QByteArray SystemdServiceManager::notification(const ServiceStatusReport &status,
                                               const ServiceStatusReport &previous)
{
    QByteArrayList lines;
    if (status.state == ServiceState::Running && previous.state != ServiceState::Running)
        lines << QByteArrayLiteral("READY=1");
    if (status.state == ServiceState::StopPending && previous.state != ServiceState::StopPending)
        lines << QByteArrayLiteral("STOPPING=1");
    const QString text = stateText(status);
    // Newlines separate the assignments, so one inside the text becomes a space; otherwise the
    // rest of the text would be read as a further assignment.
    if (!text.isEmpty() && (text != stateText(previous) || lines.size() > 0))
        lines << QByteArrayLiteral("STATUS=") + text.toUtf8().replace('\n', ' ');
    return lines.join('\n');
}

void SystemdServiceManager::reportStatus(const ServiceStatusReport &status)
{
    QByteArray message;
    {
        QMutexLocker lock(&mutex);
        // Comparing and storing under one lock gives each report the one before it as its
        // predecessor, whatever thread it comes from.
        message = notification(status, lastReport);
        lastReport = status;
    }
    if (!message.isEmpty() && !sendNotification(notifySocket, message))
        qWarning().noquote() << "Cannot tell systemd the service's state:" << QString::fromLocal8Bit(std::strerror(errno));
    // Woken after the send, so the last STATUS has been handed over before runDispatcher returns
    // and the process may end.
    if (status.state == ServiceState::Stopped) {
        QMutexLocker lock(&mutex);
        stopped = true;
        stoppedCondition.wakeAll();
    }
}

void SystemdServiceManager::reportErrorEvent(const QString &name, const QString &message)
{
    // systemd keeps the service's standard error in its journal.
    qCritical().noquote() << name << message;
}

} // namespace corvel
