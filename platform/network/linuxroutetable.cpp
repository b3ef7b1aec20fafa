#include "platform/network/linuxroutetable.h"

#include <QFile>
#include <QNetworkInterface>

#include <arpa/inet.h>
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

} // namespace

std::optional<QList<Ipv4Route>> LinuxRouteTable::ipv4Routes() const
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;

    QList<Ipv4Route> routes;
    file.readLine(); // column titles
    while (!file.atEnd()) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool destinationOk = false, gatewayOk = false, metricOk = false, maskOk = false;
        Ipv4Route route;
        // The kernel prints the raw 32-bit words, so they parse straight into
        // network byte order.
        route.destination = fields[1].toUInt(&destinationOk, 16);
        route.nextHop = fields[2].toUInt(&gatewayOk, 16);
        route.metric = fields[6].toUInt(&metricOk, 10);
        const quint32 mask = fields[7].toUInt(&maskOk, 16);
        route.interfaceIndex = if_nametoindex(fields[0].constData());
        if (!destinationOk || !gatewayOk || !metricOk || !maskOk || route.interfaceIndex == 0)
            continue;
        route.prefixLength = quint8(std::popcount(mask));
        routes.append(route);
    }
    return routes;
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
    row.hardware = query.sitsOnABus();
    row.operationalUp = (*flags & IFF_UP) && (*flags & IFF_RUNNING);
    return row;
}

std::optional<Ipv4InterfaceRow> LinuxRouteTable::ipv4InterfaceRow(quint32 index) const
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(int(index));
    if (!iface.isValid())
        return std::nullopt;
    Ipv4InterfaceRow row;
    row.index = index;
    // Linux keeps metrics on routes only.
    row.metric = 0;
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

const RouteTable &RouteTable::system()
{
    static const LinuxRouteTable table;
    return table;
}

} // namespace corvel
