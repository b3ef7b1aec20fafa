/*
 * Implements a machine-wide lock as an exclusive flock on a file in a root-only folder. acquire
 * opens the file through openLockFile when no descriptor is open, then polls for the lock until
 * its deadline; release unlocks and closes.
 */
#include "platform/machine/machinewidelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace corvel::platform {

namespace {
constexpr std::chrono::milliseconds pollInterval{10};

// Each missing folder of the path is made for root alone; the errno of the
// step that failed, else 0.
int makeFolder(const std::string &folder)
{
    // Cuts the path at each slash: "/run/a/b" makes "/run", "/run/a", then "/run/a/b". Starting at
    // 1 passes over the leading slash.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}
} // namespace

MachineWideLock::MachineWideLock(std::string folder, std::string name)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
{
}

MachineWideLock::~MachineWideLock()
{
    release();
}

Status MachineWideLock::openLockFile()
{
    struct stat info{};
    // lstat sees a link in the folder's place as a link, which the directory check below then
    // refuses.
    if (::lstat(m_folder.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Failure::system(kFolderCall, errno);
        if (const int made = makeFolder(m_folder); made != 0)
            return Failure::system(kFolderCall, made);
        // Looked at again because makeFolder accepts a folder that another process made in the
        // meantime, whatever its owner and mode.
        if (::lstat(m_folder.c_str(), &info) != 0)
            return Failure::system(kFolderCall, errno);
    }
    if (!S_ISDIR(info.st_mode))
        return Failure::system(kFolderCall, ENOTDIR);
    // 077 covers the group and other bits: mode 0700 passes, 0750 is refused.
    if (info.st_uid != 0 || (info.st_mode & 077) != 0)
        return Failure::system(kFolderCall, EACCES);
    const std::string path = m_folder + "/" + m_name;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return Failure::system("open", errno);
    return {};
}

Result<bool> MachineWideLock::acquire(std::chrono::milliseconds wait)
{
    if (m_fd < 0) {
        if (const Status opened = openLockFile(); !opened)
            return opened.failure();
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Tried before the deadline is looked at, so a wait of zero still makes one attempt.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return Failure::system("flock", errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

void MachineWideLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace corvel::platform
