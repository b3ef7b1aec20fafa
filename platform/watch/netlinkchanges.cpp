#include "platform/watch/netlinkchanges.h"

#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

constexpr int kDefaultBurstMs = 300;

// TUN links have no hardware type; TAP links say so in sysfs.
bool isTunnelLink(int index)
{
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(unsigned(index), name))
        return false;
    return QDir(QStringLiteral("/sys/class/net/%1").arg(QString::fromLocal8Bit(name))).exists(QStringLiteral("tun_flags"));
}

int routeOutputLink(const rtmsg *route, int length)
{
    for (auto *attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int)) {
            int index = 0;
            std::memcpy(&index, RTA_DATA(attribute), sizeof(index));
            return index;
        }
    }
    return 0;
}

} // namespace

NetlinkChanges::NetlinkChanges(QObject *parent) : QObject(parent)
{
    m_burst.setSingleShot(true);
    m_burst.setInterval(kDefaultBurstMs);
    connect(&m_burst, &QTimer::timeout, this, &NetlinkChanges::changed);
}

NetlinkChanges::~NetlinkChanges()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString NetlinkChanges::start()
{
    if (m_fd >= 0)
        return {};
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return QStringLiteral("no rtnetlink socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
        const QString error = QStringLiteral("rtnetlink: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return error;
    }
    m_fd = fd;
    seedLinks();
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetlinkChanges::readMessages);
    return {};
}

// The state of the links now, so that the first report of each one is
// measured against it.
void NetlinkChanges::seedLinks()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return;
    if (struct if_nameindex *links = ::if_nameindex()) {
        for (struct if_nameindex *link = links; link->if_index != 0; ++link) {
            ifreq request {};
            std::strncpy(request.ifr_name, link->if_name, IFNAMSIZ - 1);
            if (::ioctl(probe, SIOCGIFFLAGS, &request) == 0)
                m_links.insert(int(link->if_index), (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING));
        }
        ::if_freenameindex(links);
    }
    ::close(probe);
}

void NetlinkChanges::readMessages()
{
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == ENOBUFS) {
            // Reports were lost: something surely changed.
            m_burst.start();
            continue;
        }
        if (got <= 0)
            return;
        int left = int(got);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, unsigned(left));
             header = NLMSG_NEXT(header, left)) {
            if (isChange(QByteArray(reinterpret_cast<const char *>(header), int(header->nlmsg_len)), isTunnelLink,
                         m_links)) {
                m_burst.start();
            }
        }
    }
}

bool NetlinkChanges::isChange(const QByteArray &message, const std::function<bool(int)> &linkIsTunnel,
                              QHash<int, bool> &known)
{
    if (message.size() < int(sizeof(nlmsghdr)))
        return false;
    nlmsghdr header {};
    std::memcpy(&header, message.constData(), sizeof(header));
    if (header.nlmsg_len > unsigned(message.size()))
        return false;
    const char *body = message.constData() + NLMSG_HDRLEN;
    const int bodyLength = int(header.nlmsg_len) - int(NLMSG_HDRLEN);
    switch (header.nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        if (bodyLength < int(sizeof(ifinfomsg)))
            return false;
        ifinfomsg link {};
        std::memcpy(&link, body, sizeof(link));
        if (link.ifi_type == ARPHRD_NONE || link.ifi_type == ARPHRD_LOOPBACK || linkIsTunnel(link.ifi_index))
            return false;
        const bool running = header.nlmsg_type == RTM_NEWLINK && (link.ifi_flags & IFF_UP)
                && (link.ifi_flags & IFF_RUNNING);
        const auto before = known.constFind(link.ifi_index);
        const bool changed = before == known.cend() ? running : *before != running;
        if (header.nlmsg_type == RTM_DELLINK)
            known.remove(link.ifi_index);
        else
            known.insert(link.ifi_index, running);
        return changed;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
        if (bodyLength < int(sizeof(ifaddrmsg)))
            return false;
        ifaddrmsg address {};
        std::memcpy(&address, body, sizeof(address));
        // Link-local and host addresses say nothing of the network joined.
        return address.ifa_scope == RT_SCOPE_UNIVERSE && !linkIsTunnel(int(address.ifa_index));
    }
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
        if (bodyLength < int(sizeof(rtmsg)))
            return false;
        alignas(rtmsg) char copy[4096];
        const int length = std::min<int>(bodyLength, int(sizeof(copy)));
        std::memcpy(copy, body, size_t(length));
        const auto *route = reinterpret_cast<const rtmsg *>(copy);
        if (route->rtm_dst_len != 0 || route->rtm_table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST)
            return false;
        const int link = routeOutputLink(route, length - int(NLMSG_ALIGN(sizeof(rtmsg))));
        return link == 0 || !linkIsTunnel(link);
    }
    default:
        return false;
    }
}

} // namespace corvel::platform
