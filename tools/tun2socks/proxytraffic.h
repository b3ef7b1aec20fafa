#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvel::tun {

// The payload bytes carried to the proxy and back from it, over every TCP
// and UDP flow since the program started. What comes back is what the far
// side of the proxy, the server behind it, sent through the tunnel: the
// supervisor judges by it whether that server still answers, with nothing
// sent to the server for the purpose.
class ProxyTraffic
{
public:
    void addSent(std::size_t bytes) { m_sent.fetch_add(bytes, std::memory_order_relaxed); }
    void addReceived(std::size_t bytes) { m_received.fetch_add(bytes, std::memory_order_relaxed); }
    std::uint64_t sent() const { return m_sent.load(std::memory_order_relaxed); }
    std::uint64_t received() const { return m_received.load(std::memory_order_relaxed); }

    // "[COUNT] sent=S received=R", the form the supervisor reads.
    static std::string countText(std::uint64_t sent, std::uint64_t received);

private:
    std::atomic<std::uint64_t> m_sent { 0 };
    std::atomic<std::uint64_t> m_received { 0 };
};

} // namespace corvel::tun
