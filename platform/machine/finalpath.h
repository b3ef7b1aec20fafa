#pragma once

#include <cstddef>
#include <string>

namespace corvel::platform {

enum class FinalPathResult { Resolved, OpenFailed, ResolveFailed };

// The path of the file or folder an open of this path reaches, every link on
// the way resolved: a folder that is a link to elsewhere resolves elsewhere.
// A final path of capacity characters or more fails.
FinalPathResult finalPathOf(const std::string &path, std::size_t capacity, std::string &finalPath);

} // namespace corvel::platform
