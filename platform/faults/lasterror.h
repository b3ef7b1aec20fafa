#pragma once

#include <cstdint>

namespace corvel::platform {

// The calling thread's last error, as the target keeps one per thread: the
// stand-ins set it where a call fails (the target's error code where one is
// named, the system's error number otherwise) and a tool reports it.
std::uint32_t lastSystemError();
void setLastSystemError(std::uint32_t error);
// The system's error number of the failed call (errno).
void setLastSystemErrorFromErrno();

} // namespace corvel::platform
