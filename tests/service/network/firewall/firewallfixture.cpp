#include "firewallfixture.h"

#include <QCoreApplication>

#include "common/logging/logobserver.h"

namespace corvel::firewalltest {

FirewallFixture::FirewallFixture()
{
    replaceEngine();
    Firewall::setFallback([this] { ++m_fallbacks; });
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

void FirewallFixture::replaceEngine()
{
    m_engine = std::make_shared<InMemoryFilterEngine>(m_dir.filePath(QStringLiteral("engine.json")));
    Firewall::usePlatform({ m_engine, systemLoopbackInterfaces });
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

QStringList FirewallFixture::installedTitles() const
{
    QStringList titles;
    const QList<InstalledFilter> filters = m_engine->filters();
    for (const InstalledFilter &installed : filters)
        titles.append(installed.filter.displayName);
    return titles;
}

} // namespace corvel::firewalltest
