#include "tools/tun2socks/tunlink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvel::tun {

namespace {

class ControlSocket
{
public:
    ControlSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~ControlSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

ifreq requestFor(const std::string &name)
{
    ifreq request {};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    return request;
}

std::string failure(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

TunLink::~TunLink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TunLink::open(const std::string &name, int mtu, std::string *error)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = failure("open /dev/net/tun");
        return false;
    }
    ifreq request = requestFor(name);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(fd, TUNSETIFF, &request) < 0) {
        *error = "create tun: open " + name + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_name = name;
    return bringUp(mtu, error);
}

bool TunLink::adopt(int fd, int mtu, std::string *error)
{
    ifreq request {};
    if (::ioctl(fd, TUNGETIFF, &request) < 0) {
        *error = failure("the handed-down descriptor is no TUN link");
        return false;
    }
    if ((request.ifr_flags & (IFF_TUN | IFF_TAP | IFF_NO_PI)) != (IFF_TUN | IFF_NO_PI)) {
        *error = "the handed-down link does not carry bare IP packets";
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_fd = fd;
    m_name.assign(request.ifr_name, strnlen(request.ifr_name, IFNAMSIZ));
    return bringUp(mtu, error);
}

bool TunLink::bringUp(int mtu, std::string *error)
{
    const ControlSocket control;
    ifreq request = requestFor(m_name);
    request.ifr_mtu = mtu;
    if (control.fd() < 0 || ::ioctl(control.fd(), SIOCSIFMTU, &request) < 0) {
        *error = failure("set the link's MTU");
        return false;
    }
    request = requestFor(m_name);
    if (::ioctl(control.fd(), SIOCGIFFLAGS, &request) < 0) {
        *error = failure("read the link's flags");
        return false;
    }
    request.ifr_flags |= IFF_UP;
    if (::ioctl(control.fd(), SIOCSIFFLAGS, &request) < 0) {
        *error = failure("bring the link up");
        return false;
    }
    return true;
}

bool TunLink::addRoute(std::uint32_t base, int prefixLength, std::string *error) const
{
    rtentry route {};
    auto *destination = reinterpret_cast<sockaddr_in *>(&route.rt_dst);
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = htonl(base);
    auto *mask = reinterpret_cast<sockaddr_in *>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(prefixLength == 0 ? 0 : ~std::uint32_t(0) << (32 - prefixLength));
    route.rt_flags = RTF_UP;
    std::string device = m_name;
    route.rt_dev = device.data();
    const ControlSocket control;
    if (control.fd() < 0 || (::ioctl(control.fd(), SIOCADDRT, &route) < 0 && errno != EEXIST)) {
        *error = failure("route the translation pool into the link");
        return false;
    }
    return true;
}

std::uint32_t TunLink::address() const
{
    const ControlSocket control;
    ifreq request = requestFor(m_name);
    request.ifr_addr.sa_family = AF_INET;
    if (control.fd() < 0 || ::ioctl(control.fd(), SIOCGIFADDR, &request) < 0)
        return 0;
    return ntohl(reinterpret_cast<const sockaddr_in *>(&request.ifr_addr)->sin_addr.s_addr);
}

} // namespace corvel::tun
