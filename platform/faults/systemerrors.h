#pragma once

#include <cstdint>

// Error codes of the target system that the stand-ins and the owned TAP tool
// answer, with the target's numbers.
namespace corvel::platform::system_error {
constexpr std::uint32_t FileNotFound = 2;
constexpr std::uint32_t PathNotFound = 3;
constexpr std::uint32_t AccessDenied = 5;
constexpr std::uint32_t InvalidHandle = 6;
constexpr std::uint32_t InvalidData = 13;
constexpr std::uint32_t NotSupported = 50;
constexpr std::uint32_t WriteFault = 29;
constexpr std::uint32_t InvalidParameter = 87;
constexpr std::uint32_t InsufficientBuffer = 122;
constexpr std::uint32_t BadArguments = 160;
constexpr std::uint32_t AlreadyExists = 183;
constexpr std::uint32_t MoreData = 234;
constexpr std::uint32_t NoMoreItems = 259;
constexpr std::uint32_t KeyDeleted = 1018;
constexpr std::uint32_t Timeout = 1460;
constexpr std::uint32_t NotFound = 1168;
constexpr std::uint32_t InvalidComputerName = 1210;
constexpr std::uint32_t UnsupportedType = 1630;
constexpr std::uint32_t InvalidState = 5023;
constexpr std::uint32_t NoSuchDeviceInstance = 0xE000020B;
} // namespace corvel::platform::system_error
