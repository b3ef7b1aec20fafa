#include "platform/machine/modulepath.h"

#include <unistd.h>

#include <vector>

namespace corvel::platform {

std::size_t runningModulePath(std::size_t capacity, std::string &path)
{
    std::vector<char> buffer(capacity);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // errno keeps the readlink's reason for the caller.
    if (length <= 0)
        return 0;
    path.assign(buffer.data(), std::size_t(length));
    return std::size_t(length);
}

} // namespace corvel::platform
