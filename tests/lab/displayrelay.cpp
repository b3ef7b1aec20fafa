/*
 * Relays stream connections between a socket file and an abstract socket, file descriptors
 * included. One thread accepts clients and opens a server connection for each; two threads per
 * link then run carry(), one for each direction. Links whose directions have both ended are joined
 * and closed when a later client arrives, the others in stop(). stop() needs the order it has:
 * wake and join the acceptor, shut the sockets down, join the carriers, and close the descriptors
 * last.
 */
#include "displayrelay.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// More than the X protocol passes with one request or reply.
constexpr int kMaxDescriptors = 32;

void closeDescriptors(const std::vector<int> &descriptors)
{
    for (int fd : descriptors)
        ::close(fd);
}

// Sends all of `data`, the descriptors with its first byte.
bool sendAll(int to, const char *data, size_t size, const std::vector<int> &descriptors)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] {};
    bool descriptorsSent = descriptors.empty();
    while (size > 0) {
        iovec part { const_cast<char *>(data), size };
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (!descriptorsSent) {
            const size_t bytes = sizeof(int) * descriptors.size();
            message.msg_control = control;
            // The space includes the padding after the payload, while cmsg_len leaves it out:
            // three descriptors on 64-bit Linux take 32 bytes here and a length of 28.
            message.msg_controllen = CMSG_SPACE(bytes);
            cmsghdr *header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(bytes);
            std::memcpy(CMSG_DATA(header), descriptors.data(), bytes);
        }
        // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which by default ends the whole
        // process; here it is an error to return.
        const ssize_t sent = ::sendmsg(to, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // A short send has still passed the descriptors: if 40000 of 65536 bytes go first, the
        // remaining 25536 go without them, or the peer would get duplicates.
        descriptorsSent = true;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

} // namespace

int connectAbstractSocket(const QByteArray &name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An abstract name begins after a zero byte and has no terminator; its end is set by the
    // address length given to connect(). With the 108 bytes Linux has in sun_path, a name may have
    // 107.
    if (name.size() + 1 > qsizetype(sizeof address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address),
                  socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size())))
        != 0) {
        // close() may change errno, which the caller is to read.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

DisplayRelay::~DisplayRelay()
{
    stop();
}

QString DisplayRelay::start(const QString &socketPath, const QByteArray &abstractName)
{
    if (isRunning())
        return {};
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return QStringLiteral("the relay's socket path is too long");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return QStringLiteral("socket: ") + QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(path.constData());
    // pipe2() comes last, so a failure in this chain leaves no pipe to close. The chmod lifts the
    // limits the umask put on the file, so clients of other users can connect.
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(path.constData(), 0777) != 0 || ::listen(listener, 64) != 0
        || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(listener);
        return QStringLiteral("the relay cannot listen on %1: %2").arg(socketPath, why);
    }
    // Set only after the whole chain succeeded, as m_listener is what isRunning() tests, and
    // before the thread starts, which reads both without a lock.
    m_abstractName = abstractName;
    m_listener = listener;
    m_acceptor = std::thread([this] { acceptConnections(); });
    return {};
}

void DisplayRelay::stop()
{
    if (!isRunning())
        return;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], "x", 1);
    m_acceptor.join();
    {
        const std::lock_guard lock(m_linksLock);
        // A direction waiting to read wakes with the end of its stream.
        for (Link &link : m_links) {
            ::shutdown(link.client, SHUT_RDWR);
            ::shutdown(link.server, SHUT_RDWR);
        }
    }
    for (Link &link : m_links) {
        link.up.join();
        link.down.join();
        ::close(link.client);
        ::close(link.server);
    }
    m_links.clear();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_listener = -1;
    m_wake[0] = m_wake[1] = -1;
}

void DisplayRelay::acceptConnections()
{
    for (;;) {
        pollfd waits[] = { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents != 0)
            return;
        if (waits[0].revents == 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = connectAbstractSocket(m_abstractName);
        if (server < 0) {
            ::close(client);
            continue;
        }
        // Called before the lock is taken, since collectEnded() takes the same mutex, which is not
        // recursive.
        collectEnded();
        const std::lock_guard lock(m_linksLock);
        // Both threads keep the address of this link; std::list leaves it valid when other links
        // are added or erased.
        Link &link = m_links.emplace_back();
        link.client = client;
        link.server = server;
        link.up = std::thread([this, &link] { carry(link.client, link.server, &link); });
        link.down = std::thread([this, &link] { carry(link.server, link.client, &link); });
    }
}

void DisplayRelay::carry(int from, int to, Link *link)
{
    std::vector<char> data(64 * 1024);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    for (;;) {
        iovec part { data.data(), data.size() };
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;
        std::vector<int> descriptors;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            // On 64-bit Linux a length of 28 less the 16 of the header leaves 12 bytes, that is 3
            // descriptors.
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const size_t first = descriptors.size();
            descriptors.resize(first + count);
            std::memcpy(descriptors.data() + first, CMSG_DATA(header), count * sizeof(int));
        }
        // Our copies go once the peer holds its own.
        const bool sent = (message.msg_flags & MSG_CTRUNC) == 0
                          && sendAll(to, data.data(), size_t(received), descriptors);
        closeDescriptors(descriptors);
        // MSG_CTRUNC means that some descriptors were lost, and the link ends then as it does when
        // a send fails.
        if (!sent) {
            // The connection is broken: the other direction ends too.
            ::shutdown(from, SHUT_RDWR);
            ::shutdown(to, SHUT_RDWR);
            ++link->ended;
            return;
        }
    }
    // The other side reads the end of this direction's stream; the other
    // direction goes on until its own end.
    ::shutdown(to, SHUT_WR);
    // The last use of link: after the second count collectEnded() may join this thread and erase
    // it.
    ++link->ended;
}

void DisplayRelay::collectEnded()
{
    const std::lock_guard lock(m_linksLock);
    for (auto link = m_links.begin(); link != m_links.end();) {
        if (link->ended.load() < 2) {
            ++link;
            continue;
        }
        link->up.join();
        link->down.join();
        ::close(link->client);
        ::close(link->server);
        link = m_links.erase(link);
    }
}
