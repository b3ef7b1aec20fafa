#pragma once

#include "platform/faults/result.h"

#include <string>
#include <vector>

namespace corvel::platform {

// One network link of the namespace, with what tells a tool's own TUN link
// from any other.
struct TunLinkState
{
    std::string name;
    std::string alias;
    std::vector<std::string> alternativeNames;
    // A TUN link (not TAP) that stays when its last file closes.
    bool persistentTun = false;
    bool up = false;
};

// A persistent TUN link to make: its name, its alias and further names
// (marks a tool reads back from the listing).
struct NewTunLink
{
    std::string name;
    std::string alias;
    std::vector<std::string> alternativeNames;
};

// The persistent TUN links of the network namespace the caller runs in:
// listed, made by name, brought up or down and deleted. Only a persistent
// TUN link is ever changed; every call answers the failed call and its errno.
class TunLinks
{
public:
    virtual ~TunLinks() = default;

    // Every link of the namespace, in the kernel's order.
    virtual Result<std::vector<TunLinkState>> links() = 0;
    // Made whole (alias and further names included) before it shows under
    // its name, or not at all; EEXIST when the name is taken.
    virtual Status create(const NewTunLink &link) = 0;
    virtual Status setAlias(const std::string &name, const std::string &alias) = 0;
    virtual Status setUp(const std::string &name, bool up) = 0;
    virtual Status remove(const std::string &name) = 0;
};

} // namespace corvel::platform
