#pragma once

#include <cstddef>
#include <string>

namespace corvel::platform {

// The file the running program was started from, as the kernel reports it.
// Returns the number of characters, 0 on failure (errno says why); a result of capacity means
// the path was cut.
std::size_t runningModulePath(std::size_t capacity, std::string &path);

} // namespace corvel::platform
