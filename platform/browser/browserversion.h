#pragma once

#include <QStringView>

#include <optional>

namespace corvel::platform {

// Compares two runtime version texts part by part ("124.0.2478.51"; up to
// four numbers, missing ones count as 0, a channel word after a blank is
// ignored): negative, 0 or positive as a is older, the same or newer. None
// when either is not a version.
std::optional<int> compareBrowserVersions(QStringView a, QStringView b);

} // namespace corvel::platform
