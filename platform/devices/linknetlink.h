#pragma once

#include "platform/faults/result.h"
#include "platform/netlink/routenetlink.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct nlmsghdr;

namespace corvel::platform {

class NetlinkRequest;

// What the kernel tells about one network link of the calling thread's
// network namespace.
struct LinkFacts
{
    int index = 0;
    std::string name;
    std::string alias;
    // The link's kind ("tun", "veth"...), empty for links without one.
    std::string kind;
    std::vector<std::string> alternativeNames;
    unsigned flags = 0;
    // A TUN link (not TAP) that stays when its last file closes.
    bool persistentTun = false;
};

// Reads and changes links over a route netlink socket of the namespace it
// was made in. Every call answers the request that failed and its errno.
class LinkNetlink
{
public:
    Result<std::vector<LinkFacts>> links();
    // ENODEV when there is no such link.
    Result<LinkFacts> link(int index);
    Status setAlias(int index, std::string_view alias);
    Status addAlternativeName(int index, std::string_view name);
    Status deleteAlternativeName(int index, std::string_view name);
    Status setUp(int index, bool up);
    Status rename(int index, std::string_view name);
    Status deleteLink(int index);

    // The facts of a link message (RTM_NEWLINK); null for any other.
    static std::optional<LinkFacts> factsOf(const nlmsghdr &message);

private:
    RouteNetlink m_netlink;
};

} // namespace corvel::platform
