#pragma once

#include <mutex>
#include <string>

#include "tools/tun2socks/socks5client.h"

namespace corvel::tun {

// Knows whether the SOCKS5 server is still there. It holds one UDP
// ASSOCIATE conversation open for the life of the program, which the server
// ends only when it goes away; a server without UDP is asked again every
// second instead. Losing the server ends the program with a fault.
class ProxyHealth
{
public:
    explicit ProxyHealth(ProxyAccount account);

    // The first conversation, before the link is declared ready: empty when
    // the server is there and takes the account, else why not.
    std::string establish();
    // Runs for the life of the program, on a thread of its own.
    void watch();
    // A carrier could not talk to the server: ends the program unless a
    // fresh conversation proves it still there.
    void confirmAfter(const std::string &reason);

private:
    std::string lease();

    const ProxyAccount m_account;
    std::mutex m_mutex;
    int m_leaseFd = -1;
};

} // namespace corvel::tun
