#include "tools/tun2socks/tcptranslationtable.h"

namespace corvel::tun {

namespace {

// Mapped ports stay clear of the well-known ones.
constexpr std::uint32_t kFirstPort = 1024;
constexpr std::uint32_t kPortsPerAddress = 65536 - kFirstPort;

} // namespace

TcpTranslationTable::TcpTranslationTable(std::uint32_t poolBase, std::uint32_t poolSize, Limits limits)
    : m_poolBase(poolBase), m_poolSize(poolSize == 0 ? 1 : poolSize), m_limits(limits)
{
}

std::optional<Endpoint> TcpTranslationTable::outbound(Endpoint client, Endpoint target, bool opening,
                                                      std::int64_t nowMs, bool *opened)
{
    std::lock_guard lock(m_mutex);
    if (opened != nullptr)
        *opened = false;
    const FlowKey key = keyOf(client, target);
    if (const auto known = m_byClient.find(key); known != m_byClient.end()) {
        const auto flow = m_byMapped.find(known->second);
        // A SYN for a finished flow is the client reusing its port: a new
        // flow, under a new mapping, so no old state of the listener's
        // side meets it.
        if (!(opening && flow->second.state == State::Finished))
            return flow->second.mapped;
        erase(flow);
    }
    if (!opening)
        return std::nullopt;
    if (m_byMapped.size() >= m_limits.capacity && !makeRoom())
        return std::nullopt;
    const std::optional<Endpoint> mapped = allocate();
    if (!mapped)
        return std::nullopt;
    m_byMapped.emplace(pack(*mapped), Flow { client, target, *mapped, State::Unaccepted, nowMs });
    m_byClient.emplace(key, pack(*mapped));
    if (opened != nullptr)
        *opened = true;
    return mapped;
}

std::optional<TcpTranslationTable::Return> TcpTranslationTable::inbound(Endpoint mapped, std::int64_t)
{
    std::lock_guard lock(m_mutex);
    const auto flow = m_byMapped.find(pack(mapped));
    if (flow == m_byMapped.end())
        return std::nullopt;
    return Return { flow->second.client, flow->second.target };
}

std::optional<Endpoint> TcpTranslationTable::claim(Endpoint mapped)
{
    std::lock_guard lock(m_mutex);
    const auto flow = m_byMapped.find(pack(mapped));
    if (flow == m_byMapped.end() || flow->second.state != State::Unaccepted)
        return std::nullopt;
    flow->second.state = State::Carried;
    return flow->second.target;
}

void TcpTranslationTable::finish(Endpoint mapped, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    const auto flow = m_byMapped.find(pack(mapped));
    if (flow == m_byMapped.end())
        return;
    flow->second.state = State::Finished;
    flow->second.sinceMs = nowMs;
}

void TcpTranslationTable::expire(std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    for (auto flow = m_byMapped.begin(); flow != m_byMapped.end();) {
        const std::int64_t age = nowMs - flow->second.sinceMs;
        const bool due = (flow->second.state == State::Unaccepted && age >= m_limits.unacceptedMs)
            || (flow->second.state == State::Finished && age >= m_limits.finishedMs);
        if (due) {
            m_byClient.erase(keyOf(flow->second.client, flow->second.target));
            flow = m_byMapped.erase(flow);
        } else {
            ++flow;
        }
    }
}

std::size_t TcpTranslationTable::size() const
{
    std::lock_guard lock(m_mutex);
    return m_byMapped.size();
}

void TcpTranslationTable::erase(std::unordered_map<std::uint64_t, Flow>::iterator flow)
{
    m_byClient.erase(keyOf(flow->second.client, flow->second.target));
    m_byMapped.erase(flow);
}

bool TcpTranslationTable::makeRoom()
{
    // Only when full, so the scan is rare; a carried flow never gives way.
    auto oldest = m_byMapped.end();
    for (auto flow = m_byMapped.begin(); flow != m_byMapped.end(); ++flow) {
        if (flow->second.state != State::Carried
            && (oldest == m_byMapped.end() || flow->second.sinceMs < oldest->second.sinceMs))
            oldest = flow;
    }
    if (oldest == m_byMapped.end())
        return false;
    erase(oldest);
    return true;
}

std::optional<Endpoint> TcpTranslationTable::allocate()
{
    // Round the whole pool before a mapping comes back, so the listener's
    // side of an old flow has long left its TIME-WAIT.
    const std::uint64_t slots = std::uint64_t(m_poolSize) * kPortsPerAddress;
    for (std::size_t tries = 0; tries <= m_byMapped.size(); ++tries) {
        const std::uint64_t slot = m_nextMapping++ % slots;
        const Endpoint candidate { m_poolBase + static_cast<std::uint32_t>(slot % m_poolSize),
                                   static_cast<std::uint16_t>(kFirstPort + slot / m_poolSize) };
        if (!m_byMapped.contains(pack(candidate)))
            return candidate;
    }
    return std::nullopt;
}

} // namespace corvel::tun
