/*
 * Formats two byte totals as one line: 5 and 7 give "[COUNT] sent=5 received=7".
 */
#include "tools/tun2socks/proxytraffic.h"

namespace corvel::tun {

std::string ProxyTraffic::countText(std::uint64_t sent, std::uint64_t received)
{
    return "[COUNT] sent=" + std::to_string(sent) + " received=" + std::to_string(received);
}

} // namespace corvel::tun
