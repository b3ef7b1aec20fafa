#pragma once

#include "platform/faults/result.h"

#include <cstddef>
#include <string>

namespace corvel::platform {

// The path of the file or folder an open of this path reaches, every link on
// the way resolved: a folder that is a link to elsewhere resolves elsewhere.
// A final path of capacity characters or more fails with ENAMETOOLONG.
Result<std::string> finalPathOf(const std::string &path, std::size_t capacity);

} // namespace corvel::platform
