#pragma once

#include <cstdint>
#include <string>

namespace corvel::tun {

// The TUN link tun2socks holds: the link lives while a descriptor of it is
// open. Made here, or made by the service and handed down.
class TunLink
{
public:
    ~TunLink();

    // Creates the link (IPv4 packets without a header in front), gives it
    // `mtu` and brings it up; false with `error` set otherwise ("...resource
    // busy" when another holder has it).
    bool open(const std::string &name, int mtu, std::string *error);
    // The same for the link of a descriptor handed down: it must be a TUN
    // link that carries IPv4 packets without a header in front.
    bool adopt(int fd, int mtu, std::string *error);
    // Routes `prefixLength` bits of `base` (host order) into the link.
    bool addRoute(std::uint32_t base, int prefixLength, std::string *error) const;
    // The link's IPv4 address (host order), 0 while it has none.
    std::uint32_t address() const;

    int fd() const { return m_fd; }
    const std::string &name() const { return m_name; }

private:
    bool bringUp(int mtu, std::string *error);

    int m_fd = -1;
    std::string m_name;
};

} // namespace corvel::tun
