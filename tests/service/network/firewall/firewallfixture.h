#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "service/network/firewall/firewall.h"
#include "tests/doubles/platform/firewall/inmemoryfilterengine.h"

namespace corvel::firewalltest {

// A firewall on an in-memory engine of its own, with the fallback counted
// and the firewall's log texts collected.
class FirewallFixture
{
public:
    FirewallFixture();
    ~FirewallFixture();

    // The engine a next create opens; its sublayers stay in this fixture's state file.
    void replaceEngine();
    Firewall *create();
    void destroyFirewall();

    InMemoryFilterEngine &engine() { return *m_engine; }
    Firewall *firewall() { return m_firewall; }
    int fallbacks() const { return m_fallbacks; }
    const QStringList &logged() const { return *m_logged; }
    int loggedCount(const QString &message) const { return int(m_logged->count(message)); }

    // Titles of the installed filters, one entry per filter.
    QStringList installedTitles() const;
    Decision decide(const Packet &packet) const { return m_engine->decide(packet); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<InMemoryFilterEngine> m_engine;
    Firewall *m_firewall = nullptr;
    int m_fallbacks = 0;
    std::shared_ptr<QStringList> m_logged = std::make_shared<QStringList>();
};

} // namespace corvel::firewalltest
