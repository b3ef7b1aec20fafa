/*
 * Lists, makes and changes persistent TUN links, working through netlink and using /dev/net/tun
 * only to bring a link into being. Creation runs in stages: refuse a bad or taken name, clear a
 * stale passing link, make a new one, mark it and rename it last. Calls that change an existing
 * link by name first resolve it to an index through one shared check, which turns away links of
 * other kinds.
 */
#include "platform/devices/linuxtunlinks.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace corvel::platform {

namespace {

constexpr char passingPrefix[] = "kynew";
constexpr std::size_t passingPrefixSize = sizeof passingPrefix - 1;

// The passing name of a link being made: its first five characters become
// the prefix ("kytap0003" is made as "kynew0003"); a shorter name gets it
// in front.
std::string passingNameOf(const std::string &name)
{
    // Swapping five characters for five keeps the length, so a name that fits IFNAMSIZ still fits
    // here; a short one such as "tun0" becomes "kynewtun0".
    return passingPrefix + (name.size() > passingPrefixSize ? name.substr(passingPrefixSize) : name);
}

// Makes a persistent TUN link of this name; only CAP_NET_ADMIN may attach.
Status makePersistentTun(const std::string &name)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return Failure::system("open /dev/net/tun", errno);
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
    // Starts as success and takes the failure before close runs, since close may change errno. A
    // new link whose TUNSETPERSIST fails goes away with this descriptor.
    Status made;
    if (::ioctl(fd, TUNSETIFF, &request) != 0)
        made = Failure::system("TUNSETIFF", errno);
    else if (::ioctl(fd, TUNSETPERSIST, 1) != 0)
        made = Failure::system("TUNSETPERSIST", errno);
    ::close(fd);
    return made;
}

} // namespace

Result<std::vector<TunLinkState>> LinuxTunLinks::links()
{
    Result<std::vector<LinkFacts>> listed = m_netlink.links();
    if (!listed)
        return listed.failure();
    std::vector<TunLinkState> links;
    links.reserve(listed->size());
    for (LinkFacts &facts : *listed) {
        links.push_back({std::move(facts.name), std::move(facts.alias), std::move(facts.alternativeNames),
                         facts.persistentTun, (facts.flags & IFF_UP) != 0});
    }
    return links;
}

Result<int> LinuxTunLinks::persistentTunIndex(const std::string &name)
{
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0)
        return Failure::system("if_nametoindex", errno == 0 ? ENODEV : errno);
    // The facts are read by index, so the name is compared again below: the link may have been
    // renamed between the two lookups.
    Result<LinkFacts> facts = m_netlink.link(int(index));
    if (!facts)
        return facts.failure();
    // Links this seam did not make are never changed.
    if (!facts->persistentTun || facts->name != name)
        return Failure::system("persistent TUN check", EMEDIUMTYPE);
    return int(index);
}

// The rename comes last, so a failure in an earlier step leaves the link under its passing name,
// and create then deletes it by index.
Status LinuxTunLinks::name(int index, const NewTunLink &link)
{
    if (!link.alias.empty()) {
        if (Status set = m_netlink.setAlias(index, link.alias); !set)
            return set;
    }
    for (const std::string &alternative : link.alternativeNames) {
        if (Status added = m_netlink.addAlternativeName(index, alternative); !added)
            return added;
    }
    return m_netlink.rename(index, link.name);
}

Status LinuxTunLinks::create(const NewTunLink &link)
{
    // At most 15 characters: IFNAMSIZ counts the terminating null, and snprintf would silently cut
    // a longer name.
    if (link.name.empty() || link.name.size() >= IFNAMSIZ)
        return Failure::system("TUNSETIFF", EINVAL);
    if (if_nametoindex(link.name.c_str()) != 0)
        return Failure::system("if_nametoindex", EEXIST);
    const std::string passing = passingNameOf(link.name);
    // Best effort: a passing link that stays makes the creation below fail.
    if (const Result<int> stale = persistentTunIndex(passing))
        static_cast<void>(m_netlink.deleteLink(*stale));
    if (Status made = makePersistentTun(passing); !made)
        return made;
    const int index = int(if_nametoindex(passing.c_str()));
    // Index 0 means the new link could not be found again, so there is nothing to mark or delete.
    Status named = index == 0 ? Status(Failure::system("if_nametoindex", ENODEV)) : name(index, link);
    // Best effort: the failure to report is the one above.
    if (!named && index != 0)
        static_cast<void>(m_netlink.deleteLink(index));
    return named;
}

Status LinuxTunLinks::setAlias(const std::string &name, const std::string &alias)
{
    const Result<int> index = persistentTunIndex(name);
    if (!index)
        return index.failure();
    return m_netlink.setAlias(*index, alias);
}

Status LinuxTunLinks::setUp(const std::string &name, bool up)
{
    const Result<int> index = persistentTunIndex(name);
    if (!index)
        return index.failure();
    return m_netlink.setUp(*index, up);
}

// A persistent link outlives its descriptors, so it takes an explicit delete by index to end it.
Status LinuxTunLinks::remove(const std::string &name)
{
    const Result<int> index = persistentTunIndex(name);
    if (!index)
        return index.failure();
    return m_netlink.deleteLink(*index);
}

} // namespace corvel::platform
