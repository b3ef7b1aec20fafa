#include "loopbackpeers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;

// With port 0 the kernel picks a free port, and getsockname() reads it back into `address` for
// `chosen`. Returns -1 on failure, with nothing left open.
int boundSocket(int type, std::uint16_t port, std::uint16_t *chosen)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0
        || (type == SOCK_STREAM && ::listen(fd, 1024) < 0)
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) < 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *chosen = ntohs(address.sin_port);
    return fd;
}

void echo(int fd)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        if (::send(fd, buffer, std::size_t(n), MSG_NOSIGNAL) != n)
            break;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

void resetAfterFirstBytes(int fd)
{
    char buffer[256];
    if (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        // Lingering for zero seconds makes close() send a reset in place of an orderly end.
        const linger immediate { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    }
    ::close(fd);
}

void greetAndClose(int fd)
{
    static const char greeting[] = "bye";
    ::send(fd, greeting, 3, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Waits for the client's end so the close is an orderly one.
    char buffer[256];
    // Closing with unread bytes would make the kernel send a reset, which could cost the client
    // the greeting.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
}

// Answers a query with its question and one A record.
std::size_t nameAnswer(const std::uint8_t *query, std::size_t size, std::uint8_t *out)
{
    // The least is a 12-byte header, an empty name's single byte and four bytes of type and class.
    // At most 512 bytes plus the 16-byte record fit the caller's 1024.
    if (size < 12 + 5 || size > 512)
        return 0;
    std::memcpy(out, query, size);
    // These two bytes mark a response without error, with recursion both desired and available.
    out[2] = 0x81;
    out[3] = 0x80;
    out[6] = 0;
    out[7] = 1; // one answer
    // No authority or additional records: any that came with the query are overwritten or cut off
    // below.
    out[8] = out[9] = out[10] = out[11] = 0;
    // The question ends after its name and four bytes of type and class.
    std::size_t at = 12;
    // Hops from one length byte to the next. For probe.example it goes 12, 18, 26, where the zero
    // byte lies; the question then ends at 31 and the answer at 47.
    while (at < size && query[at] != 0)
        at += std::size_t(query[at]) + 1;
    at += 5;
    // A name that runs past the query gives no answer; udpLoop() sends nothing for 0.
    if (at > size)
        return 0;
    // 0xc0 0x0c points back to the name at offset 12; then come type A, class IN, 60 s to live and
    // four address bytes.
    const std::uint8_t record[] = { 0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4,
                                    std::uint8_t(LoopbackPeers::kNameAnswer >> 24),
                                    std::uint8_t(LoopbackPeers::kNameAnswer >> 16),
                                    std::uint8_t(LoopbackPeers::kNameAnswer >> 8),
                                    std::uint8_t(LoopbackPeers::kNameAnswer) };
    std::memcpy(out + at, record, sizeof record);
    return at + sizeof record;
}

} // namespace

LoopbackPeers::~LoopbackPeers()
{
    // Set before the waking, so that a thread which wakes finds it and returns.
    m_stopping = true;
    for (const int fd : m_fds) {
        ::shutdown(fd, SHUT_RDWR);
        // A blocked receive on a UDP socket is woken by a datagram, not by
        // a shutdown.
        sockaddr_in address {};
        socklen_t length = sizeof address;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_DGRAM
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            // The empty datagram goes to the socket's own address, read by getsockname().
            const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ::sendto(sender, "", 0, 0, reinterpret_cast<sockaddr *>(&address), length);
            ::close(sender);
        }
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread &thread : threads)
        thread.join();
    // Closed after the joins, so no thread can be using a descriptor whose number is given out
    // again.
    for (const int fd : m_fds)
        ::close(fd);
}

std::string LoopbackPeers::start()
{
    // The kind is also the index into m_ports: 0 echoes, 1 resets, 2 greets, as the port accessors
    // expect.
    for (int kind = 0; kind < 3; ++kind) {
        const int fd = boundSocket(SOCK_STREAM, 0, &m_ports[kind]);
        if (fd < 0)
            return std::string("a TCP peer cannot listen: ") + std::strerror(errno);
        m_fds.push_back(fd);
        m_threads.emplace_back([this, fd, kind] { acceptLoop(fd, kind); });
    }
    const int udp = boundSocket(SOCK_DGRAM, 0, &m_udpPorts[0]);
    std::uint16_t namePort = 0;
    const int names = boundSocket(SOCK_DGRAM, kNamePort, &namePort);
    if (udp < 0 || names < 0)
        return std::string("a UDP peer cannot bind: ") + std::strerror(errno);
    m_fds.push_back(udp);
    m_fds.push_back(names);
    m_threads.emplace_back([this, udp] { udpLoop(udp, false); });
    m_threads.emplace_back([this, names] { udpLoop(names, true); });
    return {};
}

void LoopbackPeers::acceptLoop(int listener, int kind)
{
    while (!m_stopping) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Only that one accept failed, so the listener goes on; other errors, such as the one
            // after the destructor's shutdown, end the loop.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Detached: each ends with its connection, which ends with the test.
        std::thread([fd, kind] {
            if (kind == 0)
                echo(fd);
            else if (kind == 1)
                resetAfterFirstBytes(fd);
            else
                greetAndClose(fd);
        }).detach();
    }
}

void LoopbackPeers::udpLoop(int fd, bool nameServer)
{
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    std::uint8_t buffer[65536];
    std::uint8_t answer[1024];
    while (!m_stopping) {
        sockaddr_in from {};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0 || m_stopping)
            return;
        if (nameServer) {
            const std::size_t size = nameAnswer(buffer, std::size_t(n), answer);
            if (size != 0)
                ::sendto(fd, answer, size, 0, reinterpret_cast<sockaddr *>(&from), length);
        } else {
            ::sendto(fd, buffer, std::size_t(n), 0, reinterpret_cast<sockaddr *>(&from), length);
        }
    }
}
