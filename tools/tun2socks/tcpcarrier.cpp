/*
 * Accepts the TCP connections that reach a listener on the link and relays each to its target
 * through the proxy, on a detached thread per flow. prepare() starts the proxy conversation early
 * and leaves a record of it; run() accepts the client later and hands it to the thread waiting on
 * that record, or starts one that opens its own conversation. Both ways meet in carry(). The mutex
 * guards the records, the carried socket pairs and the ending flag, and listen() has to succeed
 * before run().
 */
#include "tools/tun2socks/tcpcarrier.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tools/tun2socks/faultline.h"
#include "tools/tun2socks/proxyhealth.h"
#include "tools/tun2socks/streamrelay.h"

namespace corvel::tun {

namespace {

constexpr int kBacklog = 4096;
// As long as the translation table keeps a flow the listener never accepted.
constexpr auto kUnacceptedWait = std::chrono::milliseconds(30000);

std::string endpointText(Endpoint endpoint)
{
    const in_addr address { htonl(endpoint.address) };
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text) + ':' + std::to_string(endpoint.port);
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

TcpCarrier::TcpCarrier(TcpTranslationTable &table, ProxyAccount account, ProxyHealth &health,
                       std::function<std::int64_t()> clockMs, ProxyTraffic *traffic)
    : m_table(table), m_account(std::move(account)), m_health(health), m_clockMs(std::move(clockMs)),
      m_traffic(traffic)
{
}

bool TcpCarrier::listen(const std::string &device, std::string *error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("listener socket: ") + std::strerror(errno);
        return false;
    }
    // Bound to the link, so only what arrives through it is accepted: the
    // listener is no service of this machine's own.
    const int one = 1;
    // Port 0 lets the kernel choose a free port; getsockname() below reads back which one it took.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), static_cast<socklen_t>(device.size())) < 0
        || ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) < 0
        || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0
        || ::listen(fd, kBacklog) < 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) < 0) {
        *error = std::string("listen on the link: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    return true;
}

void TcpCarrier::run()
{
    for (;;) {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        const int client = ::accept4(m_listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (client < 0) {
            // While descriptors or memory are short, accept would fail again at once and the loop
            // would spin, hence the pause. Other errors are simply tried again.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                writeFlowErrorLine(std::string("[TCP] accept: ") + std::strerror(errno));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        // The peer's address is the translated one, and in host order it is the key for both the
        // table and the prepared records.
        const Endpoint mapped { ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port) };
        const std::optional<Endpoint> target = m_table.claim(mapped);
        if (!target) {
            writeFlowErrorLine("[TCP] " + endpointText(mapped) + ": no flow of this link is known there");
            closeWithReset(client);
            continue;
        }
        // False when there is no record for this flow, or its thread has already stopped waiting
        // for a client.
        if (handOver(client, mapped))
            continue;
        // The conversation may take up to kProxyConversationMs, which must not hold up the next
        // accept.
        try {
            std::thread([this, client, mapped, target = *target] {
                carry(client, mapped, target,
                      openProxyConnection(m_account, ProxyCommand::Connect, target, kProxyConversationMs));
            }).detach();
        } catch (const std::system_error &) {
            // carry() will not run for this client, so its socket and its table entry are released
            // here.
            closeWithReset(client);
            m_table.finish(mapped, m_clockMs());
        }
    }
}

void TcpCarrier::prepare(Endpoint mapped, Endpoint target)
{
    auto prepared = std::make_shared<Prepared>();
    {
        std::lock_guard lock(m_mutex);
        if (m_ending)
            return;
        // Stored before the dial begins, so an accept that comes meanwhile finds it. A newer flow
        // with the same key replaces the record, which is why later erasures first check that the
        // entry is still their own.
        m_prepared[endpointKey(mapped)] = prepared;
    }
    // Begun here rather than on the flow's thread, which has yet to be
    // scheduled: on a busy machine that alone has taken milliseconds.
    const ProxyDial dial = beginProxyConnection(m_account, ProxyCommand::Connect, target);
    try {
        std::thread([this, prepared, dial, mapped, target] { carryWhenAccepted(prepared, dial, mapped, target); })
            .detach();
    } catch (const std::system_error &) {
        // The accepted connection then opens its own conversation.
        if (dial.fd >= 0)
            ::close(dial.fd);
        std::lock_guard lock(m_mutex);
        if (const auto it = m_prepared.find(endpointKey(mapped)); it != m_prepared.end() && it->second == prepared)
            m_prepared.erase(it);
    }
}

bool TcpCarrier::handOver(int client, Endpoint mapped)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_prepared.find(endpointKey(mapped));
    if (it == m_prepared.end())
        return false;
    // Set under the mutex before the notification. If the thread is still talking to the proxy,
    // the client stays in the record and the wait's condition finds it there.
    it->second->client = client;
    it->second->accepted.notify_one();
    // A record serves one client. The waiting thread holds its own shared pointer, so the record
    // outlives this erase.
    m_prepared.erase(it);
    return true;
}

void TcpCarrier::carryWhenAccepted(const std::shared_ptr<Prepared> &prepared, const ProxyDial &dial,
                                   Endpoint mapped, Endpoint target)
{
    const ProxyConnection proxy =
        finishProxyConnection(dial, m_account, ProxyCommand::Connect, target, kProxyConversationMs);
    int client = -1;
    {
        // The end of the wait, the look at `client` and the erase happen under one lock, so
        // handOver() cannot put a client into a record whose thread has given up.
        std::unique_lock lock(m_mutex);
        prepared->accepted.wait_for(lock, kUnacceptedWait, [&] { return prepared->client >= 0 || m_ending; });
        client = prepared->client;
        if (client < 0) {
            // Never accepted (the client gave up, or the program ends): the
            // table forgets the flow too.
            if (const auto it = m_prepared.find(endpointKey(mapped)); it != m_prepared.end() && it->second == prepared)
                m_prepared.erase(it);
        }
    }
    // With a client, carry() takes over both ends, even if the proxy's half failed; without one,
    // only an open proxy socket is left to close.
    if (client >= 0) {
        carry(client, mapped, target, proxy);
    } else if (proxy.fd >= 0) {
        ::close(proxy.fd);
    }
}

void TcpCarrier::carry(int client, Endpoint mapped, Endpoint target, const ProxyConnection &proxy)
{
    if (proxy.fd < 0) {
        // The flow is refused as a refused connection would be.
        writeFlowErrorLine("[TCP] " + endpointText(target) + ": " + proxy.reason);
        // The client is reset and the flow finished first, since confirmAfter() may wait for the
        // server or end the program.
        closeWithReset(client);
        m_table.finish(mapped, m_clockMs());
        // A refused request or a local trouble does not suggest that the server is gone, so those
        // two kinds stay the flow's own.
        if (proxy.failure == ProxyFailure::Unreachable || proxy.failure == ProxyFailure::AccountRejected)
            m_health.confirmAfter(proxy.reason);
        return;
    }
    setNonBlocking(client);
    setNonBlocking(proxy.fd);
    const std::pair<int, int> carried { client, proxy.fd };
    {
        // Inserting the pair and testing the flag share one lock: either endAll() finds the pair
        // in the set, or the flag is seen here. In both cases the sockets are shut down and the
        // relay ends.
        std::lock_guard lock(m_mutex);
        m_carried.insert(carried);
        if (m_ending) {
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(proxy.fd, SHUT_RDWR);
        }
    }
    relayStreams(
            client, proxy.fd,
            [&] {
                // Runs before the relay closes the sockets. Once closed, their numbers may be
                // given to new sockets, and endAll() would shut down those instead.
                std::lock_guard lock(m_mutex);
                m_carried.erase(carried);
                if (m_carried.empty())
                    m_allGone.notify_all();
            },
            m_traffic);
    m_table.finish(mapped, m_clockMs());
}

void TcpCarrier::endAll(int waitMs)
{
    // Shuts the sockets down without closing them, as the descriptors belong to their relays,
    // which wake up and close them.
    std::unique_lock lock(m_mutex);
    m_ending = true;
    for (const auto &[key, prepared] : m_prepared)
        prepared->accepted.notify_one();
    for (const auto &[client, proxy] : m_carried) {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(proxy, SHUT_RDWR);
    }
    // The wait releases the mutex, which the relays need to take their pairs out. It ends after
    // `waitMs` even if some are still there.
    m_allGone.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_carried.empty(); });
}

} // namespace corvel::tun
