/*
 * Answers questions about routes, links and IPv4 addresses and changes them for the network
 * namespace of the calling thread. Routes and addresses go over rtnetlink, with the messages'
 * parsing left to route_messages; a link's flags and type come from ioctls, and policy routing is
 * passed on to policy_routes. The link tables start from the list of indexes and names and build a
 * row for each link, dropping those that vanish on the way. Metric settings are shared by the
 * whole process behind a mutex, while each instance has its own DNS store object.
 */
#include "platform/network/linuxroutetable.h"

#include "platform/netlink/netlinkrequest.h"
#include "platform/netlink/routenetlink.h"
#include "platform/network/netlinkaddresssubscription.h"
#include "platform/network/policyroutes.h"
#include "platform/network/routemessages.h"
#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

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
#include <cerrno>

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
    // A constructor has no result to return, so the errno of a failed socket() is kept for flags()
    // and arpType() to report. m_fd is declared first and so initialised first, which lets
    // m_socketError read errno right after the call.
    explicit InterfaceQuery(const QString &name)
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), m_socketError(m_fd < 0 ? errno : 0)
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

    platform::Result<uint> flags()
    {
        if (m_fd < 0)
            return platform::Failure::system("socket", m_socketError);
        if (::ioctl(m_fd, SIOCGIFFLAGS, &m_request) != 0)
            return platform::Failure::system("SIOCGIFFLAGS", errno);
        // ifr_flags is a signed short: without the step through ushort, a set top bit would
        // spread, turning 0x8000 into 0xffff8000.
        return uint(ushort(m_request.ifr_flags));
    }
    platform::Result<int> arpType()
    {
        if (m_fd < 0)
            return platform::Failure::system("socket", m_socketError);
        if (::ioctl(m_fd, SIOCGIFHWADDR, &m_request) != 0)
            return platform::Failure::system("SIOCGIFHWADDR", errno);
        return int(m_request.ifr_hwaddr.sa_family);
    }
    // Drivers of physical devices name the bus address the device sits on;
    // virtual ones leave it empty or use a word of their own.
    bool sitsOnABus()
    {
        ethtool_drvinfo info {};
        info.cmd = ETHTOOL_GDRVINFO;
        m_request.ifr_data = reinterpret_cast<char *>(&info);
        // A driver that does not answer counts as virtual, as does a failed socket.
        if (m_fd < 0 || ::ioctl(m_fd, SIOCETHTOOL, &m_request) != 0)
            return false;
        const QByteArray bus(info.bus_info);
        return !bus.isEmpty() && bus != "N/A" && bus != "tun";
    }

private:
    int m_fd;
    int m_socketError;
    // One request serves all three queries. Their answers share a union, so each call must copy
    // its value out before the next overwrites it; the name lies outside that union and stays.
    ifreq m_request {};
};

// Links a test declares physical ("KY_PHYSICAL_LINKS", names separated by
// commas): a veth end in a test's namespace stands for the machine's network
// card, which no virtual link is counted as otherwise.
bool isDeclaredPhysical(const QString &name)
{
#if KY_TEST_HOOKS
    // Read once, at the first call: a later change of the setting has no effect in this process.
    static const QStringList declared = testHookSetting("KY_PHYSICAL_LINKS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return declared.contains(name);
#else
    Q_UNUSED(name);
    return false;
#endif
}

// A Wi-Fi card in managed mode usually reports Ethernet framing and so comes out as kEthernet; the
// 802.11 types show up in monitor mode.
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

struct MetricSetting
{
    QString linkName;
    bool automatic = true;
    quint32 metric = 0;
};

// The IPv4 metric settings written through this backend, by link index. A
// link that is deleted and another that takes its index differ by name.
class MetricTable
{
public:
    // One table for the process, so each LinuxRouteTable sees the settings made through another;
    // they end with the process.
    static MetricTable &instance()
    {
        static MetricTable table;
        return table;
    }
    MetricSetting setting(quint32 index, const QString &linkName) const
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_settings.constFind(index);
        // A setting made for tun0 at index 7 is passed over once index 7 belongs to eth1, which
        // then reads as automatic with metric 0. The old entry stays until set() replaces it.
        if (found == m_settings.cend() || found->linkName != linkName)
            return MetricSetting { linkName, true, 0 };
        return *found;
    }
    void set(quint32 index, const MetricSetting &setting)
    {
        QMutexLocker locker(&m_mutex);
        m_settings.insert(index, setting);
    }

private:
    mutable QMutex m_mutex;
    QHash<quint32, MetricSetting> m_settings;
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

// Keyed by name because getifaddrs names the link and gives no index. A failed call yields an
// empty hash, so the adapters then show no addresses.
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

// The row of the link with this index and name, or the query that failed.
platform::Result<NetworkInterfaceRow> linkRow(quint32 index, const QString &name)
{
    InterfaceQuery query(name);
    platform::Result<uint> flags = query.flags();
    if (!flags)
        return flags.failure();
    platform::Result<int> arpType = query.arpType();
    if (!arpType)
        return arpType.failure();

    NetworkInterfaceRow row;
    row.index = index;
    row.name = name;
    row.type = ianaType(*arpType);
    row.hardware = query.sitsOnABus() || isDeclaredPhysical(name);
    // IFF_UP is the administrator's switch and IFF_RUNNING the driver's report that the link
    // works; a card with its cable pulled has the first without the second.
    row.operationalUp = (*flags & IFF_UP) && (*flags & IFF_RUNNING);
    row.loopback = *flags & IFF_LOOPBACK;
    return row;
}

} // namespace

LinuxRouteTable::LinuxRouteTable() : m_dnsStore(InterfaceDnsStore::system())
{
}

LinuxRouteTable::LinuxRouteTable(const InterfaceDnsStore &dnsStore) : m_dnsStore(dnsStore)
{
}

namespace {

// A netlink dump answers for the calling thread's namespace, names the
// interface by index and costs a fraction of parsing /proc/net/route, which
// matters with thousands of routes read ten times a second.
platform::Result<QList<Ipv4Route>> readIpv4Routes(platform::NetlinkRequest &request, bool strictFilter = false)
{
    QList<Ipv4Route> routes;
    platform::RouteNetlink netlink;
    const platform::Status read = netlink.dump(
            request,
            [&routes](const nlmsghdr &message) {
                if (std::optional<Ipv4Route> route = route_messages::ipv4RouteOf(message))
                    routes.append(*route);
            },
            strictFilter);
    // A dump that breaks off gives the failure, not the routes gathered so far, so no caller takes
    // part of the table for the whole.
    if (!read)
        return read.failure();
    return routes;
}

} // namespace

platform::Result<QList<Ipv4Route>> LinuxRouteTable::ipv4Routes() const
{
    rtmsg query {};
    // No table is named, so the kernel walks all of them; ipv4RouteOf decides which routes count.
    query.rtm_family = AF_INET;
    platform::NetlinkRequest request(RTM_GETROUTE, 0, query);
    return readIpv4Routes(request);
}

platform::Result<QList<Ipv4Route>> LinuxRouteTable::ipv4RoutesThrough(quint32 interfaceIndex) const
{
    // The kernel walks its table and sends only the main table's routes out
    // of this link: with thousands of routes elsewhere, little to copy and read.
    rtmsg query {};
    query.rtm_family = AF_INET;
    query.rtm_table = RT_TABLE_MAIN;
    platform::NetlinkRequest request(RTM_GETROUTE, 0, query);
    request.add(RTA_OIF, interfaceIndex);
    // Index 0 names no link, so it goes straight to the general method. A failed filtered read is
    // not reported either: the general method's result stands instead.
    if (interfaceIndex != 0) {
        if (platform::Result<QList<Ipv4Route>> routes = readIpv4Routes(request, true))
            return routes;
    }
    // A kernel without filtered dumps, or a link gone meanwhile.
    return RouteTable::ipv4RoutesThrough(interfaceIndex);
}

platform::Status LinuxRouteTable::createIpv4Route(const Ipv4Route &route)
{
    // With NLM_F_EXCL the kernel refuses with EEXIST a route whose prefix and metric are already
    // there, so creating one does not replace another's route.
    return platform::RouteNetlink::applyOnce(route_messages::ipv4RouteChange(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, route));
}

platform::Status LinuxRouteTable::deleteIpv4Route(const Ipv4Route &route)
{
    return platform::RouteNetlink::applyOnce(route_messages::ipv4RouteChange(RTM_DELROUTE, 0, route));
}

platform::Result<QList<Ipv6Route>> LinuxRouteTable::ipv6Routes() const
{
    rtmsg query {};
    query.rtm_family = AF_INET6;
    platform::NetlinkRequest request(RTM_GETROUTE, 0, query);
    QList<Ipv6Route> routes;
    platform::RouteNetlink netlink;
    const platform::Status read = netlink.dump(request, [&routes](const nlmsghdr &message) {
        if (std::optional<Ipv6Route> route = route_messages::ipv6RouteOf(message))
            routes.append(*route);
    });
    if (!read)
        return read.failure();
    return routes;
}

platform::Status LinuxRouteTable::createIpv6Route(const Ipv6Route &route)
{
    return platform::RouteNetlink::applyOnce(route_messages::ipv6RouteChange(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, route));
}

platform::Status LinuxRouteTable::deleteIpv6Route(const Ipv6Route &route)
{
    return platform::RouteNetlink::applyOnce(route_messages::ipv6RouteChange(RTM_DELROUTE, 0, route));
}

platform::Status LinuxRouteTable::createUnicastAddress(quint32 interfaceIndex, const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return platform::Failure::system("RTM_NEWADDR", EAFNOSUPPORT);
    ifaddrmsg body {};
    body.ifa_family = AF_INET;
    // A prefix of 32 keeps the kernel from adding a route for a whole subnet along with the
    // address.
    body.ifa_prefixlen = 32;
    body.ifa_index = interfaceIndex;
    platform::NetlinkRequest request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, body);
    const quint32 value = htonl(address.toIPv4Address());
    request.add(IFA_LOCAL, value);
    // IFA_ADDRESS would name the peer on a point-to-point link; equal to IFA_LOCAL, it says there
    // is none.
    request.add(IFA_ADDRESS, value);
    return platform::RouteNetlink::applyOnce(request);
}

// Gives nothing both when the link lacks the address and when the dump fails; a caller cannot tell
// the two apart.
std::optional<UnicastAddressState> LinuxRouteTable::unicastAddress(quint32 interfaceIndex, const QHostAddress &address) const
{
    ifaddrmsg query {};
    query.ifa_family = AF_INET;
    platform::NetlinkRequest request(RTM_GETADDR, 0, query);
    std::optional<UnicastAddressState> found;
    const quint32 wanted = htonl(address.toIPv4Address());
    platform::RouteNetlink netlink;
    // The dump lists the addresses of all links, so the match by index and address happens here,
    // with the address in network byte order as the messages carry it.
    const platform::Status read = netlink.dump(request, [&](const nlmsghdr &message) {
        if (const std::optional<UnicastAddressState> state = route_messages::unicastAddressOf(message, interfaceIndex, wanted))
            found = state;
    });
    if (!read)
        return std::nullopt;
    return found;
}

platform::Result<std::unique_ptr<AddressChangeSubscription>>
LinuxRouteTable::subscribeIpv4AddressChanges(AddressChangeCallback callback)
{
    platform::Result<std::unique_ptr<NetlinkAddressSubscription>> subscription =
            NetlinkAddressSubscription::start(std::move(callback));
    if (!subscription)
        return subscription.failure();
    return std::unique_ptr<AddressChangeSubscription>(std::move(subscription).value());
}

std::optional<NetworkInterfaceRow> LinuxRouteTable::interfaceRow(quint32 index) const
{
    const QString name = interfaceName(index);
    if (name.isEmpty())
        return std::nullopt;
    platform::Result<NetworkInterfaceRow> row = linkRow(index, name);
    if (!row)
        return std::nullopt;
    return std::move(row).value();
}

platform::Result<NetworkInterfaceRow> LinuxRouteTable::interfaceRowByName(const QString &name) const
{
    const QByteArray encoded = name.toLocal8Bit();
    // IF_NAMESIZE is 16 with the closing zero, so 15 encoded bytes pass and 16 do not. The length
    // is taken after encoding, where one character can fill several bytes; InterfaceQuery would
    // cut a longer name and might ask about another link.
    if (name.isEmpty() || encoded.size() >= IF_NAMESIZE)
        return platform::Failure::system("if_nametoindex", ENODEV);
    const quint32 index = if_nametoindex(encoded.constData());
    if (index == 0)
        return platform::Failure::system("if_nametoindex", errno != 0 ? errno : ENODEV);
    return linkRow(index, name);
}

std::optional<Ipv4InterfaceRow> LinuxRouteTable::ipv4InterfaceRow(quint32 index) const
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(int(index));
    if (!iface.isValid())
        return std::nullopt;
    Ipv4InterfaceRow row;
    row.index = index;
    const QString name = interfaceName(index);
    if (!name.isEmpty()) {
        const MetricSetting setting = MetricTable::instance().setting(index, name);
        row.automaticMetric = setting.automatic;
        row.metric = setting.metric;
    }
    for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
        // Connected means here that the link holds an IPv4 address, not that it has a carrier.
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
    // getsockname runs only after a successful connect, since before it the source is still
    // 0.0.0.0. With no route to the destination connect fails and the answer is empty.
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

std::optional<QList<NetworkInterfaceRow>> LinuxRouteTable::interfaceTable() const
{
    // The result always holds a list: when the links cannot be listed, it is empty.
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
        adapter.name = name;
        adapter.index = index;
        adapter.operationalUp = row->operationalUp;
        adapter.ipv4Addresses = addresses.value(name);
        adapter.ipv4DnsServers = m_dnsStore.servers(name);
        adapters.append(adapter);
    }
    return adapters;
}

platform::Status LinuxRouteTable::setIpv4InterfaceMetric(quint32 index, bool automatic, quint32 metric)
{
    const QString name = interfaceName(index);
    if (index == 0 || name.isEmpty())
        return platform::Failure::system("if_indextoname", ENODEV);
    // The name is stored with the setting so that setting() can recognise the link later. A metric
    // passed along with automatic is dropped: automatic with 50 is kept as 0, manual with 50 as
    // 50. Nothing is sent to the kernel.
    MetricTable::instance().set(index, MetricSetting { name, automatic, automatic ? 0 : metric });
    return {};
}

const RouteTable &RouteTable::system()
{
    return writableSystem();
}

RouteTable &RouteTable::writableSystem()
{
    // Built at the first call, with the system's DNS store, and shared by both accessors; the
    // language lets just one thread build it.
    static LinuxRouteTable table;
    return table;
}

// Asks the kernel for a single route lookup instead of a dump. Since the source is part of the
// question, rules by source address apply, such as the one routeTunnelSource sets, which
// bestInterfaceFor cannot ask about.
std::optional<quint32> LinuxRouteTable::bestInterfaceFrom(const QHostAddress &source,
                                                          const QHostAddress &destination) const
{
    if (source.protocol() != QAbstractSocket::IPv4Protocol || destination.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    rtmsg query {};
    query.rtm_family = AF_INET;
    query.rtm_dst_len = 32;
    query.rtm_src_len = 32;
    platform::NetlinkRequest request(RTM_GETROUTE, 0, query);
    request.add(RTA_DST, qToBigEndian(destination.toIPv4Address()));
    request.add(RTA_SRC, qToBigEndian(source.toIPv4Address()));
    std::optional<quint32> index;
    platform::RouteNetlink netlink;
    const platform::Status answered = netlink.query(request, [&index](const nlmsghdr &message) {
        if (const quint32 output = route_messages::outputInterfaceOf(message))
            index = output;
    });
    return answered ? index : std::nullopt;
}

platform::Status LinuxRouteTable::routeTunnelSource(const QHostAddress &source, quint32 interfaceIndex)
{
    // addTunnelSource does not check the index, and 0 would leave the route without an output
    // interface, so 0 is refused here.
    if (source.protocol() != QAbstractSocket::IPv4Protocol || interfaceIndex == 0)
        return platform::Failure::system("routeTunnelSource", EINVAL);
    return policy_routes::addTunnelSource(qToBigEndian(source.toIPv4Address()), interfaceIndex);
}

platform::Status LinuxRouteTable::unrouteTunnelSource()
{
    // Succeeds as well when nothing was set, since rules and routes already gone count as removed.
    return policy_routes::removeTunnelSource();
}

platform::Status LinuxRouteTable::routeMarkedSockets(quint16 routingMark, quint32 interfaceIndex,
                                                     const QHostAddress &gateway)
{
    // A null gateway is passed on as 0 and makes a route straight onto the link. The range of the
    // mark and an index of 0 are checked by addMarkRoute.
    const bool viaGateway = !gateway.isNull();
    if (viaGateway && gateway.protocol() != QAbstractSocket::IPv4Protocol)
        return platform::Failure::system("routeMarkedSockets", EINVAL);
    return policy_routes::addMarkRoute(routingMark, interfaceIndex,
                                       viaGateway ? qToBigEndian(gateway.toIPv4Address()) : 0);
}

platform::Status LinuxRouteTable::unrouteMarkedSockets(quint16 routingMark)
{
    // Needs the mark alone: it gives both the table and the rule's priority.
    return policy_routes::removeMarkRoute(routingMark);
}

} // namespace corvel
