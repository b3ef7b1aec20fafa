#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lab.h"
#include "tests/support/sandbox/ownnamespaces.h"

// ky-lab: the developer's lab that `./scripts/start.sh --lab` starts; see lab.h.
// Runs as root. --observe writes the client's observed lines to standard
// error (for a test that drives the window); --restore-delays gives the
// client's test build the waits between its restore tries.

namespace {

int s_signalPipe[2] = { -1, -1 };

void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP stop the lab in order; the first process of a
// pid namespace gets only the signals it handles.
bool handleStopSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signal, &action, nullptr);
    return true;
}

// Processes still in the lab's pid namespace besides the lab itself; they end
// with it, and are named so that a part that does not stop is seen.
QStringList leftoverProcesses()
{
    QStringList left;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
    for (const QString &pid : pids) {
        if (pid.toLongLong() == ::getpid())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly))
            left << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(comm.readAll().trimmed()), pid);
    }
    return left;
}

int runLab(int argc, char **argv, const Lab::Options &options)
{
    // The lab ends when the command that started it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    if (!handleStopSignals()) {
        std::fprintf(stderr, "lab: cannot watch for signals\n");
        return 70;
    }
    int code = 0;
    {
        Lab lab(options);
        QSocketNotifier stopSignals(s_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&stopSignals, &QSocketNotifier::activated, &lab, [&] {
            char byte = 0;
            [[maybe_unused]] const ssize_t read = ::read(s_signalPipe[0], &byte, 1);
            std::fprintf(stdout, "lab: %s received; ending the lab\n", strsignal(byte));
            std::fflush(stdout);
            lab.stop();
            app.quit();
        });
        QObject::connect(&lab, &Lab::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        if (const QString error = lab.start(); !error.isEmpty()) {
            std::fprintf(stderr, "lab: cannot start: %s\n", qPrintable(error));
            code = 1;
        } else {
            app.exec();
            code = lab.exitCode();
        }
    }
    if (const QStringList left = leftoverProcesses(); !left.isEmpty())
        std::fprintf(stdout, "lab: ending what is left in its pid namespace: %s\n", qPrintable(left.join(", ")));
    std::fprintf(stdout, "lab: removed: its network namespaces, processes and files are gone\n");
    std::fflush(stdout);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    Lab::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--observe") == 0) {
            options.observe = true;
        } else if (std::strncmp(argv[i], "--restore-delays=", 17) == 0) {
            options.restoreDelays = QString::fromLatin1(argv[i] + 17);
        } else {
            std::fprintf(stderr, "usage: %s [--observe] [--restore-delays=MS[,MS...]]\n", argv[0]);
            return 2;
        }
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "lab: run it as root: it makes network namespaces and runs the service\n");
        return 1;
    }
    // Fresh folders for the network namespaces and their files: nothing of
    // the lab is seen outside or outlives it.
    const OwnNamespaces own { "ky-lab", { "/run/netns", "/etc/netns" } };
    return runInOwnNamespaces(own, [&](const std::string &refused) {
        if (!refused.empty()) {
            std::fprintf(stderr, "lab: %s\n", refused.c_str());
            return 70;
        }
        return runLab(argc, argv, options);
    });
}
