#include "startupdesk.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/dbus/busname.h"

namespace {

constexpr auto kWindowBound = std::chrono::seconds(60);
// Settled: the process used at most one clock tick over this many samples.
constexpr int kQuietSamples = 5;
constexpr int kSampleMs = 100;
constexpr int kSettleBoundMs = 20000;

// CPU time of all the process's threads so far, in clock ticks; nothing
// once it is gone.
std::optional<qint64> cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name may hold blanks and parentheses: fields count from its end.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13)
        return std::nullopt;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

double ticksToMs(qint64 ticks)
{
    return double(ticks) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// CPU time of all the process's threads so far, in ms, as finely as the
// kernel counts it. The clock ticks of /proc/<pid>/stat are 10 ms, which on a
// start of 150 ms moves a ratio by up to 0.1; the scheduler's run time of
// each thread (/proc/<pid>/task/<tid>/schedstat, in ns) is exact, but only
// for the threads still running, so the ticks, which hold the ended ones
// too, stand when they are more.
std::optional<double> cpuMs(pid_t pid)
{
    const std::optional<qint64> ticks = cpuTicks(pid);
    if (!ticks)
        return std::nullopt;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double runNs = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            runNs += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return std::max(ticksToMs(*ticks), runNs / 1e6);
}

// The process's peak resident memory so far (VmHWM), in MB.
std::optional<double> peakRssMb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return std::nullopt;
}

// Still running (a process that ended is not reaped here, so its usage stays).
bool running(pid_t pid)
{
    siginfo_t info {};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// fork and execve with an environment made before the fork: the child of a
// threaded test may only call what is safe after fork.
pid_t spawn(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
            int outputFd)
{
    std::vector<std::string> argumentBytes { program.toStdString() };
    for (const QString &argument : arguments)
        argumentBytes.push_back(argument.toStdString());
    std::vector<std::string> environmentBytes;
    for (const QString &entry : environment.toStringList())
        environmentBytes.push_back(entry.toStdString());
    std::vector<char *> argv;
    for (std::string &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t test = ::getpid();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    ::dup2(outputFd, 1);
    ::dup2(outputFd, 2);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != test)
        ::_exit(127);
    ::execve(argv.front(), argv.data(), envp.data());
    ::_exit(127);
}

} // namespace

StartupDesk::StartupDesk()
{
    for (const char *name : { "home", "runtime", "tmp" })
        QDir(m_root.path()).mkpath(QString::fromLatin1(name));
    QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

StartupDesk::~StartupDesk()
{
    for (QProcess *process : { static_cast<QProcess *>(&m_keyring), static_cast<QProcess *>(&m_displayServer) }) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
    }
}

// Xvfb on a display number it picks itself, local connections only.
QString StartupDesk::startDisplay()
{
    m_displayServer.setProcessChannelMode(QProcess::SeparateChannels);
    m_displayServer.start(QStringLiteral("Xvfb"), { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                                    "1280x1024x24", "-noreset" });
    if (!m_displayServer.waitForStarted(10000))
        return QStringLiteral("Xvfb did not start");
    QByteArray number;
    while (!number.contains('\n')) {
        if (!m_displayServer.waitForReadyRead(30000))
            return QStringLiteral("Xvfb named no display: ") + QString::fromLocal8Bit(m_displayServer.readAllStandardError());
        number += m_displayServer.readAllStandardOutput();
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return {};
}

QProcessEnvironment StartupDesk::environment(const QString &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the test runner's own desktop, bus or Qt platform.
    for (const QString &name : env.keys()) {
        if (name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("QT_"))
            || name.startsWith(QLatin1String("DBUS_")) || name == QLatin1String("WAYLAND_DISPLAY")
            || name == QLatin1String("XAUTHORITY"))
            env.remove(name);
    }
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    env.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
    return env;
}

QString StartupDesk::start()
{
    if (!m_root.isValid())
        return QStringLiteral("no temporary folder");
    for (const char *tool : { "Xvfb", "dbus-daemon", "gnome-keyring-daemon" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(QString::fromLatin1(tool));
    }
    if (const QString failure = startDisplay(); !failure.isEmpty())
        return failure;
    m_watch = std::make_unique<WindowMapWatch>(m_display);
    if (!m_watch->error().isEmpty())
        return m_watch->error();
    if (const QString failure = m_bus.start(); !failure.isEmpty())
        return failure;

    // The keyring of a user who is logged in: unlocked with the login password.
    m_keyring.setProcessEnvironment(environment(home()));
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    { "--foreground", "--unlock", "--components=secrets" });
    if (!m_keyring.waitForStarted(10000))
        return QStringLiteral("gnome-keyring-daemon did not start");
    m_keyring.write("ky-startup-bench");
    m_keyring.closeWriteChannel();
    // The password reaches the daemon only through the event loop or this wait.
    m_keyring.waitForBytesWritten(10000);
    const QDBusConnection bus = m_bus.connect(QStringLiteral("startupdesk"));
    if (!corvel::test::waitForBusName(bus, QStringLiteral("org.freedesktop.secrets"), m_keyring, 30000))
        return QStringLiteral("gnome-keyring-daemon did not come onto the bus");
    return {};
}

QString StartupDesk::freshHome()
{
    const QString path = m_root.filePath(QStringLiteral("home-%1").arg(++m_homes));
    QDir().mkpath(path);
    return path;
}

std::optional<StartupFigures> StartupDesk::measure(const QString &program, const QStringList &arguments,
                                                   const QString &home, QString *failure)
{
    const QString logPath = m_root.filePath(QFileInfo(program).fileName() + QStringLiteral(".log"));
    const int log = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) {
        *failure = QStringLiteral("cannot open %1").arg(logPath);
        return std::nullopt;
    }
    const QProcessEnvironment env = environment(home);
    const qint64 started = monotonicMicroseconds();
    const pid_t pid = spawn(program, arguments, env, log);
    ::close(log);
    if (pid < 0) {
        *failure = QStringLiteral("fork failed");
        return std::nullopt;
    }

    StartupFigures figures;
    const auto use = [pid, started](StartupFigures::Use *into, qint64 at) {
        into->wallMs = double(at - started) / 1000.0;
        into->cpuMs = cpuMs(pid).value_or(0);
        into->peakRssMb = peakRssMb(pid).value_or(0);
    };
    const std::optional<WindowMapWatch::FirstWindow> shown = m_watch->waitForFirstWindow(
        pid, kWindowBound, [pid] { return running(pid); },
        [&] { use(&figures.mapped, monotonicMicroseconds()); });
    if (shown) {
        use(&figures.drawn, shown->drawn);
        // What the start still does after the first frame counts in the
        // settled figures.
        qint64 lastTicks = cpuTicks(pid).value_or(0);
        qint64 busyUntil = monotonicMicroseconds();
        int quiet = 0;
        for (int waited = 0; quiet < kQuietSamples && waited < kSettleBoundMs && running(pid); waited += kSampleMs) {
            QThread::msleep(kSampleMs);
            const qint64 ticks = cpuTicks(pid).value_or(lastTicks);
            quiet = ticks - lastTicks <= 1 ? quiet + 1 : 0;
            if (quiet == 0) {
                lastTicks = ticks;
                busyUntil = monotonicMicroseconds();
            }
        }
        figures.settled.wallMs = double(busyUntil - started) / 1000.0;
    }
    const bool ranToWindow = shown && running(pid);
    ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!ranToWindow) {
        *failure = QStringLiteral("%1 showed no window (see %2)").arg(program, logPath);
        return std::nullopt;
    }
    figures.settled.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
                            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    figures.settled.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    return figures;
}
