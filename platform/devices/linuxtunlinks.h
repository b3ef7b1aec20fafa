#pragma once

#include "platform/devices/linknetlink.h"
#include "platform/devices/tunlinks.h"

namespace corvel::platform {

// TUN links over route netlink and /dev/net/tun, in the namespace the
// object was made in. A link is made under a passing name ("kytap0003" as
// "kynew0003"), given its alias and further names, and only then
// renamed, so its name never shows a link without its marks; a passing link
// an ended run left behind is deleted first.
class LinuxTunLinks : public TunLinks
{
public:
    Result<std::vector<TunLinkState>> links() override;
    Status create(const NewTunLink &link) override;
    Status setAlias(const std::string &name, const std::string &alias) override;
    Status setUp(const std::string &name, bool up) override;
    Status remove(const std::string &name) override;

private:
    // The index of the persistent TUN link of that name: ENODEV when there
    // is none, EMEDIUMTYPE when the link is of another kind.
    Result<int> persistentTunIndex(const std::string &name);
    Status name(int index, const NewTunLink &link);

    LinkNetlink m_netlink;
};

} // namespace corvel::platform
