#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvel::platform {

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
};

// Reads and changes links over a route netlink socket. Every call answers 0
// or the system's error number.
class LinkNetlink
{
public:
    LinkNetlink();
    ~LinkNetlink();
    LinkNetlink(const LinkNetlink &) = delete;
    LinkNetlink &operator=(const LinkNetlink &) = delete;

    int links(std::vector<LinkFacts> &links);
    int link(int index, LinkFacts &facts);
    int setAlias(int index, std::string_view alias);
    int addAlternativeName(int index, std::string_view name);
    int deleteAlternativeName(int index, std::string_view name);
    int setUp(int index, bool up);
    int rename(int index, std::string_view name);
    int deleteLink(int index);

private:
    int open();
    int request(std::vector<char> &message);
    // Sends a change and waits for its acknowledgement.
    int apply(std::vector<char> message);
    int receive(unsigned sequence, std::vector<LinkFacts> *links);

    int m_fd = -1;
    unsigned m_sequence = 0;
};

} // namespace corvel::platform
