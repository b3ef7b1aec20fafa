#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The far ends of the carried flows, on 127.0.0.1 of the test's namespace:
// a TCP echo (answers everything, ends when the client ended), a TCP peer
// that resets each connection after its first bytes, one that greets and
// closes first, a UDP echo and a name server that answers every A question
// with kNameAnswer.
class LoopbackPeers
{
public:
    static constexpr std::uint32_t kNameAnswer = 0x0a010203; // 10.1.2.3

    ~LoopbackPeers();
    std::string start();

    std::uint16_t echoPort() const { return m_ports[0]; }
    std::uint16_t resetPort() const { return m_ports[1]; }
    std::uint16_t greeterPort() const { return m_ports[2]; }
    std::uint16_t udpEchoPort() const { return m_udpPorts[0]; }
    // Name servers listen on port 53.
    static constexpr std::uint16_t kNamePort = 53;

private:
    void acceptLoop(int listener, int kind);
    void udpLoop(int fd, bool nameServer);

    std::atomic<bool> m_stopping { false };
    std::vector<int> m_fds;
    std::uint16_t m_ports[3] = {};
    std::uint16_t m_udpPorts[1] = {};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};
