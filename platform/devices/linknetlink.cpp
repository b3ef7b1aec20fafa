/*
 * Turns the kernel's route netlink messages about network links into LinkFacts and sends the
 * requests that change a link. Requests start from one helper that fills the ifinfomsg header with
 * the link's index, then take the attributes the change needs and go out through m_netlink.
 * Reading goes the other way: links and link hand the answering messages to factsOf, which walks
 * their attributes. Links are addressed by index, not by name, so a caller can rename a link and
 * go on using the same index.
 */
#include "platform/devices/linknetlink.h"

#include "platform/netlink/netlinkreader.h"
#include "platform/netlink/netlinkrequest.h"

#include <linux/if_link.h>
#include <linux/if_tun.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>

namespace corvel::platform {

namespace {

// Index 0 stands for no particular link, as links uses it to ask for the whole list; the other
// callers pass the index of the link they mean.
NetlinkRequest linkRequest(std::uint16_t type, std::uint16_t flags, int index)
{
    ifinfomsg link {};
    link.ifi_family = AF_UNSPEC;
    link.ifi_index = index;
    return NetlinkRequest(type, flags, link);
}

// A change of the link's alternative names: one name in the property list.
NetlinkRequest alternativeNameRequest(std::uint16_t type, std::uint16_t flags, int index, std::string_view name)
{
    NetlinkRequest request = linkRequest(type, flags, index);
    request.beginNested(IFLA_PROP_LIST | NLA_F_NESTED);
    request.addText(IFLA_ALT_IFNAME, name);
    request.endNested();
    return request;
}

// The TUN driver's own facts: its type (TUN or TAP) and whether it persists.
bool isPersistentTun(const NetlinkAttributes &tunData)
{
    // Both start at 0, so an attribute that is left out counts as not TUN or not persistent, and
    // the answer is false.
    std::uint8_t type = 0;
    std::uint8_t persist = 0;
    for (const NetlinkAttribute attribute : tunData) {
        if (attribute.type() == IFLA_TUN_TYPE)
            attribute.copyTo(&type, sizeof type);
        else if (attribute.type() == IFLA_TUN_PERSIST)
            attribute.copyTo(&persist, sizeof persist);
    }
    return type == IFF_TUN && persist != 0;
}

} // namespace

std::optional<LinkFacts> LinkNetlink::factsOf(const nlmsghdr &message)
{
    if (message.nlmsg_type != RTM_NEWLINK)
        return std::nullopt;
    const std::optional<ifinfomsg> link = fixedPartOf<ifinfomsg>(message);
    if (!link)
        return std::nullopt;
    LinkFacts facts;
    facts.index = link->ifi_index;
    facts.flags = link->ifi_flags;
    for (const NetlinkAttribute attribute : NetlinkAttributes::after(message, sizeof(ifinfomsg))) {
        switch (attribute.type()) {
        case IFLA_IFNAME: facts.name = attribute.text(); break;
        case IFLA_IFALIAS: facts.alias = attribute.text(); break;
        case IFLA_LINKINFO:
            if (const std::optional<NetlinkAttribute> kind = attribute.nested().find(IFLA_INFO_KIND))
                facts.kind = kind->text();
            // The attributes inside IFLA_INFO_DATA are numbered separately for each link kind, so
            // they are read as TUN data only once the kind is known to be "tun"; that is why the
            // kind is looked up first. TAP links have this kind too, hence the type check in
            // isPersistentTun.
            if (const std::optional<NetlinkAttribute> data = attribute.nested().find(IFLA_INFO_DATA);
                data && facts.kind == "tun")
                facts.persistentTun = isPersistentTun(data->nested());
            break;
        case IFLA_PROP_LIST:
            for (const NetlinkAttribute property : attribute.nested()) {
                if (property.type() == IFLA_ALT_IFNAME)
                    facts.alternativeNames.push_back(property.text());
            }
            break;
        default: break;
        }
    }
    return facts;
}

Result<std::vector<LinkFacts>> LinkNetlink::links()
{
    NetlinkRequest request = linkRequest(RTM_GETLINK, 0, 0);
    std::vector<LinkFacts> links;
    const Status dumped = m_netlink.dump(request, [&links](const nlmsghdr &message) {
        if (std::optional<LinkFacts> facts = factsOf(message))
            links.push_back(std::move(*facts));
    });
    if (!dumped)
        return dumped.failure();
    return links;
}

Result<LinkFacts> LinkNetlink::link(int index)
{
    NetlinkRequest request = linkRequest(RTM_GETLINK, 0, index);
    // Stays empty when the answer holds no link message, which is then reported as ENODEV.
    std::optional<LinkFacts> found;
    const Status answered = m_netlink.query(request, [&found](const nlmsghdr &message) { found = factsOf(message); });
    if (!answered)
        return answered.failure();
    if (!found)
        return Failure::system(request.name(), ENODEV);
    return *found;
}

Status LinkNetlink::setAlias(int index, std::string_view alias)
{
    NetlinkRequest request = linkRequest(RTM_NEWLINK, 0, index);
    request.addText(IFLA_IFALIAS, alias);
    return m_netlink.apply(request);
}

Status LinkNetlink::addAlternativeName(int index, std::string_view name)
{
    // The flags ask for one more entry beside the names the link already has, not for a
    // replacement of the list.
    NetlinkRequest request =
        alternativeNameRequest(RTM_NEWLINKPROP, NLM_F_EXCL | NLM_F_CREATE | NLM_F_APPEND, index, name);
    return m_netlink.apply(request);
}

Status LinkNetlink::deleteAlternativeName(int index, std::string_view name)
{
    NetlinkRequest request = alternativeNameRequest(RTM_DELLINKPROP, 0, index, name);
    return m_netlink.apply(request);
}

Status LinkNetlink::setUp(int index, bool up)
{
    NetlinkRequest request = linkRequest(RTM_NEWLINK, 0, index);
    auto *link = static_cast<ifinfomsg *>(request.body());
    // ifi_change is the mask of flags to alter: with IFF_UP alone in it, the link's other flags
    // keep their values. Going down sends the bit set here and clear in ifi_flags.
    link->ifi_change = IFF_UP;
    link->ifi_flags = up ? IFF_UP : 0;
    return m_netlink.apply(request);
}

Status LinkNetlink::rename(int index, std::string_view name)
{
    NetlinkRequest request = linkRequest(RTM_NEWLINK, 0, index);
    request.addText(IFLA_IFNAME, name);
    return m_netlink.apply(request);
}

Status LinkNetlink::deleteLink(int index)
{
    NetlinkRequest request = linkRequest(RTM_DELLINK, 0, index);
    return m_netlink.apply(request);
}

} // namespace corvel::platform
