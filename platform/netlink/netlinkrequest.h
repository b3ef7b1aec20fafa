#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct nlmsghdr;

namespace corvel::platform {

// One rtnetlink request for the routing tables or the links: the netlink
// header, the fixed message of its kind (rtmsg, ifinfomsg, ifaddrmsg,
// fib_rule_hdr) and its attributes, laid out by libmnl.
class NetlinkRequest
{
public:
    // type: RTM_NEWROUTE, RTM_GETLINK...; flags beside NLM_F_REQUEST.
    NetlinkRequest(std::uint16_t type, std::uint16_t flags, const void *body, std::size_t bodySize);
    template<typename Body>
    NetlinkRequest(std::uint16_t type, std::uint16_t flags, const Body &body)
        : NetlinkRequest(type, flags, &body, sizeof body)
    {
    }

    void add(std::uint16_t type, std::uint32_t value);
    void add(std::uint16_t type, const void *data, std::size_t size);
    // The text with its terminating NUL, as the kernel takes names.
    void addText(std::uint16_t type, std::string_view text);
    // Attributes added until endNested go inside this one.
    void beginNested(std::uint16_t type);
    void endNested();

    // The fixed message, to be changed before sending.
    void *body();
    void addFlags(std::uint16_t flags);
    // Numbers the request; an answer carries the same number.
    void setSequence(std::uint32_t sequence);

    // The request's name in failures: "RTM_NEWROUTE"...
    std::string_view name() const;
    // False when an attribute did not fit: such a request is never sent.
    bool complete() const { return !m_overflow; }
    const void *data() const { return m_buffer.data(); }
    std::size_t size() const;

private:
    nlmsghdr *header();
    const nlmsghdr *header() const;

    // Requests carry a few addresses or names: far below this.
    static constexpr std::size_t kCapacity = 1024;
    alignas(4) std::array<char, kCapacity> m_buffer {};
    std::size_t m_nested = 0; // offset of the open nested attribute, 0 for none
    bool m_overflow = false;
};

// "RTM_NEWROUTE" for RTM_NEWROUTE; "rtnetlink" for a type no request here has.
std::string_view routeNetlinkTypeName(std::uint16_t type);

} // namespace corvel::platform
