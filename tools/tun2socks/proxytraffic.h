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
// sent to the server for the purpose. Beside the totals, the TCP connections
// open now that sent payload and have had nothing back in all their life:
// a live server answers a new connection at once, so one that stays so
// tells a gone server from an answer that is merely slow.
class ProxyTraffic
{
public:
    void addSent(std::size_t bytes) { m_sent.fetch_add(bytes, std::memory_order_relaxed); }
    void addReceived(std::size_t bytes) { m_received.fetch_add(bytes, std::memory_order_relaxed); }
    void addAwaiting(std::int64_t connections) { m_awaiting.fetch_add(connections, std::memory_order_relaxed); }
    std::uint64_t sent() const { return m_sent.load(std::memory_order_relaxed); }
    std::uint64_t received() const { return m_received.load(std::memory_order_relaxed); }
    std::uint64_t awaiting() const
    {
        const std::int64_t awaiting = m_awaiting.load(std::memory_order_relaxed);
        return awaiting > 0 ? std::uint64_t(awaiting) : 0;
    }

    // "[COUNT] sent=S received=R awaiting=A", the form the supervisor reads.
    static std::string countText(std::uint64_t sent, std::uint64_t received, std::uint64_t awaiting);

private:
    std::atomic<std::uint64_t> m_sent { 0 };
    std::atomic<std::uint64_t> m_received { 0 };
    std::atomic<std::int64_t> m_awaiting { 0 };
};

// One connection's part in the awaiting count: counted from its first
// payload out until anything comes back or it ends.
class AnswerWait
{
public:
    explicit AnswerWait(ProxyTraffic *traffic) : m_traffic(traffic) {}
    ~AnswerWait()
    {
        if (m_counted)
            m_traffic->addAwaiting(-1);
    }
    AnswerWait(const AnswerWait &) = delete;
    AnswerWait &operator=(const AnswerWait &) = delete;

    void sent()
    {
        if (m_traffic && !m_answered && !m_counted) {
            m_counted = true;
            m_traffic->addAwaiting(1);
        }
    }
    void received()
    {
        m_answered = true;
        if (m_counted) {
            m_counted = false;
            m_traffic->addAwaiting(-1);
        }
    }

private:
    ProxyTraffic *const m_traffic;
    bool m_answered = false;
    bool m_counted = false;
};

} // namespace corvel::tun
