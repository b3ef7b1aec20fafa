/*
 * Makes, finds and removes TUN links through ioctl calls on short-lived descriptors. create
 * attaches to the link and marks it persistent so that it outlives the descriptor, then sets
 * address, mask and up flag through an IPv4 socket. remove attaches again and clears that mark.
 */
#include "tools/owned-tap-standin/tunlink.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tunlink {

namespace {

// Closes its descriptor at the end of the scope and leaves a negative one, from a failed open,
// alone. A copy would close the same descriptor twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

ifreq requestFor(const QString &name)
{
    ifreq request {};
    // qstrncpy ends the name with a null even when it cuts it, so 15 of the 16 bytes can hold
    // text.
    qstrncpy(request.ifr_name, name.toLocal8Bit().constData(), IFNAMSIZ);
    return request;
}

// Attaches to the link (creating it when missing) and sets whether it stays
// after the descriptor closes.
bool attach(const QString &name, bool persist)
{
    const Fd tun(::open("/dev/net/tun", O_RDWR | O_CLOEXEC));
    ifreq request = requestFor(name);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    return tun.get() >= 0 && ::ioctl(tun.get(), TUNSETIFF, &request) == 0
            && ::ioctl(tun.get(), TUNSETPERSIST, persist ? 1 : 0) == 0;
}

void setAddress(sockaddr &target, quint32 hostOrder)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrder);
    memcpy(&target, &address, sizeof(address));
}

} // namespace

bool exists(const QString &name)
{
    return if_nametoindex(name.toLocal8Bit().constData()) != 0;
}

bool create(const QString &name, const QString &address)
{
    if (!attach(name, true))
        return false;
    const Fd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (control.get() < 0)
        return false;
    if (!address.isEmpty()) {
        // parseSubnet would give the network, not the host's address.
        const QHostAddress host(address.section(QLatin1Char('/'), 0, 0));
        bool prefixOk = true;
        // An address without a slash counts as a single host, /32.
        const int prefix = address.contains(QLatin1Char('/')) ? address.section(QLatin1Char('/'), 1).toInt(&prefixOk) : 32;
        if (host.protocol() != QAbstractSocket::IPv4Protocol || !prefixOk || prefix < 0 || prefix > 32)
            return false;
        ifreq request = requestFor(name);
        setAddress(request.ifr_addr, host.toIPv4Address());
        if (::ioctl(control.get(), SIOCSIFADDR, &request) != 0)
            return false;
        // Address and mask share a union in ifreq, so the request is built anew.
        request = requestFor(name);
        // Shifting 32 bits by 32 is undefined, hence the separate case for 0. A prefix of 24
        // shifts by 8 and gives 255.255.255.0.
        setAddress(request.ifr_netmask, prefix == 0 ? 0 : ~quint32(0) << (32 - prefix));
        if (::ioctl(control.get(), SIOCSIFNETMASK, &request) != 0)
            return false;
    }
    ifreq request = requestFor(name);
    // The current flags are read first, so that setting them back adds IFF_UP and drops none.
    if (::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0)
        return false;
    request.ifr_flags |= IFF_UP;
    return ::ioctl(control.get(), SIOCSIFFLAGS, &request) == 0;
}

bool remove(const QString &name)
{
    // attach has closed its descriptor when it returns, so exists looks after the link should have
    // gone. A missing link is created and dropped again, which also answers true.
    return attach(name, false) && !exists(name);
}

} // namespace tunlink
