#pragma once

// Every process a test starts goes through here, so that it dies with the
// test: a test that crashes or is killed must not leave a helper holding
// CTest's output pipe, or CTest waits for ever.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>
#include <utility>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ky::test {

// `inChild` runs in the child first, before its death signal is set: a change
// of user or group in the child clears that signal, so it must come last.
inline void dieWithTest(QProcess &process, std::function<void()> inChild = {})
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test, inChild = std::move(inChild)] {
        if (inChild)
            inChild();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended before the signal was set.
        if (::getppid() != test)
            ::_exit(127);
    });
}

// The child runs as the user (with the group of the same number and no
// others), and ends with 126 when it cannot drop to it.
inline void runAsUser(QProcess &process, uid_t user)
{
    dieWithTest(process, [user] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(user)) != 0 || ::setuid(user) != 0)
            ::_exit(126);
    });
}

// A QProcess that dies with the test. Set any child modifier with
// dieWithTest(), never with setChildProcessModifier(), which would drop it.
class TestProcess : public QProcess
{
public:
    explicit TestProcess(QObject *parent = nullptr) : QProcess(parent) { dieWithTest(*this); }
};

// QProcess::execute() for tests: the exit code, -2 when the program cannot
// start, -1 when it crashes.
inline int execute(const QString &program, const QStringList &arguments = {})
{
    TestProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return -2;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// fork and exec for a test that starts a helper before its application
// object exists: the child's pid, or -1.
inline pid_t spawn(const char *file, char *const argv[], const std::function<void()> &inChild = {})
{
    const pid_t test = ::getpid();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (inChild)
        inChild();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != test)
        ::_exit(127);
    ::execvp(file, argv);
    ::_exit(127);
}

} // namespace ky::test
