#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvel::tun {

// The payload bytes carried to the proxy and back from it, over every TCP
// and UDP flow since the program started. What comes back counts only when
// the far side of the proxy, the server behind it, sent it: the answers to
// name queries are the proxy core's own resolver's, which answers names it
// holds without the server, so they are left out (the queries count as
// sent). The supervisor judges by the totals whether that server still
// answers, before it asks the server anything.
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
