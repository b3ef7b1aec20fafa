#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvel::ownedtap {

// The owner record's texts, as the record of an earlier install stored them
// (UTF-16LE); the record file itself holds UTF-8.
using WideText = std::u16string;

WideText lowerCased(std::u16string_view text);
bool equalIgnoringCase(std::u16string_view a, std::u16string_view b);
bool isLowerHex32(std::u16string_view text);

// UTF-16LE bytes of the text, optionally followed by one NUL character.
std::vector<std::uint8_t> toUtf16Bytes(std::u16string_view text, bool withTerminator);
// Characters of little-endian bytes; an odd trailing byte is dropped.
WideText fromUtf16Bytes(const std::vector<std::uint8_t> &bytes);
// The strings of a NUL-separated list, up to the first empty one or the end.
std::vector<WideText> splitMultiString(std::u16string_view characters);

WideText widen(std::string_view ascii);
std::string narrow(std::u16string_view text);

} // namespace corvel::ownedtap
