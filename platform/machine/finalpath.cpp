/*
 * Resolves a path by opening it and reading back the kernel's link for the open descriptor under
 * /proc/self/fd.
 */
#include "platform/machine/finalpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace corvel::platform {

Result<std::string> finalPathOf(const std::string &path, std::size_t capacity)
{
    // No access rights needed: the handle only names what the path reaches.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return Failure::system("open", errno);
    std::vector<char> buffer(capacity);
    const std::string handlePath = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(handlePath.c_str(), buffer.data(), buffer.size());
    // Kept before the close, which may overwrite errno.
    const int readError = errno;
    ::close(fd);
    if (length <= 0)
        return Failure::system("readlink", readError);
    // readlink cuts without an error, so a full buffer may hold a cut path: with capacity 16, 15
    // characters pass and 16 fail.
    if (std::size_t(length) >= capacity)
        return Failure::system("readlink", ENAMETOOLONG);
    return std::string(buffer.data(), std::size_t(length));
}

} // namespace corvel::platform
