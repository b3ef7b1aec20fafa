#include "platform/devices/linknetlink.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel::platform {

namespace {

constexpr std::size_t receiveBufferBytes = 65536;

std::size_t aligned(std::size_t length)
{
    return NLMSG_ALIGN(length);
}

// A message under construction: header, link header, attributes.
class LinkMessage
{
public:
    LinkMessage(std::uint16_t type, std::uint16_t flags, int index)
    {
        m_bytes.resize(aligned(sizeof(nlmsghdr)) + aligned(sizeof(ifinfomsg)));
        header()->nlmsg_type = type;
        header()->nlmsg_flags = std::uint16_t(NLM_F_REQUEST | flags);
        link()->ifi_family = AF_UNSPEC;
        link()->ifi_index = index;
    }

    nlmsghdr *header() { return reinterpret_cast<nlmsghdr *>(m_bytes.data()); }
    ifinfomsg *link() { return reinterpret_cast<ifinfomsg *>(m_bytes.data() + aligned(sizeof(nlmsghdr))); }

    std::size_t beginNested(std::uint16_t type)
    {
        const std::size_t at = m_bytes.size();
        addAttribute(type, nullptr, 0);
        return at;
    }
    void endNested(std::size_t at)
    {
        reinterpret_cast<rtattr *>(m_bytes.data() + at)->rta_len = std::uint16_t(m_bytes.size() - at);
    }
    void addText(std::uint16_t type, std::string_view text)
    {
        std::string terminated(text);
        addAttribute(type, terminated.c_str(), terminated.size() + 1);
    }
    void addAttribute(std::uint16_t type, const void *data, std::size_t length)
    {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + RTA_SPACE(length), 0);
        auto *attribute = reinterpret_cast<rtattr *>(m_bytes.data() + at);
        attribute->rta_type = type;
        attribute->rta_len = std::uint16_t(RTA_LENGTH(length));
        if (length)
            std::memcpy(RTA_DATA(attribute), data, length);
    }

    std::vector<char> finish()
    {
        header()->nlmsg_len = std::uint32_t(m_bytes.size());
        return m_bytes;
    }

private:
    std::vector<char> m_bytes;
};

std::string attributeText(const rtattr *attribute)
{
    const char *data = static_cast<const char *>(RTA_DATA(attribute));
    const std::size_t length = RTA_PAYLOAD(attribute);
    return std::string(data, strnlen(data, length));
}

LinkFacts factsOf(const nlmsghdr *header)
{
    const auto *link = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
    LinkFacts facts;
    facts.index = link->ifi_index;
    facts.flags = link->ifi_flags;
    int remaining = int(IFLA_PAYLOAD(header));
    for (const rtattr *attribute = IFLA_RTA(link); RTA_OK(attribute, remaining);
         attribute = RTA_NEXT(attribute, remaining)) {
        switch (attribute->rta_type & NLA_TYPE_MASK) {
        case IFLA_IFNAME: facts.name = attributeText(attribute); break;
        case IFLA_IFALIAS: facts.alias = attributeText(attribute); break;
        case IFLA_LINKINFO:
        case IFLA_PROP_LIST: {
            const bool info = (attribute->rta_type & NLA_TYPE_MASK) == IFLA_LINKINFO;
            int inner = int(RTA_PAYLOAD(attribute));
            for (const rtattr *nested = static_cast<const rtattr *>(RTA_DATA(attribute)); RTA_OK(nested, inner);
                 nested = RTA_NEXT(nested, inner)) {
                const unsigned type = nested->rta_type & NLA_TYPE_MASK;
                if (info && type == IFLA_INFO_KIND)
                    facts.kind = attributeText(nested);
                else if (!info && type == IFLA_ALT_IFNAME)
                    facts.alternativeNames.push_back(attributeText(nested));
            }
            break;
        }
        default: break;
        }
    }
    return facts;
}

} // namespace

LinkNetlink::LinkNetlink() = default;

LinkNetlink::~LinkNetlink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int LinkNetlink::open()
{
    if (m_fd >= 0)
        return 0;
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0)
        return errno;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        return error;
    }
    return 0;
}

int LinkNetlink::receive(unsigned sequence, std::vector<LinkFacts> *links)
{
    std::vector<char> buffer(receiveBufferBytes);
    for (;;) {
        const ssize_t received = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        int remaining = int(received);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return 0;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto *answer = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
                // An acknowledgement ends a change; an error ends anything.
                if (answer->error != 0 || !links)
                    return -answer->error;
                continue;
            }
            if (header->nlmsg_type == RTM_NEWLINK && links) {
                links->push_back(factsOf(header));
                if (!(header->nlmsg_flags & NLM_F_MULTI))
                    return 0;
            }
        }
    }
}

int LinkNetlink::request(std::vector<char> &message)
{
    if (const int error = open())
        return error;
    auto *header = reinterpret_cast<nlmsghdr *>(message.data());
    header->nlmsg_seq = ++m_sequence;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return errno;
    return 0;
}

int LinkNetlink::links(std::vector<LinkFacts> &links)
{
    LinkMessage message(RTM_GETLINK, NLM_F_DUMP, 0);
    auto bytes = message.finish();
    if (const int error = request(bytes))
        return error;
    links.clear();
    return receive(m_sequence, &links);
}

int LinkNetlink::link(int index, LinkFacts &facts)
{
    LinkMessage message(RTM_GETLINK, 0, index);
    auto bytes = message.finish();
    if (const int error = request(bytes))
        return error;
    std::vector<LinkFacts> found;
    if (const int error = receive(m_sequence, &found))
        return error;
    if (found.empty())
        return ENODEV;
    facts = found.front();
    return 0;
}

int LinkNetlink::apply(std::vector<char> message)
{
    if (const int error = request(message))
        return error;
    return receive(m_sequence, nullptr);
}

int LinkNetlink::setAlias(int index, std::string_view alias)
{
    LinkMessage message(RTM_NEWLINK, NLM_F_ACK, index);
    message.addText(IFLA_IFALIAS, alias);
    return apply(message.finish());
}

int LinkNetlink::addAlternativeName(int index, std::string_view name)
{
    LinkMessage message(RTM_NEWLINKPROP, NLM_F_ACK | NLM_F_EXCL | NLM_F_CREATE | NLM_F_APPEND, index);
    const std::size_t list = message.beginNested(IFLA_PROP_LIST | NLA_F_NESTED);
    message.addText(IFLA_ALT_IFNAME, name);
    message.endNested(list);
    return apply(message.finish());
}

int LinkNetlink::deleteAlternativeName(int index, std::string_view name)
{
    LinkMessage message(RTM_DELLINKPROP, NLM_F_ACK, index);
    const std::size_t list = message.beginNested(IFLA_PROP_LIST | NLA_F_NESTED);
    message.addText(IFLA_ALT_IFNAME, name);
    message.endNested(list);
    return apply(message.finish());
}

int LinkNetlink::setUp(int index, bool up)
{
    LinkMessage message(RTM_NEWLINK, NLM_F_ACK, index);
    message.link()->ifi_change = IFF_UP;
    message.link()->ifi_flags = up ? IFF_UP : 0;
    return apply(message.finish());
}

int LinkNetlink::rename(int index, std::string_view name)
{
    LinkMessage message(RTM_NEWLINK, NLM_F_ACK, index);
    message.addText(IFLA_IFNAME, name);
    return apply(message.finish());
}

int LinkNetlink::deleteLink(int index)
{
    LinkMessage message(RTM_DELLINK, NLM_F_ACK, index);
    return apply(message.finish());
}

} // namespace corvel::platform
