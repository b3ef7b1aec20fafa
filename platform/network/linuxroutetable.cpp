#include "platform/network/linuxroutetable.h"

#include "platform/linkguid/linkguid.h"
#include "platform/network/netlinkaddresssubscription.h"
#include "platform/network/policyroutes.h"
#include "platform/network/routenetlink.h"
#include "platform/testhooks/testhooks.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkInterface>
#include <QtEndian>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>

namespace corvel {

namespace {

QString interfaceName(quint32 index)
{
    char name[IF_NAMESIZE] = {};
    if (!if_indextoname(index, name))
        return {};
    return QString::fromLocal8Bit(name);
}

// Interface queries go through ioctls on a socket, which answer for the
// network namespace of the calling thread (sysfs answers for the one it was
// mounted in).
class InterfaceQuery
{
public:
    explicit InterfaceQuery(const QString &name) : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        qstrncpy(m_request.ifr_name, name.toLocal8Bit().constData(), IFNAMSIZ);
    }
    ~InterfaceQuery()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InterfaceQuery(const InterfaceQuery &) = delete;
    InterfaceQuery &operator=(const InterfaceQuery &) = delete;

    std::optional<uint> flags()
    {
        if (m_fd < 0 || ::ioctl(m_fd, SIOCGIFFLAGS, &m_request) != 0)
            return std::nullopt;
        return uint(ushort(m_request.ifr_flags));
    }
    std::optional<int> arpType()
    {
        if (m_fd < 0 || ::ioctl(m_fd, SIOCGIFHWADDR, &m_request) != 0)
            return std::nullopt;
        return int(m_request.ifr_hwaddr.sa_family);
    }
    // Drivers of physical devices name the bus address the device sits on;
    // virtual ones leave it empty or use a word of their own.
    bool sitsOnABus()
    {
        ethtool_drvinfo info {};
        info.cmd = ETHTOOL_GDRVINFO;
        m_request.ifr_data = reinterpret_cast<char *>(&info);
        if (m_fd < 0 || ::ioctl(m_fd, SIOCETHTOOL, &m_request) != 0)
            return false;
        const QByteArray bus(info.bus_info);
        return !bus.isEmpty() && bus != "N/A" && bus != "tun";
    }

private:
    int m_fd;
    ifreq m_request {};
};

// Links a test declares physical ("KY_PHYSICAL_LINKS", names separated by
// commas): a veth end in a test's namespace stands for the machine's network
// card, which no virtual link is counted as otherwise.
bool isDeclaredPhysical(const QString &name)
{
    static const QStringList declared =
            KY_TEST_HOOK_SETTING("KY_PHYSICAL_LINKS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return declared.contains(name);
}

quint32 ianaType(int arpType)
{
    switch (arpType) {
    case ARPHRD_ETHER: return iftype::kEthernet;
    case ARPHRD_LOOPBACK: return iftype::kSoftwareLoopback;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_RADIOTAP: return iftype::kWireless;
    case ARPHRD_NONE: // tun devices
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE: return iftype::kTunnel;
    default: return iftype::kOther;
    }
}

// The kernel's priority of an IPv6 route added without one.
constexpr quint32 kDefaultIpv6Priority = 1024;
// The priority an IPv6 route of metric 0 is written with. Windows keeps a
// route per interface, so one of the same prefix on another link (OpenVPN's
// into its tunnel, say) stands beside it; the kernel keeps one route per
// prefix and priority, and refuses the second at the default priority. One
// step behind it both stand, and the other link's, as its lower interface
// metric makes it on Windows, is the one taken.
constexpr quint32 kMetricZeroIpv6Priority = kDefaultIpv6Priority + 1;

quint32 protocolOf(quint8 kernelProtocol)
{
    if (kernelProtocol == LinuxRouteTable::kOwnRouteProtocol)
        return routeprotocol::kNetworkManagement;
    return kernelProtocol == RTPROT_KERNEL ? routeprotocol::kLocal : routeprotocol::kOther;
}

quint8 kernelProtocolOf(quint32 protocol)
{
    return protocol == routeprotocol::kNetworkManagement ? LinuxRouteTable::kOwnRouteProtocol : RTPROT_STATIC;
}

// A change of one route of the main table, named as the system names it.
rtmsg routeMessage(int family, quint16 type, int prefixLength, quint32 protocol, bool onLink)
{
    rtmsg body {};
    body.rtm_family = quint8(family);
    body.rtm_dst_len = quint8(prefixLength);
    body.rtm_table = RT_TABLE_MAIN;
    // A delete matches any route of that name, whoever made it.
    const bool adding = type == RTM_NEWROUTE;
    body.rtm_protocol = adding ? kernelProtocolOf(protocol) : RTPROT_UNSPEC;
    body.rtm_scope = !adding ? RT_SCOPE_NOWHERE : (onLink && family == AF_INET ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE);
    body.rtm_type = adding ? RTN_UNICAST : RTN_UNSPEC;
    return body;
}

RouteNetlinkRequest ipv4RouteRequest(quint16 type, quint16 flags, const Ipv4Route &route)
{
    const rtmsg body = routeMessage(AF_INET, type, route.prefixLength, route.protocol, route.nextHop == 0);
    RouteNetlinkRequest request(type, flags, &body, sizeof(body));
    request.addAttribute(RTA_DST, route.destination);
    if (route.nextHop != 0)
        request.addAttribute(RTA_GATEWAY, route.nextHop);
    if (route.interfaceIndex != 0)
        request.addAttribute(RTA_OIF, route.interfaceIndex);
    request.addAttribute(RTA_PRIORITY, route.metric);
    return request;
}

RouteNetlinkRequest ipv6RouteRequest(quint16 type, quint16 flags, const Ipv6Route &route)
{
    const rtmsg body = routeMessage(AF_INET6, type, route.prefixLength, route.protocol, true);
    RouteNetlinkRequest request(type, flags, &body, sizeof(body));
    const Q_IPV6ADDR destination = route.destination.toIPv6Address();
    request.addAttribute(RTA_DST, &destination, sizeof(destination));
    const Q_IPV6ADDR nextHop = route.nextHop.toIPv6Address();
    if (!route.nextHop.isNull() && route.nextHop != QHostAddress(QStringLiteral("::")))
        request.addAttribute(RTA_GATEWAY, &nextHop, sizeof(nextHop));
    if (route.interfaceIndex != 0)
        request.addAttribute(RTA_OIF, route.interfaceIndex);
    request.addAttribute(RTA_PRIORITY, route.metric == 0 ? kMetricZeroIpv6Priority : route.metric);
    return request;
}

struct MetricSetting
{
    QUuid guid;
    bool automatic = true;
    quint32 metric = 0;
};

// The IPv4 metric settings written through this backend, by LUID. A link
// that is deleted and another that takes its index differ by GUID.
class MetricTable
{
public:
    static MetricTable &instance()
    {
        static MetricTable table;
        return table;
    }
    MetricSetting setting(InterfaceLuid luid, const QUuid &guid) const
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_settings.constFind(luid);
        if (found == m_settings.cend() || found->guid != guid)
            return MetricSetting { guid, true, 0 };
        return *found;
    }
    void set(InterfaceLuid luid, const MetricSetting &setting)
    {
        QMutexLocker locker(&m_mutex);
        m_settings.insert(luid, setting);
    }

private:
    mutable QMutex m_mutex;
    QHash<InterfaceLuid, MetricSetting> m_settings;
};

// The links of the calling thread's namespace, by index.
QList<QPair<quint32, QString>> linkNames()
{
    QList<QPair<quint32, QString>> links;
    if (struct if_nameindex *list = ::if_nameindex()) {
        for (struct if_nameindex *entry = list; entry->if_index != 0; ++entry)
            links.append({ entry->if_index, QString::fromLocal8Bit(entry->if_name) });
        if_freenameindex(list);
    }
    return links;
}

QHash<QString, QList<Ipv4AddressWithPrefix>> ipv4AddressesByLink()
{
    QHash<QString, QList<Ipv4AddressWithPrefix>> addresses;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        const auto *mask = reinterpret_cast<const sockaddr_in *>(entry->ifa_netmask);
        Ipv4AddressWithPrefix value;
        value.address = QHostAddress(ntohl(address->sin_addr.s_addr));
        value.prefixLength = mask ? std::popcount(quint32(mask->sin_addr.s_addr)) : 32;
        addresses[QString::fromLocal8Bit(entry->ifa_name)].append(value);
    }
    freeifaddrs(list);
    return addresses;
}

} // namespace

LinuxRouteTable::LinuxRouteTable() : m_dnsStore(InterfaceDnsStore::system())
{
}

LinuxRouteTable::LinuxRouteTable(const InterfaceDnsStore &dnsStore) : m_dnsStore(dnsStore)
{
}

QUuid LinuxRouteTable::guidForLinkName(const QString &name)
{
    const platform::LinkGuid guid = platform::guidForLinkName(name.toStdString());
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(guid.data()), qsizetype(guid.size())));
}

InterfaceLuid LinuxRouteTable::luidFor(quint32 type, quint32 index)
{
    return (InterfaceLuid(type & 0xFFFF) << 48) | (InterfaceLuid(index & 0xFFFFFF) << 24);
}

quint32 LinuxRouteTable::indexOfLuid(InterfaceLuid luid)
{
    return quint32((luid >> 24) & 0xFFFFFF);
}

namespace {

// A netlink dump answers for the calling thread's namespace, names the
// interface by index and costs a fraction of parsing /proc/net/route, which
// matters with thousands of routes read ten times a second.
std::optional<QList<Ipv4Route>> readIpv4Routes(const RouteNetlinkRequest &request)
{
    QList<Ipv4Route> routes;
    const bool read = request.dump([&routes](const nlmsghdr *header) {
        if (header->nlmsg_type != RTM_NEWROUTE)
            return;
        const auto *message = static_cast<const rtmsg *>(NLMSG_DATA(header));
        if (message->rtm_family != AF_INET || message->rtm_table != RT_TABLE_MAIN)
            return;
        Ipv4Route route;
        route.prefixLength = message->rtm_dst_len;
        route.protocol = protocolOf(message->rtm_protocol);
        int attributesLength = int(RTM_PAYLOAD(header));
        for (auto *attribute = RTM_RTA(message); RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
            const void *data = RTA_DATA(attribute);
            switch (attribute->rta_type) {
            case RTA_DST: memcpy(&route.destination, data, sizeof(quint32)); break;
            case RTA_GATEWAY: memcpy(&route.nextHop, data, sizeof(quint32)); break;
            case RTA_OIF: memcpy(&route.interfaceIndex, data, sizeof(quint32)); break;
            case RTA_PRIORITY: memcpy(&route.metric, data, sizeof(quint32)); break;
            default: break;
            }
        }
        route.type = route.nextHop != 0 ? routetype::kIndirect : routetype::kDirect;
        // Blackhole and unreachable routes lead out of no interface.
        if (route.interfaceIndex != 0)
            routes.append(route);
    });
    if (!read)
        return std::nullopt;
    return routes;
}

} // namespace

std::optional<QList<Ipv4Route>> LinuxRouteTable::ipv4Routes() const
{
    rtmsg query {};
    query.rtm_family = AF_INET;
    return readIpv4Routes(RouteNetlinkRequest(RTM_GETROUTE, 0, &query, sizeof(query)));
}

std::optional<QList<Ipv4Route>> LinuxRouteTable::ipv4RoutesThrough(quint32 interfaceIndex) const
{
    // The kernel walks its table and sends only the main table's routes out
    // of this link: with thousands of routes elsewhere, little to copy and read.
    rtmsg query {};
    query.rtm_family = AF_INET;
    query.rtm_table = RT_TABLE_MAIN;
    RouteNetlinkRequest request(RTM_GETROUTE, 0, &query, sizeof(query));
    request.addAttribute(RTA_OIF, interfaceIndex);
    request.setStrictFilter();
    if (interfaceIndex != 0) {
        if (std::optional<QList<Ipv4Route>> routes = readIpv4Routes(request))
            return routes;
    }
    // A kernel without filtered dumps, or a link gone meanwhile.
    return RouteTable::ipv4RoutesThrough(interfaceIndex);
}

quint32 LinuxRouteTable::createIpv4Route(const Ipv4Route &route)
{
    return ipv4RouteRequest(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, route).apply();
}

quint32 LinuxRouteTable::deleteIpv4Route(const Ipv4Route &route)
{
    return ipv4RouteRequest(RTM_DELROUTE, 0, route).apply();
}

std::optional<QList<Ipv6Route>> LinuxRouteTable::ipv6Routes() const
{
    rtmsg query {};
    query.rtm_family = AF_INET6;
    QList<Ipv6Route> routes;
    const bool read = RouteNetlinkRequest(RTM_GETROUTE, 0, &query, sizeof(query)).dump([&routes](const nlmsghdr *header) {
        if (header->nlmsg_type != RTM_NEWROUTE)
            return;
        const auto *message = static_cast<const rtmsg *>(NLMSG_DATA(header));
        if (message->rtm_family != AF_INET6 || message->rtm_table != RT_TABLE_MAIN)
            return;
        Ipv6Route route;
        route.prefixLength = message->rtm_dst_len;
        route.protocol = protocolOf(message->rtm_protocol);
        route.destination = QHostAddress(QStringLiteral("::"));
        route.nextHop = QHostAddress(QStringLiteral("::"));
        int attributesLength = int(RTM_PAYLOAD(header));
        for (auto *attribute = RTM_RTA(message); RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
            const auto *data = static_cast<const quint8 *>(RTA_DATA(attribute));
            switch (attribute->rta_type) {
            case RTA_DST: route.destination = QHostAddress(data); break;
            case RTA_GATEWAY: route.nextHop = QHostAddress(data); break;
            case RTA_OIF: memcpy(&route.interfaceIndex, data, sizeof(quint32)); break;
            case RTA_PRIORITY: {
                quint32 priority = 0;
                memcpy(&priority, data, sizeof(quint32));
                route.metric = priority == kMetricZeroIpv6Priority ? 0 : priority;
                break;
            }
            case RTA_CACHEINFO: {
                rta_cacheinfo info {};
                memcpy(&info, data, sizeof(info));
                // Expiry in clock ticks; none means the route never expires.
                if (info.rta_expires != 0)
                    route.validLifetime = info.rta_expires > 0 ? quint32(info.rta_expires) / quint32(sysconf(_SC_CLK_TCK)) : 0;
                break;
            }
            default: break;
            }
        }
        routes.append(route);
    });
    if (!read)
        return std::nullopt;
    return routes;
}

quint32 LinuxRouteTable::createIpv6Route(const Ipv6Route &route)
{
    return ipv6RouteRequest(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, route).apply();
}

quint32 LinuxRouteTable::deleteIpv6Route(const Ipv6Route &route)
{
    return ipv6RouteRequest(RTM_DELROUTE, 0, route).apply();
}

quint32 LinuxRouteTable::createUnicastAddress(quint32 interfaceIndex, const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return platform::system_error::InvalidParameter;
    ifaddrmsg body {};
    body.ifa_family = AF_INET;
    body.ifa_prefixlen = 32;
    body.ifa_index = interfaceIndex;
    RouteNetlinkRequest request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, &body, sizeof(body));
    const quint32 value = htonl(address.toIPv4Address());
    request.addAttribute(IFA_LOCAL, value);
    request.addAttribute(IFA_ADDRESS, value);
    return request.apply();
}

std::optional<UnicastAddressState> LinuxRouteTable::unicastAddress(quint32 interfaceIndex, const QHostAddress &address) const
{
    ifaddrmsg query {};
    query.ifa_family = AF_INET;
    std::optional<UnicastAddressState> found;
    const quint32 wanted = htonl(address.toIPv4Address());
    const bool read = RouteNetlinkRequest(RTM_GETADDR, 0, &query, sizeof(query)).dump([&](const nlmsghdr *header) {
        if (header->nlmsg_type != RTM_NEWADDR)
            return;
        const auto *message = static_cast<const ifaddrmsg *>(NLMSG_DATA(header));
        if (message->ifa_index != interfaceIndex)
            return;
        UnicastAddressState state;
        quint32 flags = message->ifa_flags;
        bool matches = false;
        state.validLifetime = kInfiniteLifetime;
        int attributesLength = int(IFA_PAYLOAD(header));
        for (auto *attribute = IFA_RTA(message); RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
            const void *data = RTA_DATA(attribute);
            if (attribute->rta_type == IFA_LOCAL) {
                quint32 local = 0;
                memcpy(&local, data, sizeof(local));
                matches = local == wanted;
            } else if (attribute->rta_type == IFA_CACHEINFO) {
                ifa_cacheinfo info {};
                memcpy(&info, data, sizeof(info));
                state.validLifetime = info.ifa_valid;
            } else if (attribute->rta_type == IFA_FLAGS) {
                memcpy(&flags, data, sizeof(flags));
            }
        }
        if (!matches)
            return;
        state.preferred = !(flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED));
        found = state;
    });
    if (!read)
        return std::nullopt;
    return found;
}

std::unique_ptr<AddressChangeSubscription> LinuxRouteTable::subscribeIpv4AddressChanges(AddressChangeCallback callback)
{
    return NetlinkAddressSubscription::start(std::move(callback));
}

std::optional<NetworkInterfaceRow> LinuxRouteTable::interfaceRow(quint32 index) const
{
    const QString name = interfaceName(index);
    if (name.isEmpty())
        return std::nullopt;
    InterfaceQuery query(name);
    const std::optional<uint> flags = query.flags();
    const std::optional<int> arpType = query.arpType();
    if (!flags || !arpType)
        return std::nullopt;

    NetworkInterfaceRow row;
    row.index = index;
    row.name = name;
    row.type = ianaType(*arpType);
    row.hardware = query.sitsOnABus() || isDeclaredPhysical(name);
    row.operationalUp = (*flags & IFF_UP) && (*flags & IFF_RUNNING);
    row.luid = luidFor(row.type, index);
    row.guid = guidForLinkName(name);
    row.loopback = *flags & IFF_LOOPBACK;
    return row;
}

std::optional<Ipv4InterfaceRow> LinuxRouteTable::ipv4InterfaceRow(quint32 index) const
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(int(index));
    if (!iface.isValid())
        return std::nullopt;
    Ipv4InterfaceRow row;
    row.index = index;
    const std::optional<NetworkInterfaceRow> link = interfaceRow(index);
    if (link) {
        const MetricSetting setting = MetricTable::instance().setting(link->luid, link->guid);
        row.luid = link->luid;
        row.automaticMetric = setting.automatic;
        row.metric = setting.metric;
    }
    for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            row.connected = true;
    }
    return row;
}

std::optional<quint32> LinuxRouteTable::bestInterfaceFor(const QHostAddress &destination) const
{
    if (destination.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    // Connecting a datagram socket sends nothing but makes the kernel pick the
    // route, whose source address names the interface.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    target.sin_addr.s_addr = htonl(destination.toIPv4Address());
    sockaddr_in local {};
    socklen_t localLength = sizeof(local);
    const bool routed = ::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof(target)) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) == 0;
    ::close(fd);
    if (!routed)
        return std::nullopt;

    const QHostAddress source(ntohl(local.sin_addr.s_addr));
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip() == source)
                return quint32(iface.index());
        }
    }
    return std::nullopt;
}

std::optional<InterfaceLuid> LinuxRouteTable::luidFromName(const QString &name) const
{
    const quint32 index = if_nametoindex(name.toLocal8Bit().constData());
    if (index == 0)
        return std::nullopt;
    const std::optional<NetworkInterfaceRow> row = interfaceRow(index);
    if (!row)
        return std::nullopt;
    return row->luid;
}

std::optional<InterfaceLuid> LinuxRouteTable::luidFromGuid(const QUuid &guid) const
{
    if (guid.isNull())
        return std::nullopt;
    for (const auto &[index, name] : linkNames()) {
        if (guidForLinkName(name) == guid)
            return luidFromName(name);
    }
    return std::nullopt;
}

std::optional<NetworkInterfaceRow> LinuxRouteTable::interfaceRowByLuid(InterfaceLuid luid) const
{
    const std::optional<NetworkInterfaceRow> row = interfaceRow(indexOfLuid(luid));
    if (!row || row->luid != luid)
        return std::nullopt;
    return row;
}

std::optional<QString> LinuxRouteTable::nameFromLuid(InterfaceLuid luid) const
{
    const std::optional<NetworkInterfaceRow> row = interfaceRowByLuid(luid);
    if (!row)
        return std::nullopt;
    return row->name;
}

std::optional<QUuid> LinuxRouteTable::guidFromLuid(InterfaceLuid luid) const
{
    const std::optional<NetworkInterfaceRow> row = interfaceRowByLuid(luid);
    if (!row)
        return std::nullopt;
    return row->guid;
}

std::optional<Ipv4InterfaceRow> LinuxRouteTable::ipv4InterfaceRowByLuid(InterfaceLuid luid) const
{
    if (!interfaceRowByLuid(luid))
        return std::nullopt;
    return ipv4InterfaceRow(indexOfLuid(luid));
}

std::optional<QList<NetworkInterfaceRow>> LinuxRouteTable::interfaceTable() const
{
    QList<NetworkInterfaceRow> rows;
    for (const auto &[index, name] : linkNames()) {
        // A link deleted since the list was read is simply not in it.
        if (const std::optional<NetworkInterfaceRow> row = interfaceRow(index))
            rows.append(*row);
    }
    return rows;
}

std::optional<QList<AdapterEntry>> LinuxRouteTable::adapterTable() const
{
    const QHash<QString, QList<Ipv4AddressWithPrefix>> addresses = ipv4AddressesByLink();
    QList<AdapterEntry> adapters;
    for (const auto &[index, name] : linkNames()) {
        const std::optional<NetworkInterfaceRow> row = interfaceRow(index);
        if (!row)
            continue;
        AdapterEntry adapter;
        adapter.guidName = bracedGuidText(row->guid);
        adapter.name = name;
        adapter.index = index;
        adapter.luid = row->luid;
        adapter.operationalUp = row->operationalUp;
        adapter.ipv4Addresses = addresses.value(name);
        adapter.ipv4DnsServers = m_dnsStore.servers(row->guid);
        adapters.append(adapter);
    }
    return adapters;
}

bool LinuxRouteTable::setIpv4InterfaceMetric(InterfaceLuid luid, bool automatic, quint32 metric)
{
    const std::optional<NetworkInterfaceRow> row = interfaceRowByLuid(luid);
    if (!row)
        return false;
    MetricTable::instance().set(luid, MetricSetting { row->guid, automatic, automatic ? 0 : metric });
    return true;
}

const RouteTable &RouteTable::system()
{
    return writableSystem();
}

RouteTable &RouteTable::writableSystem()
{
    static LinuxRouteTable table;
    return table;
}

std::optional<quint32> LinuxRouteTable::bestInterfaceFrom(const QHostAddress &source,
                                                          const QHostAddress &destination) const
{
    if (source.protocol() != QAbstractSocket::IPv4Protocol || destination.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    rtmsg query {};
    query.rtm_family = AF_INET;
    query.rtm_dst_len = 32;
    query.rtm_src_len = 32;
    RouteNetlinkRequest request(RTM_GETROUTE, 0, &query, sizeof(query));
    request.addAttribute(RTA_DST, qToBigEndian(destination.toIPv4Address()));
    request.addAttribute(RTA_SRC, qToBigEndian(source.toIPv4Address()));
    std::optional<quint32> index;
    const bool answered = request.query([&index](const nlmsghdr *header) {
        if (header->nlmsg_type != RTM_NEWROUTE)
            return;
        const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(header));
        int length = int(RTM_PAYLOAD(header));
        for (auto *attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(quint32)) {
                quint32 value = 0;
                memcpy(&value, RTA_DATA(attribute), sizeof(value));
                index = value;
            }
        }
    });
    return answered ? index : std::nullopt;
}

quint32 LinuxRouteTable::routeTunnelSource(const QHostAddress &source, quint32 interfaceIndex)
{
    if (source.protocol() != QAbstractSocket::IPv4Protocol || interfaceIndex == 0)
        return platform::system_error::InvalidParameter;
    return policy_routes::addTunnelSource(qToBigEndian(source.toIPv4Address()), interfaceIndex);
}

quint32 LinuxRouteTable::unrouteTunnelSource()
{
    return policy_routes::removeTunnelSource();
}

quint32 LinuxRouteTable::routeMarkedSockets(quint16 routingMark, quint32 interfaceIndex, const QHostAddress &gateway)
{
    const bool viaGateway = !gateway.isNull();
    if (viaGateway && gateway.protocol() != QAbstractSocket::IPv4Protocol)
        return platform::system_error::InvalidParameter;
    return policy_routes::addMarkRoute(routingMark, interfaceIndex,
                                       viaGateway ? qToBigEndian(gateway.toIPv4Address()) : 0);
}

quint32 LinuxRouteTable::unrouteMarkedSockets(quint16 routingMark)
{
    return policy_routes::removeMarkRoute(routingMark);
}

} // namespace corvel
