/*
 * Starts a program through two forks, so that it ends up as an orphan the caller never has to
 * reap. A pipe carries an errno back from either child; its write end closes by itself when execve
 * succeeds, so silence means success. The caller prepares all texts and lists beforehand, then
 * reaps the middle child and reads the pipe.
 */
#include "platform/shell/userprocessstart.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace corvel::platform {

namespace {

// The pointers lead into the byte arrays of texts, so that list must outlive the result and stay
// unchanged. The closing null is how execve finds the end.
std::vector<char *> pointers(QByteArrayList &texts)
{
    std::vector<char *> list;
    list.reserve(std::size_t(texts.size()) + 1);
    for (QByteArray &text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

[[noreturn]] void failChild(int report, int error)
{
    // _exit, unlike exit, runs no exit handlers and flushes no buffers, which in a forked child
    // are copies of the caller's.
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Runs in the forked child: only calls that are safe after fork.
[[noreturn]] void becomeProgram(const char *program, char *const *argv, char *const *envp, const char *folder,
                                const ProcessCredentials &user, const std::vector<gid_t> &groups, int report)
{
    if (::chdir(folder) != 0)
        failChild(report, errno);
    // A process that already is the user skips the switch, since setgroups needs a privilege an
    // ordinary user lacks.
    const bool sameUser = ::getuid() == user.realUserId && ::geteuid() == user.realUserId
                          && ::getgid() == user.realGroupId;
    if (!sameUser) {
        // The user id goes last: once it is given up, the process may no longer set its groups.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid_t(user.realGroupId)) != 0
            || ::setuid(uid_t(user.realUserId)) != 0)
            failChild(report, errno);
    }
    ::execve(program, argv, envp);
    failChild(report, errno);
}

} // namespace

int startDetachedAsUser(const QString &program, const QStringList &arguments, const QString &folder,
                        const ProcessCredentials &user, const QByteArrayList &environment)
{
    // Everything the child needs is made before the fork.
    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray folderPath = QFile::encodeName(folder);
    QByteArrayList argumentTexts { programPath };
    for (const QString &argument : arguments)
        argumentTexts.append(argument.toLocal8Bit());
    QByteArrayList environmentTexts = environment;
    const std::vector<char *> argv = pointers(argumentTexts);
    const std::vector<char *> envp = pointers(environmentTexts);
    const std::vector<gid_t> groups(user.groups.cbegin(), user.groups.cend());

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (child == 0) {
        ::close(report[0]);
        // The middle child exits as soon as the second fork is done, which leaves the program to
        // be adopted by init or a subreaper.
        const pid_t program = ::fork();
        if (program < 0)
            failChild(report[1], errno);
        if (program > 0)
            ::_exit(0);
        becomeProgram(programPath.constData(), argv.data(), envp.data(), folderPath.constData(), user, groups,
                      report[1]);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word once the program replaced the child.
    int error = 0;
    // The read ends when an errno arrives or when all write ends are closed. That is why the
    // caller closes its own copy first; otherwise a successful start would block here forever.
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // A full int means that a step failed. A zero would look like success to the caller, so it
    // becomes EIO.
    if (got == ssize_t(sizeof error))
        return error == 0 ? EIO : error;
    // Covers a middle child that ended without a report, for example one killed by a signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ECHILD;
    return 0;
}

} // namespace corvel::platform
