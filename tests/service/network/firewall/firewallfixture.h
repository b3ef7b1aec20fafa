#pragma once

#include <QStringList>

#include <memory>

#include "service/network/firewall/firewall.h"
#include "tests/doubles/platform/firewall/inmemorynftables.h"

namespace corvel::firewalltest {

// A firewall over an in-memory nftables of its own, with the fallback
// counted and the firewall's log texts collected.
class FirewallFixture
{
public:
    FirewallFixture();
    ~FirewallFixture();

    Firewall *create();
    void destroyFirewall();

    InMemoryNftables &nftables() { return *m_nftables; }
    Firewall *firewall() { return m_firewall; }
    int fallbacks() const { return m_fallbacks; }
    const QStringList &logged() const { return *m_logged; }
    int loggedCount(const QString &message) const { return int(m_logged->count(message)); }

    Decision decide(const Packet &packet) const { return m_nftables->decide(packet); }

private:
    std::shared_ptr<InMemoryNftables> m_nftables = std::make_shared<InMemoryNftables>();
    Firewall *m_firewall = nullptr;
    int m_fallbacks = 0;
    std::shared_ptr<QStringList> m_logged = std::make_shared<QStringList>();
};

} // namespace corvel::firewalltest
