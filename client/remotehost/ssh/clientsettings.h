#pragma once

#include <QString>

#include <chrono>

namespace libssh {

// Process-wide settings of every SSH client. Empty file names leave the
// library's own known-hosts files in force (~/.ssh/known_hosts of the user's
// profile and /etc/ssh/ssh_known_hosts).
struct ClientSettings
{
    QString knownHostsFile;
    QString globalKnownHostsFile;
    // Bounds the TCP connect, the key exchange and each authentication reply.
    std::chrono::milliseconds connectTimeout{30000};
    // A command or transfer that receives and sends nothing for this long is
    // ended: a server that stopped answering must not freeze the caller.
    // Generous, since image builds can stay quiet for minutes.
    std::chrono::milliseconds inactivityLimit{std::chrono::minutes(10)};

    friend bool operator==(const ClientSettings &, const ClientSettings &) = default;
};

} // namespace libssh
