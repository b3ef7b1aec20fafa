/*
 * Converts GUIDs between 16 bytes and braced text, and makes random ones. Parsing accepts either
 * case and formatting writes upper case, so texts must be compared without regard to case, or as
 * bytes.
 */
#include "tools/owned-tap/guid.h"

#include <sys/random.h>

namespace corvel::ownedtap {

namespace {
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isDashPosition(std::size_t i)
{
    return i == 9 || i == 14 || i == 19 || i == 24;
}
} // namespace

bool isBracedGuid(std::u16string_view text)
{
    return parseBracedGuid(text).has_value();
}

std::optional<GuidBytes> parseBracedGuid(std::u16string_view text)
{
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return std::nullopt;
    GuidBytes bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 1; i < 37; ++i) {
        // Dashes do not advance the nibble count: 36 inner characters less 4 dashes leave 32
        // digits, which fill the 16 bytes exactly.
        if (isDashPosition(i)) {
            if (text[i] != u'-')
                return std::nullopt;
            continue;
        }
        const int value = hexValue(text[i]);
        if (value < 0)
            return std::nullopt;
        // The first digit of a pair is the high half: "5d" stores 0x50, then adds 0x0d.
        bytes[nibble / 2] = std::uint8_t(bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return bytes;
}

WideText formatBracedGuid(const GuidBytes &guid)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    WideText text = u"{";
    for (std::size_t i = 0; i < 16; ++i) {
        // These are byte indexes; a dash before byte 4 lands at text position 9, after the brace
        // and 8 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += u'-';
        text += digits[guid[i] >> 4];
        text += digits[guid[i] & 15];
    }
    return text + u"}";
}

std::optional<GuidBytes> systemRandomGuid()
{
    GuidBytes bytes{};
    // A short read counts as failure, so no partly filled GUID is returned.
    if (::getrandom(bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        return std::nullopt;
    bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
    return bytes;
}

} // namespace corvel::ownedtap
