/*
 * Registers, removes, starts, stops and looks up a service's unit by writing its file and running
 * systemctl. Each change first asks systemdRuns() and is refused where systemd does not run the
 * machine; the queries answer false there. The class keeps no state but its settings, so what is
 * installed or active is looked up afresh in each call. install() enables the service without
 * starting it, and stop() asks again whether the unit is active before it reports success.
 */
#include "platform/service/systemdunits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <systemd/sd-daemon.h>

#include <cerrno>
#include <string>

#include "platform/service/systemdunit.h"

namespace corvel {

namespace {

// In milliseconds, and applied to the start and to the end of systemctl separately, so one call
// may block for more than 90 seconds.
constexpr int kSystemctlWaitMs = 90000;

QString unitName(const QString &name)
{
    return name + QStringLiteral(".service");
}

// install() writes this text and isInstalledAs() compares with it, so both must go on using this
// one function. The name stands in for an empty description.
QByteArray unitText(const ServiceUnit &unit)
{
    return systemdUnitText(unit.executablePath, unit.description.isEmpty() ? unit.name : unit.description).toUtf8();
}

// Refused in words when systemd does not run this machine.
platform::Status systemdRuns()
{
    if (SystemdUnits::systemdIsRunning())
        return {};
    return platform::Failure::refused("sd_booted", "systemd does not run this machine");
}

} // namespace

SystemdUnits::SystemdUnits(Settings settings) : settings(std::move(settings)) {}

bool SystemdUnits::systemdIsRunning()
{
    return sd_booted() > 0;
}

QString SystemdUnits::unavailableReason() const
{
    if (systemdIsRunning())
        return {};
    return QStringLiteral("systemd does not run this machine (PID 1 is another program), so the service cannot be "
                          "registered, started or stopped through it; run the service in a console with -e instead.");
}

QString SystemdUnits::unitPath(const QString &name) const
{
    return settings.unitFolder + QLatin1Char('/') + unitName(name);
}

platform::Status SystemdUnits::systemctl(const QStringList &arguments) const
{
    const std::string call = "systemctl " + arguments.value(0).toStdString();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(settings.systemctl, arguments);
    if (!process.waitForStarted(kSystemctlWaitMs))
        return platform::Failure::refused(call, process.errorString().toStdString());
    if (!process.waitForFinished(kSystemctlWaitMs)) {
        // Killing systemctl ends the wait, not a job it has already handed to systemd: after
        // ETIMEDOUT a start or stop may still finish.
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

QString SystemdUnits::refusalOf(const ServiceUnit &unit) const
{
    if (!systemdAcceptsExecutablePath(unit.executablePath))
        return QStringLiteral("systemd runs a program only from an absolute path without quotes, backslashes or "
                              "control characters: %1")
            .arg(unit.executablePath);
    return {};
}

platform::Status SystemdUnits::install(const ServiceUnit &unit)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    if (const QString refusal = refusalOf(unit); !refusal.isEmpty())
        return platform::Failure::refused("install", refusal.toStdString());
    // A minimal system may have no unit of the administrator's yet.
    if (!QDir().mkpath(settings.unitFolder))
        return platform::Failure::refused("mkpath", "the unit folder cannot be made: " + settings.unitFolder.toStdString());
    // The text goes to a temporary file that takes the unit's name at commit, so a failed write
    // leaves an installed unit whole.
    QSaveFile file(unitPath(unit.name));
    if (!file.open(QIODevice::WriteOnly))
        return platform::Failure::refused("open", file.errorString().toStdString());
    const QByteArray text = unitText(unit);
    if (file.write(text) != text.size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        || !file.commit())
        return platform::Failure::refused("write", file.errorString().toStdString());
    // From here on the new file is in place: a refused reload or enable does not take it back.
    if (platform::Status reloaded = systemctl({ QStringLiteral("daemon-reload") }); !reloaded)
        return reloaded;
    return systemctl({ QStringLiteral("enable"), unitName(unit.name) });
}

platform::Status SystemdUnits::remove(const QString &name)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    // A unit that is not enabled any more is still removed.
    (void)systemctl({ QStringLiteral("disable"), unitName(name) });
    QFile file(unitPath(name));
    // Returning here skips the reload, though the unit may have been disabled by then.
    if (!file.remove())
        return platform::Failure::refused("remove", file.errorString().toStdString());
    // A unit whose last stop failed would linger as a failed unit of no
    // file; one that did not fail has nothing to reset.
    (void)systemctl({ QStringLiteral("reset-failed"), unitName(name) });
    return systemctl({ QStringLiteral("daemon-reload") });
}

bool SystemdUnits::isInstalled(const QString &name) const
{
    // The file alone decides, so a disabled unit still counts as installed.
    return systemdIsRunning() && QFileInfo::exists(unitPath(name));
}

bool SystemdUnits::isInstalledAs(const ServiceUnit &unit) const
{
    QFile file(unitPath(unit.name));
    return systemdIsRunning() && file.open(QIODevice::ReadOnly) && file.readAll() == unitText(unit);
}

bool SystemdUnits::isActive(const QString &name) const
{
    // systemctl's exit code is the answer, and --quiet keeps the state's name out of the forwarded
    // output. A failed or timed-out call reads as not active.
    return systemdIsRunning() && systemctl({ QStringLiteral("is-active"), QStringLiteral("--quiet"), unitName(name) });
}

platform::Status SystemdUnits::start(const QString &name)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    return systemctl({ QStringLiteral("start"), unitName(name) });
}

platform::Status SystemdUnits::stop(const QString &name)
{
    if (platform::Status runs = systemdRuns(); !runs)
        return runs;
    // systemctl returns once the stop job has ended: the service's own stop
    // has finished, or systemd killed it at the unit's stop time-out.
    if (platform::Status stopped = systemctl({ QStringLiteral("stop"), unitName(name) }); !stopped)
        return stopped;
    // The unit may be active although its stop job succeeded, for instance when something started
    // it again at once.
    if (isActive(name))
        return platform::Failure::refused("systemctl stop", "the service still runs");
    return {};
}

} // namespace corvel
