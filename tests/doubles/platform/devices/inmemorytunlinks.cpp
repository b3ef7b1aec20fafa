/*
 * Answers TUN link calls from a vector in place of the kernel. Each call first asks the failure
 * schedule under its own name, then checks the list, and changes it last, so a failed call leaves
 * the links as they were. Calls that change or remove an existing link go through persistentTun.
 */
#include "tests/doubles/platform/devices/inmemorytunlinks.h"

#include <algorithm>
#include <cerrno>

namespace corvel::platform {

// The pointer leads into m_links, so it holds only until a link is added or removed. Null means no
// such name.
TunLinkState *InMemoryTunLinks::find(const std::string &name)
{
    const auto found =
        std::find_if(m_links.begin(), m_links.end(), [&](const TunLinkState &link) { return link.name == name; });
    return found == m_links.end() ? nullptr : &*found;
}

Status InMemoryTunLinks::scheduled(const char *call)
{
    if (const std::uint32_t error = m_failures.next(call))
        return Failure::system(call, int(error));
    return {};
}

Result<TunLinkState *> InMemoryTunLinks::persistentTun(const char *call, const std::string &name)
{
    if (Status failed = scheduled(call); !failed)
        return failed.failure();
    TunLinkState *link = find(name);
    if (!link)
        return Failure::system(call, ENODEV);
    // A link that exists but is no persistent TUN gets EMEDIUMTYPE, so tests can tell it from a
    // missing one, which gets ENODEV.
    if (!link->persistentTun)
        return Failure::system(call, EMEDIUMTYPE);
    return link;
}

Result<std::vector<TunLinkState>> InMemoryTunLinks::links()
{
    if (Status failed = scheduled("links"); !failed)
        return failed.failure();
    return m_links;
}

Status InMemoryTunLinks::create(const NewTunLink &link)
{
    if (Status failed = scheduled("create"); !failed)
        return failed;
    // Any link with that name blocks the new one, persistent TUN or not.
    if (find(link.name))
        return Failure::system("create", EEXIST);
    m_links.push_back({link.name, link.alias, link.alternativeNames, true, false});
    return {};
}

Status InMemoryTunLinks::setAlias(const std::string &name, const std::string &alias)
{
    const Result<TunLinkState *> link = persistentTun("set-alias", name);
    if (!link)
        return link.failure();
    (*link)->alias = alias;
    return {};
}

Status InMemoryTunLinks::setUp(const std::string &name, bool up)
{
    const Result<TunLinkState *> link = persistentTun("set-up", name);
    if (!link)
        return link.failure();
    if (!m_upIgnored)
        (*link)->up = up;
    return {};
}

Status InMemoryTunLinks::remove(const std::string &name)
{
    const Result<TunLinkState *> link = persistentTun("remove", name);
    if (!link)
        return link.failure();
    std::erase_if(m_links, [&](const TunLinkState &each) { return each.name == name; });
    return {};
}

} // namespace corvel::platform
