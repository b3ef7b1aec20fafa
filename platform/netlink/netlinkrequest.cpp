/*
 * Builds one rtnetlink request in a fixed buffer inside the object. The constructor lays down the
 * header and the fixed body, the add calls append attributes, and the header's own length field
 * tracks the size throughout. The first part that does not fit sets m_overflow, which is never
 * cleared and turns later additions into no-ops, so a caller can add everything and check
 * complete() once before sending.
 */
#include "platform/netlink/netlinkrequest.h"

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <string>

namespace corvel::platform {

NetlinkRequest::NetlinkRequest(std::uint16_t type, std::uint16_t flags, const void *body, std::size_t bodySize)
{
    nlmsghdr *message = mnl_nlmsg_put_header(m_buffer.data());
    message->nlmsg_type = type;
    message->nlmsg_flags = std::uint16_t(NLM_F_REQUEST | flags);
    // With a 16-byte header, a body of up to 1008 bytes fits. A larger one leaves just the header,
    // so body() then has no fixed message to point at.
    if (MNL_NLMSG_HDRLEN + MNL_ALIGN(bodySize) > kCapacity) {
        m_overflow = true;
        return;
    }
    std::memcpy(mnl_nlmsg_put_extra_header(message, bodySize), body, bodySize);
}

nlmsghdr *NetlinkRequest::header()
{
    return reinterpret_cast<nlmsghdr *>(m_buffer.data());
}

const nlmsghdr *NetlinkRequest::header() const
{
    return reinterpret_cast<const nlmsghdr *>(m_buffer.data());
}

void NetlinkRequest::add(std::uint16_t type, std::uint32_t value)
{
    // The value goes in with the host's byte order; a field that needs network order must be
    // converted before the call.
    add(type, &value, sizeof value);
}

void NetlinkRequest::add(std::uint16_t type, const void *data, std::size_t size)
{
    if (!m_overflow && !mnl_attr_put_check(header(), kCapacity, type, size, data))
        m_overflow = true;
}

void NetlinkRequest::addText(std::uint16_t type, std::string_view text)
{
    // A string_view need not end in a NUL, so the text is copied to gain one: "eth0" is sent as 5
    // bytes.
    const std::string terminated(text);
    add(type, terminated.c_str(), terminated.size() + 1);
}

void NetlinkRequest::beginNested(std::uint16_t type)
{
    if (m_overflow)
        return;
    nlattr *start = mnl_attr_nest_start_check(header(), kCapacity, type);
    if (!start) {
        m_overflow = true;
        return;
    }
    // Kept as an offset, which stays right when the request is copied; a pointer would still lead
    // into the original's buffer. Just one is remembered, so nesting goes one level deep.
    m_nested = std::size_t(reinterpret_cast<char *>(start) - m_buffer.data());
}

void NetlinkRequest::endNested()
{
    // Closing fills in the nested attribute's length, now that its contents are known. Offset 0 is
    // the message header, so it can stand for none, and a call without beginNested does nothing.
    if (!m_overflow && m_nested != 0)
        mnl_attr_nest_end(header(), reinterpret_cast<nlattr *>(m_buffer.data() + m_nested));
    m_nested = 0;
}

void *NetlinkRequest::body()
{
    return mnl_nlmsg_get_payload(header());
}

void NetlinkRequest::addFlags(std::uint16_t flags)
{
    header()->nlmsg_flags |= flags;
}

void NetlinkRequest::setSequence(std::uint32_t sequence)
{
    header()->nlmsg_seq = sequence;
}

std::string_view NetlinkRequest::name() const
{
    return routeNetlinkTypeName(header()->nlmsg_type);
}

std::size_t NetlinkRequest::size() const
{
    // Counts the header as well: a request with only a 12-byte body gives 28.
    return header()->nlmsg_len;
}

std::string_view routeNetlinkTypeName(std::uint16_t type)
{
    // The names are literals, so the returned view stays valid after the request is gone.
    switch (type) {
    case RTM_NEWLINK: return "RTM_NEWLINK";
    case RTM_DELLINK: return "RTM_DELLINK";
    case RTM_GETLINK: return "RTM_GETLINK";
    case RTM_NEWLINKPROP: return "RTM_NEWLINKPROP";
    case RTM_DELLINKPROP: return "RTM_DELLINKPROP";
    case RTM_NEWADDR: return "RTM_NEWADDR";
    case RTM_DELADDR: return "RTM_DELADDR";
    case RTM_GETADDR: return "RTM_GETADDR";
    case RTM_NEWROUTE: return "RTM_NEWROUTE";
    case RTM_DELROUTE: return "RTM_DELROUTE";
    case RTM_GETROUTE: return "RTM_GETROUTE";
    case RTM_NEWRULE: return "RTM_NEWRULE";
    case RTM_DELRULE: return "RTM_DELRULE";
    default: return "rtnetlink";
    }
}

} // namespace corvel::platform
