#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvel::ownedtap {

// SHA-1, only for name-based UUIDs, which are defined over it.
std::array<std::uint8_t, 20> sha1(std::string_view data);

} // namespace corvel::ownedtap
