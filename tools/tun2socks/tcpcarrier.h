#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "tools/tun2socks/socks5client.h"
#include "tools/tun2socks/tcptranslationtable.h"

namespace corvel::tun {

class ProxyHealth;
class ProxyTraffic;

// The listener that the translated TCP flows reach, and their carriage:
// every accepted connection gets a SOCKS5 CONNECT to its original
// destination, and the two are relayed until both ends closed.
class TcpCarrier
{
public:
    // What the flows carry to the proxy and back is counted in `traffic`, if given.
    TcpCarrier(TcpTranslationTable &table, ProxyAccount account, ProxyHealth &health,
               std::function<std::int64_t()> clockMs, ProxyTraffic *traffic = nullptr);

    // Listens on every address of `device`, and only there; false with
    // `error` set otherwise.
    bool listen(const std::string &device, std::string *error);
    std::uint16_t port() const { return m_port; }

    // A new flow went on to the listener: its proxy conversation starts now,
    // while the kernel completes the handshake, so the accepted connection
    // finds its way through the proxy open or nearly so. Does not wait.
    void prepare(Endpoint mapped, Endpoint target);

    // Accepts for the life of the program, on a thread of its own.
    void run();
    // Ends every carried connection in order on both sides and waits up to
    // `waitMs` for them to be gone, so the clients learn of the end while
    // the link still carries it.
    void endAll(int waitMs);

private:
    // A prepared flow waiting for its accepted connection; under m_mutex.
    struct Prepared
    {
        std::condition_variable accepted;
        int client = -1;
    };

    void carryWhenAccepted(const std::shared_ptr<Prepared> &prepared, const ProxyDial &dial, Endpoint mapped,
                           Endpoint target);
    void carry(int client, Endpoint mapped, Endpoint target, const ProxyConnection &proxy);
    // Hands the accepted connection to its prepared flow; false when none waits.
    bool handOver(int client, Endpoint mapped);

    TcpTranslationTable &m_table;
    const ProxyAccount m_account;
    ProxyHealth &m_health;
    const std::function<std::int64_t()> m_clockMs;
    ProxyTraffic *const m_traffic;
    std::mutex m_mutex;
    std::condition_variable m_allGone;
    std::set<std::pair<int, int>> m_carried;
    std::unordered_map<std::uint64_t, std::shared_ptr<Prepared>> m_prepared;
    bool m_ending = false;
    int m_listener = -1;
    std::uint16_t m_port = 0;
};

} // namespace corvel::tun
