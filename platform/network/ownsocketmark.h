#pragma once

#include <cstdint>

// Sockets of the service's own programs (the proxy core, tun2socks, OpenVPN,
// the pings) carry a mark in this range, for their routes out of the uplink;
// it opens nothing in the kill switch. The low bits stay free for
// per-interface routing marks.
namespace corvel {

inline constexpr std::uint32_t kOwnSocketMarkBase = 0x4b590000u;
inline constexpr std::uint32_t kOwnSocketMarkMask = 0xffff0000u;

// The mark an own socket routed by `routingMark` (0 = main table) carries.
constexpr std::uint32_t ownSocketMark(std::uint16_t routingMark = 0)
{
    return kOwnSocketMarkBase | routingMark;
}

constexpr bool isOwnSocketMark(std::uint32_t mark)
{
    return (mark & kOwnSocketMarkMask) == kOwnSocketMarkBase;
}

} // namespace corvel
