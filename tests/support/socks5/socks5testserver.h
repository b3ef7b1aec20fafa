#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/tun2socks/ippacket.h"

// A SOCKS5 server on 127.0.0.1 that asks for one account and carries
// CONNECT and UDP ASSOCIATE. Every target is passed through `redirect`
// before it is reached (so a test can name far addresses that are served on
// its loopback), and a UDP answer names the target as it was asked for. A
// reset on one side of a CONNECT is passed on as a reset. `stop` ends every
// conversation at once, as a server that dies would.
class Socks5TestServer
{
public:
    using Endpoint = corvel::tun::Endpoint;
    struct Options
    {
        std::string user;
        std::string password;
        std::function<Endpoint(Endpoint)> redirect = [](Endpoint target) { return target; };
    };

    ~Socks5TestServer();

    // Empty on success, else why not.
    std::string start(Options options);
    void stop();
    std::uint16_t port() const { return m_port; }

    std::vector<Endpoint> connectTargets() const;
    int udpAssociations() const { return m_udpAssociations.load(); }

private:
    void serve(int fd);
    void serveConnect(int fd, Endpoint target);
    void serveUdp(int control);
    bool track(int fd);
    void untrack(int fd);

    Options m_options;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    bool m_stopped = false;
    std::set<int> m_open;
    std::vector<std::thread> m_workers;
    std::vector<Endpoint> m_connectTargets;
    std::atomic<int> m_udpAssociations { 0 };
};
