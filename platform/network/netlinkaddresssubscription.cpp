#include "platform/network/netlinkaddresssubscription.h"

#include "platform/netlink/netlinkreader.h"
#include "platform/network/routemessages.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel {

platform::Result<std::unique_ptr<NetlinkAddressSubscription>> NetlinkAddressSubscription::start(AddressChangeCallback callback)
{
    // Made on the caller's thread, so it listens in the caller's namespace.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return platform::Failure::system("socket", errno);
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
        const platform::Failure failure = platform::Failure::system("bind", errno);
        ::close(fd);
        return failure;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        const platform::Failure failure = platform::Failure::system("eventfd", errno);
        ::close(fd);
        return failure;
    }
    return std::unique_ptr<NetlinkAddressSubscription>(new NetlinkAddressSubscription(fd, wake, std::move(callback)));
}

NetlinkAddressSubscription::NetlinkAddressSubscription(int socket, int wake, AddressChangeCallback callback)
    : m_socket(socket), m_wake(wake), m_callback(std::move(callback)), m_thread([this] { run(); })
{
}

NetlinkAddressSubscription::~NetlinkAddressSubscription()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
    m_thread.join();
    ::close(m_socket);
    ::close(m_wake);
}

void NetlinkAddressSubscription::run()
{
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        pollfd waits[2] = { { m_socket, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents)
            return;
        const ssize_t received = ::recv(m_socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOBUFS))
            continue;
        if (received <= 0)
            return;
        for (const nlmsghdr &message : platform::NetlinkMessages(buffer, size_t(received))) {
            for (const UnicastAddressChange &change : route_messages::addressChangesOf(message))
                m_callback(change);
        }
    }
}

} // namespace corvel
