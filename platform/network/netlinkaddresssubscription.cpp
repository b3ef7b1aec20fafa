#include "platform/network/netlinkaddresssubscription.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel {

std::unique_ptr<NetlinkAddressSubscription> NetlinkAddressSubscription::start(AddressChangeCallback callback)
{
    // Made on the caller's thread, so it listens in the caller's namespace.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return nullptr;
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0 || wake < 0) {
        ::close(fd);
        if (wake >= 0)
            ::close(wake);
        return nullptr;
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
    char buffer[16384];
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
        int remaining = int(received);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type != RTM_NEWADDR && header->nlmsg_type != RTM_DELADDR)
                continue;
            const auto *message = static_cast<const ifaddrmsg *>(NLMSG_DATA(header));
            if (message->ifa_family != AF_INET)
                continue;
            int attributesLength = int(IFA_PAYLOAD(header));
            for (auto *attribute = IFA_RTA(message); RTA_OK(attribute, attributesLength);
                 attribute = RTA_NEXT(attribute, attributesLength)) {
                if (attribute->rta_type != IFA_LOCAL)
                    continue;
                quint32 address = 0;
                memcpy(&address, RTA_DATA(attribute), sizeof(address));
                m_callback(UnicastAddressChange { message->ifa_index, QHostAddress(ntohl(address)) });
            }
        }
    }
}

} // namespace corvel
