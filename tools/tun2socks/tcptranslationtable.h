#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "tools/tun2socks/ippacket.h"

namespace corvel::tun {

// The TCP flows that the kernel terminates for tun2socks. A new flow from
// `client` to `target` is given a `mapped` endpoint from a small pool of
// private addresses; its packets enter the kernel as mapped -> listener, the
// listener's answers come out towards `mapped` and go back as target ->
// client, and the accepted connection finds `target` by its peer, `mapped`.
// Bounded: when full, the oldest finished flow gives way, else a new flow is
// refused. Times are milliseconds of a clock the caller owns.
class TcpTranslationTable
{
public:
    struct Limits
    {
        std::size_t capacity = 16384;
        // A flow whose SYN the listener never accepted.
        std::int64_t unacceptedMs = 30000;
        // A finished flow keeps translating its last segments this long.
        std::int64_t finishedMs = 60000;
    };

    // The pool: `poolSize` addresses from `poolBase` on (host order).
    TcpTranslationTable(std::uint32_t poolBase, std::uint32_t poolSize, Limits limits);

    bool isMapped(std::uint32_t address) const { return address - m_poolBase < m_poolSize; }

    // A segment from the client side: the mapped endpoint it leaves with, or
    // nothing (no such flow, or a new one that does not fit). Only a SYN
    // without ACK opens a flow; `opened`, when given, tells whether this one did.
    std::optional<Endpoint> outbound(Endpoint client, Endpoint target, bool opening, std::int64_t nowMs,
                                     bool *opened = nullptr);

    struct Return
    {
        Endpoint client;
        Endpoint target;
    };
    // A segment from the listener towards `mapped`.
    std::optional<Return> inbound(Endpoint mapped, std::int64_t nowMs);

    // The listener accepted `mapped`: where the flow goes. Each flow is
    // claimed at most once.
    std::optional<Endpoint> claim(Endpoint mapped);
    // The connection of a claimed flow ended on both sides.
    void finish(Endpoint mapped, std::int64_t nowMs);

    // Drops what its limit has passed.
    void expire(std::int64_t nowMs);

    std::size_t size() const;

private:
    enum class State { Unaccepted, Carried, Finished };
    struct Flow
    {
        Endpoint client;
        Endpoint target;
        Endpoint mapped;
        State state = State::Unaccepted;
        std::int64_t sinceMs = 0;
    };
    struct FlowKey
    {
        std::uint64_t client;
        std::uint64_t target;
        friend bool operator==(const FlowKey &, const FlowKey &) = default;
    };
    struct FlowKeyHash
    {
        std::size_t operator()(const FlowKey &key) const
        {
            return std::hash<std::uint64_t>()(key.client * 0x9e3779b97f4a7c15ull ^ key.target);
        }
    };
    static std::uint64_t pack(Endpoint endpoint) { return std::uint64_t(endpoint.address) << 16 | endpoint.port; }
    static FlowKey keyOf(Endpoint client, Endpoint target) { return { pack(client), pack(target) }; }

    void erase(std::unordered_map<std::uint64_t, Flow>::iterator flow);
    bool makeRoom();
    std::optional<Endpoint> allocate();

    const std::uint32_t m_poolBase;
    const std::uint32_t m_poolSize;
    const Limits m_limits;
    mutable std::mutex m_mutex;
    // Keyed by the mapped endpoint; the other index points into it.
    std::unordered_map<std::uint64_t, Flow> m_byMapped;
    std::unordered_map<FlowKey, std::uint64_t, FlowKeyHash> m_byClient;
    std::uint64_t m_nextMapping = 0;
};

} // namespace corvel::tun
