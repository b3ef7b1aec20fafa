/*
 * Converts, compares and checks UTF-16 text without any locale. Case is folded for A to Z alone,
 * so other letters must match exactly, and the byte forms are little-endian in both directions.
 */
#include "tools/owned-tap/widetext.h"

namespace corvel::ownedtap {

namespace {
char16_t lowerChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}
} // namespace

WideText lowerCased(std::u16string_view text)
{
    WideText lowered(text);
    for (auto &c : lowered)
        c = lowerChar(c);
    return lowered;
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    }
    return true;
}

// Capitals are refused, so that one value has one spelling and can be compared exactly.
bool isLowerHex32(std::u16string_view text)
{
    if (text.size() != 32)
        return false;
    for (char16_t c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

std::vector<std::uint8_t> toUtf16Bytes(std::u16string_view text, bool withTerminator)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        bytes.push_back(std::uint8_t(c & 0xff));
        bytes.push_back(std::uint8_t(c >> 8));
    }
    if (withTerminator) {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

// An odd last byte is dropped: 5 bytes give 2 units.
WideText fromUtf16Bytes(const std::vector<std::uint8_t> &bytes)
{
    WideText text(bytes.size() / 2, u'\0');
    const std::uint8_t *in = bytes.data();
    char16_t *out = text.data();
    for (std::size_t i = 0, n = text.size(); i < n; ++i, in += 2)
        out[i] = char16_t(in[0] | (in[1] << 8));
    return text;
}

// An empty string ends the list, so "a", NUL, "b", NUL, NUL gives "a" and "b", and whatever
// follows is ignored. A last string without its NUL is still taken, because min turns npos into
// the end of the text.
std::vector<WideText> splitMultiString(std::u16string_view characters)
{
    std::vector<WideText> strings;
    std::size_t start = 0;
    while (start < characters.size()) {
        const std::size_t end = std::min(characters.find(u'\0', start), characters.size());
        if (end == start)
            break;
        strings.emplace_back(characters.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

// Turns each byte into one unit without decoding, which is right for ASCII only.
WideText widen(std::string_view ascii)
{
    return WideText(ascii.begin(), ascii.end());
}

// Units from 0x80 up become '?', so such text cannot be widened back.
std::string narrow(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

} // namespace corvel::ownedtap
