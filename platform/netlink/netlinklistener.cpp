/*
 * Receives route netlink notifications on a non-blocking socket bound to multicast groups. open
 * hands out a listener only once the bind has succeeded, and the listener then owns the socket
 * until its destructor closes it. readPending drains the socket through one reused buffer and
 * passes each message on by reference.
 */
#include "platform/netlink/netlinklistener.h"

#include "platform/netlink/netlinkreader.h"

#include <libmnl/libmnl.h>
#include <linux/netlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace corvel::platform {

namespace {

// Notifications are small; the kernel sends each in a datagram of its own.
constexpr std::size_t kListenBufferBytes = 16 * 1024;

} // namespace

Result<std::unique_ptr<NetlinkListener>> NetlinkListener::open(std::uint32_t groups)
{
    mnl_socket *socket = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (!socket)
        return Failure::system("socket", errno);
    if (mnl_socket_bind(socket, groups, MNL_SOCKET_AUTOPID) < 0) {
        // Saved first, as closing the socket may change errno.
        const int error = errno;
        mnl_socket_close(socket);
        return Failure::system("bind", error);
    }
    return std::unique_ptr<NetlinkListener>(new NetlinkListener(socket));
}

NetlinkListener::NetlinkListener(mnl_socket *socket)
    : m_socket(socket)
    , m_buffer(new char[kListenBufferBytes])
{
}

NetlinkListener::~NetlinkListener()
{
    mnl_socket_close(m_socket);
}

int NetlinkListener::descriptor() const
{
    return mnl_socket_get_fd(m_socket);
}

Result<NetlinkListener::Delivery> NetlinkListener::readPending(const MessageHandler &message)
{
    // One loss marks the whole read, but reading goes on: reports still queued reach the handler
    // before the caller learns of the gap.
    Delivery delivery = Delivery::Complete;
    for (;;) {
        const ssize_t received = mnl_socket_recvfrom(m_socket, m_buffer.get(), kListenBufferBytes);
        if (received < 0) {
            switch (errno) {
            case EINTR:
            case ESRCH: // sent by a process, not the kernel
                continue;
            case ENOBUFS:
            case ENOSPC: // a report larger than the buffer, cut short
                delivery = Delivery::SomeLost;
                continue;
            // The queue is empty, the only way out besides a failure. It relies on SOCK_NONBLOCK
            // from open; a blocking socket would wait here instead.
            case EAGAIN:
                return delivery;
            default:
                return Failure::system("recv", errno);
            }
        }
        // The report lies in m_buffer, which the next receive overwrites, so a handler must copy
        // what it wants to keep.
        for (const nlmsghdr &report : NetlinkMessages(m_buffer.get(), std::size_t(received)))
            message(report);
    }
}

} // namespace corvel::platform
