#pragma once

#include <QString>

namespace corvel {

enum class LogLevel { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4 };

// "[DEBUG]" and so on; empty for a value outside the enumeration.
QString logLevelTag(LogLevel level);

} // namespace corvel
