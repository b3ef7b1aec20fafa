#pragma once

namespace corvel {

// The programs the service may start for a client, chosen by number over the
// pipe, never by path. Any other number means no program.
enum class PermittedProcess : int {
    OpenVpn = 1,
    WireGuard = 2,
    Tun2Socks = 3,
};

inline bool isPermittedProcess(int programId)
{
    return programId >= static_cast<int>(PermittedProcess::OpenVpn)
           && programId <= static_cast<int>(PermittedProcess::Tun2Socks);
}

} // namespace corvel
