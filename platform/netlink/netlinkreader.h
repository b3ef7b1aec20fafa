#pragma once

#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace corvel::platform {

class NetlinkAttributes;

// One attribute of a netlink message; its payload lies within the message.
class NetlinkAttribute
{
public:
    explicit NetlinkAttribute(const nlattr *attribute) : m_attribute(attribute) {}

    // Without the nested and byte-order flags.
    std::uint16_t type() const;
    std::size_t size() const;
    const void *data() const;
    // Null when the payload is shorter.
    std::optional<std::uint32_t> u32() const;
    // Up to the first NUL or the payload's end.
    std::string text() const;
    // Copies `size` bytes when the payload holds that many; false otherwise.
    bool copyTo(void *target, std::size_t size) const;
    NetlinkAttributes nested() const;

private:
    const nlattr *m_attribute;
};

// The attributes of one message after its fixed part, or of one nested
// attribute, in order; the walk stops at the first one that claims more
// than the message holds.
class NetlinkAttributes
{
public:
    class Iterator
    {
    public:
        Iterator(const char *at, int remaining);
        NetlinkAttribute operator*() const;
        Iterator &operator++();
        bool operator!=(const Iterator &other) const { return m_at != other.m_at; }

    private:
        const char *m_at;
        int m_remaining;
    };

    NetlinkAttributes(const void *data, std::size_t size);
    // None when the message is too short for its fixed part. The message's
    // length must lie within what was read (see NetlinkMessages).
    static NetlinkAttributes after(const nlmsghdr &message, std::size_t fixedSize);

    Iterator begin() const;
    Iterator end() const;
    // The first of that type.
    std::optional<NetlinkAttribute> find(std::uint16_t type) const;

private:
    const char *m_data;
    int m_size;
};

// The fixed part after the header (rtmsg, ifinfomsg...); null when the
// message is shorter.
template<typename Fixed>
std::optional<Fixed> fixedPartOf(const nlmsghdr &message)
{
    if (message.nlmsg_len < NLMSG_HDRLEN + sizeof(Fixed))
        return std::nullopt;
    Fixed fixed;
    std::memcpy(&fixed, reinterpret_cast<const char *>(&message) + NLMSG_HDRLEN, sizeof fixed);
    return fixed;
}

// The whole messages of a buffer as the kernel sends them, in order; the
// walk stops at the first whose length does not fit what is left.
class NetlinkMessages
{
public:
    class Iterator
    {
    public:
        Iterator(const char *at, std::size_t remaining);
        const nlmsghdr &operator*() const { return *reinterpret_cast<const nlmsghdr *>(m_at); }
        Iterator &operator++();
        bool operator!=(const Iterator &other) const { return m_at != other.m_at; }

    private:
        const char *m_at;
        std::size_t m_remaining;
    };

    NetlinkMessages(const void *buffer, std::size_t size) : m_buffer(static_cast<const char *>(buffer)), m_size(size) {}
    Iterator begin() const { return Iterator(m_buffer, m_size); }
    Iterator end() const { return Iterator(nullptr, 0); }

private:
    const char *m_buffer;
    std::size_t m_size;
};

// The message at the buffer's start; null when no whole one is there.
const nlmsghdr *firstMessage(const void *buffer, std::size_t size);

} // namespace corvel::platform
