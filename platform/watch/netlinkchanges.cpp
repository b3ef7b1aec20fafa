#include "platform/watch/netlinkchanges.h"

#include "platform/netlink/netlinklistener.h"
#include "platform/netlink/netlinkreader.h"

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

} // namespace

NetlinkChanges::NetlinkChanges(QObject *parent) : QObject(parent)
{
    m_burst.setSingleShot(true);
    m_burst.setInterval(kDefaultBurstMs);
    connect(&m_burst, &QTimer::timeout, this, &NetlinkChanges::changed);
}

NetlinkChanges::~NetlinkChanges() = default;

Status NetlinkChanges::start()
{
    if (m_listener)
        return {};
    Result<std::unique_ptr<NetlinkListener>> listener =
            NetlinkListener::open(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE
                                  | RTMGRP_IPV6_ROUTE);
    if (!listener)
        return listener.failure();
    m_listener = std::move(listener).value();
    seedLinks();
    m_notifier = new QSocketNotifier(qintptr(m_listener->descriptor()), QSocketNotifier::Read, this);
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
    const Result<NetlinkListener::Delivery> read = m_listener->readPending([this](const nlmsghdr &message) {
        const QByteArray bytes(reinterpret_cast<const char *>(&message), int(message.nlmsg_len));
        if (isChange(bytes, isTunnelLink, m_links))
            m_burst.start();
    });
    // A broken socket would wake the notifier for ever.
    if (!read)
        m_notifier->setEnabled(false);
    // Reports were lost: something surely changed.
    else if (*read == NetlinkListener::Delivery::SomeLost)
        m_burst.start();
}

bool NetlinkChanges::isChange(const QByteArray &bytes, const std::function<bool(int)> &linkIsTunnel,
                              QHash<int, bool> &known)
{
    const nlmsghdr *message = firstMessage(bytes.constData(), size_t(bytes.size()));
    if (!message)
        return false;
    switch (message->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        const std::optional<ifinfomsg> link = fixedPartOf<ifinfomsg>(*message);
        if (!link || link->ifi_type == ARPHRD_NONE || link->ifi_type == ARPHRD_LOOPBACK || linkIsTunnel(link->ifi_index))
            return false;
        const bool running = message->nlmsg_type == RTM_NEWLINK && (link->ifi_flags & IFF_UP)
                && (link->ifi_flags & IFF_RUNNING);
        const auto before = known.constFind(link->ifi_index);
        const bool changed = before == known.cend() ? running : *before != running;
        if (message->nlmsg_type == RTM_DELLINK)
            known.remove(link->ifi_index);
        else
            known.insert(link->ifi_index, running);
        return changed;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
        const std::optional<ifaddrmsg> address = fixedPartOf<ifaddrmsg>(*message);
        // Link-local and host addresses say nothing of the network joined.
        return address && address->ifa_scope == RT_SCOPE_UNIVERSE && !linkIsTunnel(int(address->ifa_index));
    }
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
        const std::optional<rtmsg> route = fixedPartOf<rtmsg>(*message);
        if (!route || route->rtm_dst_len != 0 || route->rtm_table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST)
            return false;
        const std::optional<NetlinkAttribute> output = NetlinkAttributes::after(*message, sizeof(rtmsg)).find(RTA_OIF);
        const int link = output ? int(output->u32().value_or(0)) : 0;
        return link == 0 || !linkIsTunnel(link);
    }
    default:
        return false;
    }
}

} // namespace corvel::platform
