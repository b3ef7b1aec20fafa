/*
 * Relays UDP datagrams between the link and a SOCKS5 proxy, with a detached thread and two sockets
 * for each client endpoint. UdpCarrier::send finds or makes the association under the carrier's
 * mutex, then hands it the datagram; the association's thread brings the answers back to the
 * PacketWriter. Where both mutexes are held, the carrier's is taken first, so an association lets
 * go of its own before it calls forget or threadEnded.
 */
#include "tools/tun2socks/udpcarrier.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tools/tun2socks/faultline.h"
#include "tools/tun2socks/packetwriter.h"
#include "tools/tun2socks/proxyhealth.h"
#include "tools/tun2socks/proxytraffic.h"

namespace corvel::tun {

namespace {

constexpr std::size_t kMaxDatagram = 65535;
constexpr std::uint16_t kNameServerPort = 53;

} // namespace

// Shared by the link's thread, which calls send, and its own thread, which calls run. m_mutex
// guards the state, the descriptors and the held datagrams; the two atomics are read without it
// when the carrier looks for idle associations.
class UdpCarrier::Association
{
public:
    Association(Endpoint client, std::int64_t nowMs) : m_client(client), m_lastActiveMs(nowMs) {}

    // From the link: sent at once when the association stands, held while
    // it is being made, dropped once it ended.
    void send(Endpoint target, const std::uint8_t *payload, std::size_t size, std::int64_t nowMs,
              std::size_t heldLimit, ProxyTraffic *traffic)
    {
        // Stamped before the datagram's fate is known, so even one that is dropped below puts off
        // expiry.
        m_lastActiveMs.store(nowMs, std::memory_order_relaxed);
        if (target.port != kNameServerPort)
            m_onlyNameQueries.store(false, std::memory_order_relaxed);
        std::vector<std::uint8_t> datagram(kUdpRequestHeaderSize + size);
        writeUdpRequestHeader(datagram.data(), target);
        std::copy(payload, payload + size, datagram.begin() + kUdpRequestHeaderSize);
        std::lock_guard lock(m_mutex);
        // A full socket buffer loses the datagram instead of blocking the link's thread. Only what
        // was sent is counted, without the header.
        if (m_state == State::Open) {
            if (::send(m_relayFd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0 && traffic)
                traffic->addSent(size);
        } else if (m_state == State::Opening && m_held.size() < heldLimit) {
            // The earliest datagrams are kept: with a limit of 64, the 65th to arrive during
            // Opening is dropped.
            m_held.push_back(std::move(datagram));
        }
    }

    // Asks the association's thread to end.
    void end()
    {
        // With no control descriptor yet, m_ending alone carries the request, and open() reads it
        // under this mutex. Otherwise the shutdown wakes the poll in relayAnswers. The descriptors
        // stay open, since the thread may still be polling them; close() disposes of them.
        std::lock_guard lock(m_mutex);
        if (m_state == State::Closed)
            return;
        m_ending = true;
        if (m_controlFd >= 0)
            ::shutdown(m_controlFd, SHUT_RDWR);
    }

    std::int64_t lastActiveMs() const { return m_lastActiveMs.load(std::memory_order_relaxed); }
    bool onlyNameQueries() const { return m_onlyNameQueries.load(std::memory_order_relaxed); }

    // The association's own thread: makes it, relays the answers, ends it.
    void run(UdpCarrier &carrier)
    {
        const ProxyConnection control =
            openProxyConnection(carrier.m_account, ProxyCommand::UdpAssociate, {}, kProxyConversationMs);
        if (control.fd >= 0 && open(carrier, control))
            relayAnswers(carrier);
        // Closing comes before forgetting: in between, send may still find this association and
        // its datagram is dropped, but once it is forgotten the client's next datagram makes a new
        // one.
        close();
        carrier.forget(m_client, this);
        if (control.fd < 0)
            writeFlowErrorLine("[UDP] association: " + control.reason);
        if (control.fd < 0 && control.failure == ProxyFailure::Unreachable)
            carrier.m_health.confirmAfter(control.reason);
        // The last touch of the carrier.
        carrier.threadEnded();
    }

private:
    enum class State { Opening, Open, Closed };

    bool open(UdpCarrier &carrier, const ProxyConnection &control)
    {
        // A relay that answers with no address of its own is at the
        // server's address.
        const Endpoint relay { control.bound.address != 0 ? control.bound.address : carrier.m_account.server.address,
                               control.bound.port };
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(relay.address);
        address.sin_port = htons(relay.port);
        std::lock_guard lock(m_mutex);
        // Stored before anything can fail, so that close() also closes the control connection on
        // the failure paths.
        m_controlFd = control.fd;
        if (fd < 0)
            return false;
        m_relayFd = fd;
        markOwnSocket(fd);
        // Connecting a UDP socket fixes its peer, so send needs no address and recv takes
        // datagrams from the relay alone. m_ending catches an end() that came before m_controlFd
        // was known.
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0 || m_ending)
            return false;
        // Sent under the same lock that sets Open, so a datagram arriving now waits and cannot
        // overtake the held ones.
        for (const std::vector<std::uint8_t> &datagram : m_held) {
            if (::send(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0 && carrier.m_traffic)
                carrier.m_traffic->addSent(datagram.size() - kUdpRequestHeaderSize);
        }
        m_held.clear();
        m_state = State::Open;
        return true;
    }

    void relayAnswers(UdpCarrier &carrier)
    {
        std::vector<std::uint8_t> datagram(kMaxDatagram);
        // The extra 28 bytes are room for a 20-byte IPv4 header and the 8-byte UDP header.
        std::vector<std::uint8_t> packet(kMaxDatagram + 28);
        for (;;) {
            // Read without the mutex, because this thread is the only one that writes the
            // descriptors.
            pollfd entries[2] = { { m_controlFd, POLLIN, 0 }, { m_relayFd, POLLIN, 0 } };
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (entries[0].revents != 0) {
                // The proxy ended the association, or the carrier did.
                char byte = 0;
                // A result of 0 means the connection was shut, by the proxy or by end(). A stray
                // byte is swallowed and the association goes on.
                const ssize_t n = ::recv(m_controlFd, &byte, 1, MSG_DONTWAIT);
                if (!(n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))))
                    return;
            }
            if (entries[1].revents & POLLIN) {
                const ssize_t n = ::recv(m_relayFd, datagram.data(), datagram.size(), MSG_DONTWAIT);
                if (n <= 0)
                    continue;
                const std::optional<RelayedDatagram> relayed =
                    readRelayedDatagram(datagram.data(), static_cast<std::size_t>(n));
                if (!relayed)
                    continue;
                m_lastActiveMs.store(carrier.m_clockMs(), std::memory_order_relaxed);
                // A name server's answer may be the core's own, from its cache.
                if (carrier.m_traffic && relayed->source.port != kNameServerPort)
                    carrier.m_traffic->addReceived(static_cast<std::size_t>(n) - relayed->payloadOffset);
                // The source named by the relay becomes the packet's sender. With n = 110 and a
                // payloadOffset of 10, the last 100 bytes are the payload.
                const std::size_t size = buildIpv4Udp(
                    packet.data(), packet.size(), relayed->source, m_client, datagram.data() + relayed->payloadOffset,
                    static_cast<std::size_t>(n) - relayed->payloadOffset, carrier.m_writer.nextIdentification());
                if (size != 0)
                    carrier.m_writer.write(packet.data(), size);
            } else if (entries[1].revents & (POLLERR | POLLHUP)) {
                return;
            }
        }
    }

    void close()
    {
        // One lock covers the state and the descriptors, so neither send nor end can use a number
        // the system has since given to another file.
        std::lock_guard lock(m_mutex);
        m_state = State::Closed;
        m_held.clear();
        if (m_controlFd >= 0)
            ::close(m_controlFd);
        if (m_relayFd >= 0)
            ::close(m_relayFd);
        m_controlFd = m_relayFd = -1;
    }

    const Endpoint m_client;
    std::atomic<std::int64_t> m_lastActiveMs;
    std::atomic<bool> m_onlyNameQueries { true };
    std::mutex m_mutex;
    State m_state = State::Opening;
    bool m_ending = false;
    int m_controlFd = -1;
    int m_relayFd = -1;
    std::deque<std::vector<std::uint8_t>> m_held;
};

// The writer, the health object and the traffic counter are borrowed and used from the
// associations' threads, so they must outlive the carrier.
UdpCarrier::UdpCarrier(ProxyAccount account, PacketWriter &writer, ProxyHealth &health,
                       std::function<std::int64_t()> clockMs, Limits limits, ProxyTraffic *traffic)
    : m_account(std::move(account)), m_writer(writer), m_health(health), m_clockMs(std::move(clockMs)),
      m_limits(limits), m_traffic(traffic)
{
}

UdpCarrier::~UdpCarrier()
{
    // m_threads also counts threads whose association has left the map. The wait releases m_mutex,
    // which ending threads need for forget and threadEnded.
    std::unique_lock lock(m_mutex);
    for (const auto &[key, association] : m_associations)
        association->end();
    m_threadsEnded.wait(lock, [this] { return m_threads == 0; });
}

void UdpCarrier::threadEnded()
{
    // Notified under the lock, so the destructor cannot return and destroy the condition variable
    // before the notification is done.
    std::lock_guard lock(m_mutex);
    --m_threads;
    m_threadsEnded.notify_all();
}

void UdpCarrier::send(Endpoint client, Endpoint target, const std::uint8_t *payload, std::size_t size)
{
    const std::int64_t now = m_clockMs();
    std::shared_ptr<Association> association;
    std::shared_ptr<Association> evicted;
    {
        std::lock_guard lock(m_mutex);
        const auto known = m_associations.find(endpointKey(client));
        if (known != m_associations.end()) {
            association = known->second;
        } else {
            if (m_associations.size() >= m_limits.capacity) {
                auto oldest = m_associations.begin();
                for (auto it = m_associations.begin(); it != m_associations.end(); ++it) {
                    if (it->second->lastActiveMs() < oldest->second->lastActiveMs())
                        oldest = it;
                }
                evicted = oldest->second;
                m_associations.erase(oldest);
            }
            association = std::make_shared<Association>(client, now);
            try {
                // m_mutex is still held, so a thread that fails at once waits in forget until its
                // count and map entry exist. The captured pointer keeps the association alive
                // until run returns.
                std::thread([this, association] { association->run(*this); }).detach();
            } catch (const std::system_error &) {
                return;
            }
            ++m_threads;
            m_associations.emplace(endpointKey(client), association);
        }
    }
    if (evicted)
        evicted->end();
    association->send(target, payload, size, now, m_limits.heldDatagrams, m_traffic);
}

void UdpCarrier::expire()
{
    const std::int64_t now = m_clockMs();
    std::vector<std::shared_ptr<Association>> idle;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_associations.begin(); it != m_associations.end();) {
            // With the default limits, an association last active at 100000 goes at 115000 if it
            // only asked name servers, otherwise at 160000.
            const std::int64_t limit = it->second->onlyNameQueries() ? m_limits.nameQueryIdleMs : m_limits.idleMs;
            if (now - it->second->lastActiveMs() >= limit) {
                idle.push_back(it->second);
                it = m_associations.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<Association> &association : idle)
        association->end();
}

std::size_t UdpCarrier::size() const
{
    std::lock_guard lock(m_mutex);
    return m_associations.size();
}

void UdpCarrier::forget(Endpoint client, const Association *association)
{
    // An association that was evicted or expired may already have a successor under the same key;
    // comparing the pointers keeps the old thread from erasing it.
    std::lock_guard lock(m_mutex);
    const auto known = m_associations.find(endpointKey(client));
    if (known != m_associations.end() && known->second.get() == association)
        m_associations.erase(known);
}

} // namespace corvel::tun
