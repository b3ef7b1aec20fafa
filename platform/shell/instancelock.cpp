/*
 * Takes an exclusive flock on the lock file without waiting. The descriptor stays in m_file, since
 * the lock lasts only while it is open.
 */
#include "platform/shell/instancelock.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace corvel::platform {

InstanceLock::InstanceLock(QString path) : m_path(std::move(path)) {}

Result<bool> InstanceLock::tryTake()
{
    if (m_held)
        return true;
    if (m_path.isEmpty())
        return Failure::system("open", ENOENT);
    // A descriptor left from an earlier try that found the lock taken is used again.
    if (m_file.get() < 0) {
        // Never through a link: the folder is the user's own, the file too.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Failure::system("open", errno);
        m_file.reset(fd);
    }
    int result;
    do {
        result = ::flock(m_file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_held = true;
        return true;
    }
    // Another holder is an answer, not a failure; the caller may try again.
    if (errno == EWOULDBLOCK)
        return false;
    return Failure::system("flock", errno);
}

} // namespace corvel::platform
