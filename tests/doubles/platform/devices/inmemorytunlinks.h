#pragma once

#include "platform/devices/tunlinks.h"
#include "tests/doubles/platform/faults/failureschedule.h"

namespace corvel::platform {

// The links of a namespace as a list in memory. Every call can be made to
// fail at any occurrence, as the kernel refusing it with a chosen errno:
// "links", "create", "set-alias", "set-up", "remove".
class InMemoryTunLinks : public TunLinks
{
public:
    FailureSchedule &failures() { return m_failures; }
    void add(const TunLinkState &link) { m_links.push_back(link); }
    const std::vector<TunLinkState> &all() const { return m_links; }
    TunLinkState *find(const std::string &name);
    // setUp answers done but the link stays as it is.
    void setUpIgnored(bool ignored) { m_upIgnored = ignored; }

    Result<std::vector<TunLinkState>> links() override;
    Status create(const NewTunLink &link) override;
    Status setAlias(const std::string &name, const std::string &alias) override;
    Status setUp(const std::string &name, bool up) override;
    Status remove(const std::string &name) override;

private:
    // A scheduled failure of the call, else none.
    Status scheduled(const char *call);
    // The persistent TUN link of that name, or the kernel's refusal.
    Result<TunLinkState *> persistentTun(const char *call, const std::string &name);

    FailureSchedule m_failures;
    std::vector<TunLinkState> m_links;
    bool m_upIgnored = false;
};

} // namespace corvel::platform
