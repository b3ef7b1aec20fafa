/*
 * Builds one rtnetlink message in a byte buffer and exchanges it with the kernel over a fresh
 * socket for each call. The constructor lays down header and body, addAttribute appends to them,
 * and the sending methods work on a copy, so a request can be sent again. They differ in how they
 * end: apply waits for the acknowledgement, query for the first answer, dump for the closing
 * NLMSG_DONE. All three block the calling thread meanwhile.
 */
#include "platform/network/routenetlink.h"

#include "platform/faults/systemerrors.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel {

namespace {

// One socket per request: a socket keeps the namespace it was made in, and
// the callers move between namespaces.
class NetlinkSocket
{
public:
    NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    NetlinkSocket(const NetlinkSocket &) = delete;
    NetlinkSocket &operator=(const NetlinkSocket &) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Takes a positive errno; codes without a counterpart here pass through unchanged.
quint32 targetError(int error)
{
    switch (error) {
    case EEXIST: return platform::system_error::AlreadyExists;
    case ESRCH:
    case ENOENT:
    case EADDRNOTAVAIL: return platform::system_error::NotFound;
    default: return quint32(error);
    }
}

} // namespace

RouteNetlinkRequest::RouteNetlinkRequest(quint16 type, quint16 flags, const void *body, int bodySize)
{
    nlmsghdr header {};
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_REQUEST | flags;
    // A constant number is enough, as each socket carries a single request. The length stays 0
    // until sending, because attributes may still follow.
    header.nlmsg_seq = 1;
    m_message.append(reinterpret_cast<const char *>(&header), sizeof(header));
    m_message.append(static_cast<const char *>(body), bodySize);
    m_message.resize(int(NLMSG_ALIGN(m_message.size())), '\0');
}

void RouteNetlinkRequest::addAttribute(quint16 type, const void *data, int size)
{
    rtattr attribute {};
    attribute.rta_type = type;
    // The length counts the four-byte attribute header and the data but not the padding: 5 bytes
    // of data give 9, while the message grows by 12.
    attribute.rta_len = quint16(RTA_LENGTH(size));
    m_message.append(reinterpret_cast<const char *>(&attribute), sizeof(attribute));
    m_message.append(static_cast<const char *>(data), size);
    m_message.resize(int(NLMSG_ALIGN(m_message.size())), '\0');
}

quint32 RouteNetlinkRequest::apply() const
{
    NetlinkSocket socket;
    if (socket.fd() < 0)
        return quint32(errno);
    QByteArray message = m_message;
    auto *header = reinterpret_cast<nlmsghdr *>(message.data());
    header->nlmsg_len = quint32(message.size());
    // Without this flag the kernel answers only failures, and a successful change would leave recv
    // waiting forever.
    header->nlmsg_flags |= NLM_F_ACK;
    if (::send(socket.fd(), message.constData(), size_t(message.size()), 0) < 0)
        return quint32(errno);
    char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return quint32(received < 0 ? errno : EIO);
        int remaining = int(received);
        for (auto *answer = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(answer, remaining);
             answer = NLMSG_NEXT(answer, remaining)) {
            if (answer->nlmsg_type == NLMSG_ERROR) {
                const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(answer));
                // The kernel sends a negated errno, and 0 as the acknowledgement: -EEXIST becomes
                // AlreadyExists.
                return error->error == 0 ? 0 : targetError(-error->error);
            }
        }
    }
}

bool RouteNetlinkRequest::query(const std::function<void(const nlmsghdr *)> &message) const
{
    NetlinkSocket socket;
    if (socket.fd() < 0)
        return false;
    QByteArray request = m_message;
    auto *header = reinterpret_cast<nlmsghdr *>(request.data());
    header->nlmsg_len = quint32(request.size());
    if (::send(socket.fd(), request.constData(), size_t(request.size()), 0) < 0)
        return false;
    char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        int remaining = int(received);
        for (auto *answer = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(answer, remaining);
             answer = NLMSG_NEXT(answer, remaining)) {
            if (answer->nlmsg_type == NLMSG_ERROR)
                return false;
            // The answer points into the local buffer, so the callback must copy whatever it wants
            // to keep.
            message(answer);
            return true;
        }
    }
}

bool RouteNetlinkRequest::dump(const std::function<void(const nlmsghdr *)> &message) const
{
    NetlinkSocket socket;
    if (socket.fd() < 0)
        return false;
    const int strict = 1;
    // Must be set before the request is sent, since the kernel checks the socket's setting when it
    // handles the dump.
    if (m_strictFilter && ::setsockopt(socket.fd(), SOL_NETLINK, NETLINK_GET_STRICT_CHK, &strict, sizeof(strict)) != 0)
        return false;
    QByteArray request = m_message;
    auto *header = reinterpret_cast<nlmsghdr *>(request.data());
    header->nlmsg_len = quint32(request.size());
    header->nlmsg_flags |= NLM_F_DUMP;
    if (::send(socket.fd(), request.constData(), size_t(request.size()), 0) < 0)
        return false;
    // Large enough that a table of tens of thousands of routes comes in few reads.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t received = ::recv(socket.fd(), buffer.data(), size_t(buffer.size()), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        int remaining = int(received);
        // A dump spans many reads with several messages in each; only NLMSG_DONE proves it
        // complete.
        for (auto *answer = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(answer, remaining);
             answer = NLMSG_NEXT(answer, remaining)) {
            if (answer->nlmsg_type == NLMSG_DONE)
                return true;
            if (answer->nlmsg_type == NLMSG_ERROR)
                return false;
            // Messages are handed over as they arrive, so when dump returns false the caller may
            // already hold part of a table.
            message(answer);
        }
    }
}

} // namespace corvel
