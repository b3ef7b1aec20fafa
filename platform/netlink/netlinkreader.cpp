/*
 * Walks netlink messages and their attributes in place, copying no more than the values asked for.
 * NetlinkMessages yields headers, NetlinkAttributes::after steps over a header's fixed part, and
 * find or nested lead on to single values. Both iterators turn their position to null when the
 * next item does not fit, and end() is that same null, so a malformed tail simply ends the loop.
 * Views and iterators point into the caller's buffer, which must outlive them.
 */
#include "platform/netlink/netlinkreader.h"

#include <algorithm>

#include <libmnl/libmnl.h>

namespace corvel::platform {

std::uint16_t NetlinkAttribute::type() const
{
    return mnl_attr_get_type(m_attribute);
}

std::size_t NetlinkAttribute::size() const
{
    return mnl_attr_get_payload_len(m_attribute);
}

const void *NetlinkAttribute::data() const
{
    return mnl_attr_get_payload(m_attribute);
}

std::optional<std::uint32_t> NetlinkAttribute::u32() const
{
    std::uint32_t value = 0;
    // A longer payload is accepted too, and its first four bytes are taken.
    if (!copyTo(&value, sizeof value))
        return std::nullopt;
    return value;
}

std::string NetlinkAttribute::text() const
{
    const char *characters = static_cast<const char *>(data());
    // strnlen keeps the search inside the payload when no NUL is there.
    return std::string(characters, ::strnlen(characters, size()));
}

bool NetlinkAttribute::copyTo(void *target, std::size_t bytes) const
{
    if (size() < bytes)
        return false;
    std::memcpy(target, data(), bytes);
    return true;
}

NetlinkAttributes NetlinkAttribute::nested() const
{
    return NetlinkAttributes(data(), size());
}

NetlinkAttributes::Iterator::Iterator(const char *at, int remaining)
    : m_at(at)
    , m_remaining(remaining)
{
    if (m_at && !mnl_attr_ok(reinterpret_cast<const nlattr *>(m_at), m_remaining))
        m_at = nullptr;
}

NetlinkAttribute NetlinkAttributes::Iterator::operator*() const
{
    return NetlinkAttribute(reinterpret_cast<const nlattr *>(m_at));
}

NetlinkAttributes::Iterator &NetlinkAttributes::Iterator::operator++()
{
    const auto *attribute = reinterpret_cast<const nlattr *>(m_at);
    // Attributes start on 4-byte boundaries, so a length of 5 steps 8. If the last one lacks its
    // padding, 5 bytes left become -3, which mnl_attr_ok refuses; the remaining count has to be
    // signed for this.
    const int step = int(MNL_ALIGN(attribute->nla_len));
    *this = Iterator(m_at + step, m_remaining - step);
    return *this;
}

NetlinkAttributes::NetlinkAttributes(const void *data, std::size_t size)
    : m_data(static_cast<const char *>(data))
    , m_size(int(size))
{
}

NetlinkAttributes NetlinkAttributes::after(const nlmsghdr &message, std::size_t fixedSize)
{
    const std::size_t offset = MNL_NLMSG_HDRLEN + MNL_ALIGN(fixedSize);
    // Checked before the subtraction below, which is unsigned and would wrap to a huge size. For a
    // 12-byte fixed part the offset is 16 + 12 = 28, and a message of exactly 28 bytes has no
    // attributes.
    if (message.nlmsg_len < offset)
        return NetlinkAttributes(nullptr, 0);
    return NetlinkAttributes(reinterpret_cast<const char *>(&message) + offset, message.nlmsg_len - offset);
}

NetlinkAttributes::Iterator NetlinkAttributes::begin() const
{
    return Iterator(m_data, m_size);
}

NetlinkAttributes::Iterator NetlinkAttributes::end() const
{
    return Iterator(nullptr, 0);
}

std::optional<NetlinkAttribute> NetlinkAttributes::find(std::uint16_t type) const
{
    for (const NetlinkAttribute attribute : *this) {
        if (attribute.type() == type)
            return attribute;
    }
    return std::nullopt;
}

namespace {

// libmnl's own check takes a length past 2 GiB for a fit: its walk is for
// the kernel's messages only.
bool wholeMessageAt(const char *at, std::size_t remaining)
{
    if (!at || remaining < sizeof(nlmsghdr))
        return false;
    std::uint32_t length = 0;
    // The length is the header's first field; copying it out makes no demand on the buffer's
    // alignment.
    std::memcpy(&length, at, sizeof length);
    // The lower bound also keeps the walk moving: a length of 0 would step nowhere and repeat
    // forever.
    return length >= sizeof(nlmsghdr) && length <= remaining;
}

} // namespace

NetlinkMessages::Iterator::Iterator(const char *at, std::size_t remaining)
    : m_at(wholeMessageAt(at, remaining) ? at : nullptr)
    , m_remaining(remaining)
{
}

NetlinkMessages::Iterator &NetlinkMessages::Iterator::operator++()
{
    // Capped because this remaining count is unsigned: a last message of 21 bytes would step 24,
    // and 21 - 24 would wrap. With the cap it steps 21 and leaves 0, which ends the walk.
    const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN((*this).operator*().nlmsg_len), m_remaining);
    *this = Iterator(m_at + step, m_remaining - step);
    return *this;
}

const nlmsghdr *firstMessage(const void *buffer, std::size_t size)
{
    const char *at = static_cast<const char *>(buffer);
    return wholeMessageAt(at, size) ? reinterpret_cast<const nlmsghdr *>(at) : nullptr;
}

} // namespace corvel::platform
