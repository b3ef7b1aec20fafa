#pragma once

#include <string>

namespace corvel::platform {

// The machine's folder of installed programs, fixed when the product is built.
std::string programFilesFolder();
// The folder of the machine-wide locks, fixed when the product is built.
std::string machineLockFolder();

} // namespace corvel::platform
