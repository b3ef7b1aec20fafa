/*
 * Runs a small SOCKS5 server on loopback sockets, with one thread accepting connections and one
 * thread for each conversation. A conversation passes through the greeting, the password check and
 * one request, then either relays a TCP stream or forwards datagrams until its control connection
 * ends. The mutex guards the stop flag, the tracked descriptors, the worker list and the recorded
 * targets. Workers block in socket calls, so stopping works by shutting down duplicates of their
 * sockets, which wakes them, and then joining the threads.
 */
#include "tests/support/socks5/socks5testserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/tun2socks/socks5client.h"
#include "tools/tun2socks/streamrelay.h"

namespace {

using corvel::tun::Endpoint;

// TCP may deliver a message in pieces, so this loops until the full size has arrived. End of
// stream and errors both give false; an interrupted call is retried. A size of 0 succeeds without
// reading.
bool readExactly(int fd, std::uint8_t *data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, data + got, size - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            return false;
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
// the test process. A short send counts as failure.
bool writeAll(int fd, const std::uint8_t *data, std::size_t size)
{
    return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// Endpoint holds address and port in host byte order; the conversion to network order happens here
// and is undone in endpointOf().
sockaddr_in addressOf(Endpoint endpoint)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

Endpoint endpointOf(const sockaddr_in &address)
{
    return { ntohl(address.sin_addr.s_addr), ntohs(address.sin_port) };
}

// The answer is version 5, the code, a reserved 0 and address type 1 (IPv4), then the address at
// offset 4 and the port at offset 8, both in network order.
void reply(int fd, std::uint8_t code, Endpoint bound)
{
    std::uint8_t answer[10] = { 5, code, 0, 1 };
    const std::uint32_t address = htonl(bound.address);
    const std::uint16_t port = htons(bound.port);
    std::memcpy(answer + 4, &address, 4);
    std::memcpy(answer + 8, &port, 2);
    writeAll(fd, answer, sizeof answer);
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

constexpr std::uint32_t kLoopback = 0x7f000001;

} // namespace

Socks5TestServer::~Socks5TestServer()
{
    stop();
}

std::string Socks5TestServer::start(Options options)
{
    m_options = std::move(options);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname() then reads back for port().
    sockaddr_in address = addressOf({ kLoopback, 0 });
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0
        || ::listen(m_listener, 1024) < 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) < 0)
        return std::string("SOCKS5 test server: ") + std::strerror(errno);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // These two errors concern a single call or client. Any other, including the one
                // caused by stop() shutting the listener down, ends the thread.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            std::lock_guard lock(m_mutex);
            // A connection accepted while stop() is running is closed here, so no worker starts
            // once the flag is set.
            if (m_stopped) {
                ::close(fd);
                return;
            }
            m_workers.emplace_back([this, fd] { serve(fd); });
        }
    });
    return {};
}

void Socks5TestServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped || m_listener < 0)
            return;
        m_stopped = true;
        ::shutdown(m_listener, SHUT_RDWR);
        // Every conversation ends now, the way they end when the server
        // process dies.
        for (const int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    // The listener is closed and the workers collected only after this join: nobody can then be
    // accepting on the descriptor or adding to m_workers.
    m_acceptor.join();
    ::close(m_listener);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // The threads are taken out under the lock but joined without it, because a finishing
        // worker needs the mutex in untrack().
        workers.swap(m_workers);
    }
    for (std::thread &worker : workers)
        worker.join();
}

std::vector<Endpoint> Socks5TestServer::connectTargets() const
{
    std::lock_guard lock(m_mutex);
    return m_connectTargets;
}

// Checking the flag and inserting under one lock means a descriptor is either in the set when
// stop() shuts them down or refused here.
bool Socks5TestServer::track(int fd)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    m_open.insert(fd);
    return true;
}

void Socks5TestServer::untrack(int fd)
{
    std::lock_guard lock(m_mutex);
    m_open.erase(fd);
}

void Socks5TestServer::serve(int fd)
{
    // The tracked copy stays open until the conversation is over, so stop()
    // never shuts a descriptor number that was reused meanwhile.
    const int tracked = ::dup(fd);
    if (tracked < 0 || !track(tracked)) {
        ::close(fd);
        if (tracked >= 0)
            ::close(tracked);
        return;
    }
    std::uint8_t head[2];
    std::uint8_t methods[255];
    // Method 2 is user name and password. A greeting of 5, 2, 0, 2 passes: two methods are offered
    // and 2 is among them. The count is one byte, so it fits the 255-byte array.
    bool ok = readExactly(fd, head, 2) && head[0] == 5 && readExactly(fd, methods, head[1])
        && std::memchr(methods, 2, head[1]) != nullptr;
    const std::uint8_t choice[2] = { 5, static_cast<std::uint8_t>(ok ? 2 : 0xff) };
    ok = ok && writeAll(fd, choice, 2);
    std::uint8_t length = 0;
    // Lengths arrive as one byte, so 255 characters hold the longest value; resize() then cuts
    // each string to what was sent before the comparison.
    std::string user(255, '\0');
    std::string password(255, '\0');
    ok = ok && readExactly(fd, head, 1) && head[0] == 1 && readExactly(fd, &length, 1)
        && readExactly(fd, reinterpret_cast<std::uint8_t *>(user.data()), length);
    user.resize(length);
    ok = ok && readExactly(fd, &length, 1) && readExactly(fd, reinterpret_cast<std::uint8_t *>(password.data()), length);
    password.resize(length);
    const bool accepted = ok && user == m_options.user && password == m_options.password;
    const std::uint8_t status[2] = { 1, static_cast<std::uint8_t>(accepted ? 0 : 1) };
    if (ok)
        writeAll(fd, status, 2);
    std::uint8_t request[10];
    if (accepted && readExactly(fd, request, 4) && request[0] == 5 && request[3] == 1
        && readExactly(fd, request + 4, 6)) {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        std::memcpy(&address, request + 4, 4);
        std::memcpy(&port, request + 8, 2);
        const Endpoint target { ntohl(address), ntohs(port) };
        if (request[1] == 1) {
            serveConnect(fd, target);
            // serveConnect() has taken over the descriptor; -1 stops the close below from hitting
            // a number that may be in use again.
            fd = -1;
        } else if (request[1] == 3) {
            serveUdp(fd);
        } else {
            // Code 7 means the command is not supported.
            reply(fd, 7, {});
        }
    }
    if (fd >= 0)
        ::close(fd);
    untrack(tracked);
    ::close(tracked);
}

void Socks5TestServer::serveConnect(int fd, Endpoint target)
{
    {
        // Recorded before redirect and before connecting, so connectTargets() shows addresses as
        // the client named them, failed attempts included.
        std::lock_guard lock(m_mutex);
        m_connectTargets.push_back(target);
    }
    const sockaddr_in address = addressOf(m_options.redirect(target));
    const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (out < 0 || ::connect(out, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
        reply(fd, 5, {});
        if (out >= 0)
            ::close(out);
        ::close(fd);
        return;
    }
    // The outgoing socket is tracked as well as the client's, so stop() cuts both sides of the
    // relay.
    const int tracked = ::dup(out);
    if (tracked < 0 || !track(tracked)) {
        ::close(out);
        ::close(fd);
        if (tracked >= 0)
            ::close(tracked);
        return;
    }
    // Sent while the socket still blocks, and before any relayed byte, so the client reads the
    // reply first.
    reply(fd, 0, { kLoopback, 0 });
    setNonBlocking(fd);
    setNonBlocking(out);
    corvel::tun::relayStreams(fd, out);
    untrack(tracked);
    ::close(tracked);
}

// The association lasts as long as the control connection, which serve() closes afterwards.
void Socks5TestServer::serveUdp(int control)
{
    const int relay = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound = addressOf({ kLoopback, 0 });
    socklen_t length = sizeof bound;
    if (relay < 0 || out < 0 || ::bind(relay, reinterpret_cast<sockaddr *>(&bound), sizeof bound) < 0
        || ::getsockname(relay, reinterpret_cast<sockaddr *>(&bound), &length) < 0) {
        reply(control, 1, {});
    } else {
        ++m_udpAssociations;
        reply(control, 0, endpointOf(bound));
        std::map<std::uint64_t, Endpoint> askedFor;
        sockaddr_in client {};
        bool knowClient = false;
        std::vector<std::uint8_t> buffer(65536 + corvel::tun::kUdpRequestHeaderSize);
        for (;;) {
            pollfd entries[3] = { { control, POLLIN, 0 }, { relay, POLLIN, 0 }, { out, POLLIN, 0 } };
            if (::poll(entries, 3, -1) < 0 && errno != EINTR)
                break;
            if (entries[0].revents != 0) {
                std::uint8_t byte = 0;
                // Stray bytes are dropped; end of stream or an error ends the association. The
                // shutdown in stop() also arrives this way and wakes the poll, which has no
                // timeout.
                if (::recv(control, &byte, 1, MSG_DONTWAIT) <= 0)
                    break;
            }
            if (entries[1].revents & POLLIN) {
                sockaddr_in from {};
                socklen_t fromLength = sizeof from;
                const ssize_t n = ::recvfrom(relay, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr *>(&from), &fromLength);
                const auto datagram = n > 0 ? corvel::tun::readRelayedDatagram(buffer.data(), std::size_t(n))
                                            : std::nullopt;
                if (datagram) {
                    // Answers go to whoever last sent a readable datagram.
                    client = from;
                    knowClient = true;
                    const Endpoint actual = m_options.redirect(datagram->source);
                    askedFor[std::uint64_t(actual.address) << 16 | actual.port] = datagram->source;
                    const sockaddr_in to = addressOf(actual);
                    ::sendto(out, buffer.data() + datagram->payloadOffset, std::size_t(n) - datagram->payloadOffset,
                             0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
                }
            }
            if (entries[2].revents & POLLIN) {
                sockaddr_in from {};
                socklen_t fromLength = sizeof from;
                // The payload is received behind a gap of header size, so the header can be
                // written in front without moving it.
                const ssize_t n = ::recvfrom(out, buffer.data() + corvel::tun::kUdpRequestHeaderSize,
                                             buffer.size() - corvel::tun::kUdpRequestHeaderSize, 0,
                                             reinterpret_cast<sockaddr *>(&from), &fromLength);
                if (n >= 0 && knowClient) {
                    const Endpoint actual = endpointOf(from);
                    const auto asked = askedFor.find(std::uint64_t(actual.address) << 16 | actual.port);
                    // A sender that no request was redirected to is named by its own address.
                    corvel::tun::writeUdpRequestHeader(buffer.data(), asked != askedFor.end() ? asked->second : actual);
                    ::sendto(relay, buffer.data(), std::size_t(n) + corvel::tun::kUdpRequestHeaderSize, 0,
                             reinterpret_cast<const sockaddr *>(&client), sizeof client);
                }
            }
        }
    }
    if (relay >= 0)
        ::close(relay);
    if (out >= 0)
        ::close(out);
}
