/*
 * Keeps the server list in memory, loaded from the repository at construction, and writes the
 * whole list back after a change. Addresses are compared as plain text and their form is not
 * checked here.
 */
#include "client/ui/controllers/alloweddnscontroller.h"

#include <QSet>

#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

AllowedDnsController::AllowedDnsController(SecureAppSettingsRepository *appSettingsRepository)
    : m_appSettingsRepository(appSettingsRepository), m_servers(appSettingsRepository->getAllowedDnsServers())
{
}

bool AllowedDnsController::addDns(const QString &ip)
{
    if (m_servers.contains(ip))
        return false;
    m_servers.append(ip);
    store();
    return true;
}

void AllowedDnsController::importDns(const QStringList &ips, bool replaceExisting)
{
    if (replaceExisting)
        m_servers.clear();
    // Built after the clear, so replaced entries do not block their own import. With "a" stored
    // and "a", "b", "b" imported without replacing, only one "b" is appended.
    QSet<QString> listed(m_servers.cbegin(), m_servers.cend());
    for (const QString &ip : ips) {
        if (!listed.contains(ip)) {
            listed.insert(ip);
            m_servers.append(ip);
        }
    }
    store();
}

void AllowedDnsController::removeDns(int index)
{
    if (index < 0 || index >= m_servers.size())
        return;
    m_servers.removeAt(index);
    store();
}

void AllowedDnsController::store()
{
    m_appSettingsRepository->setAllowedDnsServers(m_servers);
}

} // namespace corvel
