#include "platform/machine/finalpath.h"

#include "platform/faults/lasterror.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace corvel::platform {

FinalPathResult finalPathOf(const std::string &path, std::size_t capacity, std::string &finalPath)
{
    // No access rights needed: the handle only names what the path reaches.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        setLastSystemErrorFromErrno();
        return FinalPathResult::OpenFailed;
    }
    std::vector<char> buffer(capacity);
    const std::string handlePath = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(handlePath.c_str(), buffer.data(), buffer.size());
    if (length <= 0)
        setLastSystemErrorFromErrno();
    ::close(fd);
    if (length <= 0 || std::size_t(length) >= capacity)
        return FinalPathResult::ResolveFailed;
    finalPath.assign(buffer.data(), std::size_t(length));
    return FinalPathResult::Resolved;
}

} // namespace corvel::platform
