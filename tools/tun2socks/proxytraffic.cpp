#include "tools/tun2socks/proxytraffic.h"

namespace corvel::tun {

std::string ProxyTraffic::countText(std::uint64_t sent, std::uint64_t received, std::uint64_t awaiting)
{
    return "[COUNT] sent=" + std::to_string(sent) + " received=" + std::to_string(received)
        + " awaiting=" + std::to_string(awaiting);
}

} // namespace corvel::tun
