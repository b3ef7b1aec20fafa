#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "tools/tun2socks/socks5client.h"

namespace corvel::tun {

class PacketWriter;
class ProxyHealth;
class ProxyTraffic;

// Carries UDP: each client endpoint (address and port of the sender inside
// the link) gets its own SOCKS5 UDP ASSOCIATE; its datagrams go to the
// proxy's relay with their destination in front, and what the relay sends
// back is written into the link as UDP packets from the address it names.
// An association that carried nothing for a while ends; the number of them
// is bounded, the least recently used giving way.
class UdpCarrier
{
public:
    struct Limits
    {
        std::size_t capacity = 1024;
        std::int64_t idleMs = 60000;
        // An association that only ever asked name servers is done sooner.
        std::int64_t nameQueryIdleMs = 15000;
        // Datagrams held while the association is being made.
        std::size_t heldDatagrams = 64;
    };

    // What the associations carry to the proxy and back is counted in
    // `traffic`, if given: the datagrams' payloads.
    UdpCarrier(ProxyAccount account, PacketWriter &writer, ProxyHealth &health,
               std::function<std::int64_t()> clockMs, Limits limits, ProxyTraffic *traffic = nullptr);
    // Ends every association and waits for their threads.
    ~UdpCarrier();
    UdpCarrier(const UdpCarrier &) = delete;
    UdpCarrier &operator=(const UdpCarrier &) = delete;

    // From the thread that reads the link.
    void send(Endpoint client, Endpoint target, const std::uint8_t *payload, std::size_t size);
    // Ends the associations that were idle too long.
    void expire();
    std::size_t size() const;

    class Association;

private:
    void forget(Endpoint client, const Association *association);
    void threadEnded();

    const ProxyAccount m_account;
    PacketWriter &m_writer;
    ProxyHealth &m_health;
    const std::function<std::int64_t()> m_clockMs;
    const Limits m_limits;
    ProxyTraffic *const m_traffic;
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<Association>> m_associations;
    std::condition_variable m_threadsEnded;
    std::size_t m_threads = 0;
};

} // namespace corvel::tun
