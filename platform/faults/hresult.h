#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Result values of the target system's component interfaces, with its numbers.
// Negative means failure.
namespace corvel::platform {

using HResult = std::int32_t;

namespace hresult {
constexpr HResult Ok = 0;
constexpr HResult Pending = HResult(0x8000000A);
constexpr HResult NoInterface = HResult(0x80004002);
constexpr HResult InvalidPointer = HResult(0x80004003);
constexpr HResult Fail = HResult(0x80004005);
constexpr HResult AccessDenied = HResult(0x80070005);
constexpr HResult InvalidArgument = HResult(0x80070057);

// A system error code as a result value.
constexpr HResult fromSystemError(std::uint32_t error)
{
    return error == 0 ? Ok : HResult((error & 0xFFFF) | 0x80070000);
}

constexpr bool failed(HResult result)
{
    return result < 0;
}

// Eight lower-case hexadecimal digits, as the target prints its results.
inline std::string hex(HResult result)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(std::uint32_t(result)));
    return text;
}

// Eight hexadecimal digits back to a value; false for anything else.
inline bool parseHex(const std::string &text, HResult &result)
{
    if (text.size() != 8)
        return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = (c >= '0' && c <= '9') ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0)
            return false;
        value = value << 4 | std::uint32_t(digit);
    }
    result = HResult(value);
    return true;
}
} // namespace hresult

} // namespace corvel::platform
