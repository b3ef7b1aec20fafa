/*
 * Runs a callback as process 1 of fresh pid and mount namespaces while the calling process waits
 * outside. The caller first makes the mount points, then unshares the pid namespace and forks; the
 * child makes its own mount namespace, lays the private folders and exits with the callback's
 * result. The caller passes signals on, removes the mount points it made and returns that result.
 * A step that fails before the child exists runs the callback in the calling process instead, with
 * the reason.
 */
#include "ownnamespaces.h"
#include "privatefolders.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Read by the signal handler; above 0 only once the fork has succeeded.
pid_t s_run = -1;

void forwardSignal(int signal)
{
    if (s_run > 0)
        ::kill(s_run, signal);
}

std::string refusal(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// Lays a private tmpfs over each folder; the reason when one fails.
std::string mountPrivateFolders(const std::vector<std::string> &folders, const std::vector<std::string> &kept)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return refusal("cannot make a mount namespace");
    // Mounts are often shared between namespaces, and the tmpfs would then show outside too.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return refusal("cannot make the mounts private");
    // The processes of this pid namespace only, for the tools that read /proc.
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return refusal("cannot mount /proc for the pid namespace");
    return layPrivateFolders(folders, kept, MS_NOSUID | MS_NODEV);
}

} // namespace

int runInOwnNamespaces(const OwnNamespaces &own, const std::function<int(const std::string &refused)> &work)
{
    const std::string tmp = "/tmp/" + own.name + "-" + std::to_string(::getpid());
    std::vector<std::string> folders = own.privateFolders;
    folders.push_back(tmp);
    std::vector<std::string> made;
    // Newest first, so that a folder made inside another goes before it.
    const auto removeMade = [&made] {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->c_str());
    };
    for (const std::string &folder : folders) {
        if (::mkdir(folder.c_str(), 0755) == 0) {
            made.push_back(folder);
        } else if (errno != EEXIST) {
            // Composed before the clean-up, whose rmdir() may change errno.
            const std::string refused = refusal("cannot make " + folder);
            removeMade();
            return work(refused);
        }
    }

    // Moves later children, not the caller, so the next fork gives process 1 of the namespace.
    if (::unshare(CLONE_NEWPID) != 0) {
        const std::string refused = refusal("cannot make a pid namespace");
        removeMade();
        return work(refused);
    }
    // The parent holds the pipe's writing end while it lives; the run sees
    // it gone as a hang-up (its parent process is 0 to it, outside its namespace).
    int parentAlive[2] = { -1, -1 };
    if (::pipe2(parentAlive, O_CLOEXEC) != 0) {
        const std::string refused = refusal("cannot make a pipe");
        removeMade();
        return work(refused);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const std::string refused = refusal("cannot start the run in its namespaces");
        ::close(parentAlive[0]);
        ::close(parentAlive[1]);
        removeMade();
        return work(refused);
    }
    if (child == 0) {
        // Everything in the namespaces ends when the parent does, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(parentAlive[1]);
        pollfd parent { parentAlive[0], POLLIN, 0 };
        // POLLHUP is not asked for, yet poll() reports it; a result of 0 means the parent still
        // lives.
        if (::poll(&parent, 1, 0) != 0)
            ::_exit(70);
        ::close(parentAlive[0]);
        if (const std::string refused = mountPrivateFolders(folders, own.keptFolders); !refused.empty())
            std::exit(work(refused));
        ::setenv("TMPDIR", tmp.c_str(), 1);
        std::exit(work({}));
    }

    ::close(parentAlive[0]);
    s_run = child;
    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    ::sigaction(SIGTERM, &forward, nullptr);
    ::sigaction(SIGHUP, &forward, nullptr);
    ::signal(SIGINT, SIG_IGN);
    int status = 0;
    // A forwarded signal interrupts the wait, as the handler is set without SA_RESTART.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(parentAlive[1]);
    removeMade();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // As a shell reports it: a run ended by SIGKILL (9) gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
