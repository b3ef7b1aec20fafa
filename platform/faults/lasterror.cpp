/*
 * Keeps one error number per thread, starting at 0, so a failure on one thread leaves another
 * thread's value alone.
 */
#include "platform/faults/lasterror.h"

#include <cerrno>

namespace corvel::platform {

namespace {
thread_local std::uint32_t threadLastError = 0;
}

std::uint32_t lastSystemError()
{
    return threadLastError;
}

void setLastSystemError(std::uint32_t error)
{
    threadLastError = error;
}

void setLastSystemErrorFromErrno()
{
    // Call it before another library call can change errno.
    threadLastError = std::uint32_t(errno);
}

} // namespace corvel::platform
