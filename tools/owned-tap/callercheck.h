#pragma once

#include "tools/owned-tap/ownedtapmachine.h"

#include <string>

namespace corvel::ownedtap {

inline constexpr char ownedToolFileName[] = "ky-owned-tap";
inline constexpr std::size_t maxPathCharacters = 32768;

// The installation folder: the Program Files folder followed by "/KestrelYard".
std::string ownedAppDirectory(const OwnedTapMachine &machine);
// The path an open of the path reaches, links resolved.
std::string resolveFinalPath(const std::string &path);
// Changes are made only for an administrator running the installed tool
// from the installation folder, which itself is no link to elsewhere.
void requireInstalledAdminCaller(const OwnedTapMachine &machine);

} // namespace corvel::ownedtap
