/*
 * Makes the mount points from outside, then forks a child that enters its own mount namespace,
 * covers those folders and runs the callback. The parent keeps the original mounts, so it can
 * relay signals through s_lab, reap the child, remove the folders it made and turn the wait status
 * into an exit code.
 */
#include "labsandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t s_lab = -1;

void forwardSignal(int signal)
{
    if (s_lab > 0)
        ::kill(s_lab, signal);
}

void refuse(const char *what)
{
    std::fprintf(stderr, "lab: %s: %s\n", what, std::strerror(errno));
}

// Lays a private tmpfs over each folder; false (with the reason) when one fails.
bool mountPrivateFolders(const std::vector<std::string> &folders)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        refuse("cannot make a mount namespace");
        return false;
    }
    // Mounts can start out shared with the parent's namespace; without this, the ones below could
    // propagate back to it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        refuse("cannot make the mounts private");
        return false;
    }
    // The processes of this pid namespace only, for the tools that read /proc.
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        refuse("cannot mount /proc for the lab's pid namespace");
        return false;
    }
    for (const std::string &folder : folders) {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
            refuse(("cannot mount a tmpfs on " + folder).c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int runInOwnNamespaces(const std::function<int()> &lab)
{
    // Taken before the fork, since the child would see itself as pid 1.
    const std::string own = "/tmp/ky-lab-" + std::to_string(::getpid());
    const std::vector<std::string> folders{ "/run/netns", "/etc/netns", own };
    std::vector<std::string> made;
    for (const std::string &folder : folders) {
        // Only folders created here are recorded; one that already existed is used but never
        // removed.
        if (::mkdir(folder.c_str(), 0755) == 0)
            made.push_back(folder);
        else if (errno != EEXIST) {
            refuse(("cannot make " + folder).c_str());
            return 70;
        }
    }
    const auto removeMade = [&made] {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->c_str());
    };

    // This moves only later children, not the caller, so the fork below yields the namespace's
    // first process.
    if (::unshare(CLONE_NEWPID) != 0) {
        refuse("cannot make a pid namespace");
        removeMade();
        return 70;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        refuse("cannot start the lab");
        removeMade();
        return 70;
    }
    if (child == 0) {
        if (!mountPrivateFolders(folders))
            ::_exit(70);
        ::setenv("TMPDIR", own.c_str(), 1);
        std::exit(lab());
    }

    // Set before the handlers are installed, so they find the child's pid.
    s_lab = child;
    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    ::sigaction(SIGTERM, &forward, nullptr);
    ::sigaction(SIGHUP, &forward, nullptr);
    ::signal(SIGINT, SIG_IGN);
    int status = 0;
    // A forwarded signal interrupts the wait, which must resume until the child is reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    removeMade();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
