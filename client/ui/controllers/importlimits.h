#pragma once

#include <QtGlobal>

namespace corvel {

// The user's list files (sites, DNS servers) larger than this are refused as
// unreadable: ten thousand sites take about one MiB.
inline constexpr qsizetype maxListFileBytes = 16 * 1024 * 1024;

} // namespace corvel
