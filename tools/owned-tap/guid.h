#pragma once

#include "tools/owned-tap/widetext.h"

#include <array>
#include <cstdint>
#include <optional>

namespace corvel::ownedtap {

using GuidBytes = std::array<std::uint8_t, 16>;

// 38 characters: braces, dashes at 9, 14, 19 and 24, hex digits of either case.
bool isBracedGuid(std::u16string_view text);
std::optional<GuidBytes> parseBracedGuid(std::u16string_view text);
// Upper-case braced form.
WideText formatBracedGuid(const GuidBytes &guid);
// A random (version 4) GUID from the system's random source.
std::optional<GuidBytes> systemRandomGuid();

} // namespace corvel::ownedtap
