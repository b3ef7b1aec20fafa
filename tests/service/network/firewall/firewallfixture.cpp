/*
 * Points the firewall at in-memory nftables, a counted fallback and a log list. The destructor
 * deletes the firewall while the observer and fallback are still set, so what it does on its way
 * out is recorded too.
 */
#include "firewallfixture.h"

#include "common/logging/logobserver.h"

namespace corvel::firewalltest {

FirewallFixture::FirewallFixture()
{
    Firewall::usePlatform({ m_nftables });
    Firewall::setFallback([this] { ++m_fallbacks; });
    // The lambda shares ownership of the list and holds no pointer to the fixture.
    setLogObserver([logged = m_logged](const QString &className, LogLevel, const QString &message) {
        if (className == QLatin1String("Firewall"))
            logged->append(message);
    });
}

FirewallFixture::~FirewallFixture()
{
    destroyFirewall();
    setLogObserver({});
    Firewall::setFallback({});
}

Firewall *FirewallFixture::create()
{
    m_firewall = Firewall::create(nullptr);
    return m_firewall;
}

void FirewallFixture::destroyFirewall()
{
    delete m_firewall;
    m_firewall = nullptr;
}

} // namespace corvel::firewalltest
