#pragma once

#include <QStringList>

class SecureAppSettingsRepository;

namespace corvel {

// The DNS servers that the kill switch lets through. Every change stores the
// whole list through the repository.
class AllowedDnsController
{
public:
    explicit AllowedDnsController(SecureAppSettingsRepository *appSettingsRepository);

    QStringList getAllowedDnsServers() const { return m_servers; }
    // False when the address is listed already.
    bool addDns(const QString &ip);
    // Adds each address not listed yet (repeats in `ips` too), storing once.
    void importDns(const QStringList &ips, bool replaceExisting);
    // An index outside the list does nothing.
    void removeDns(int index);

private:
    void store();

    SecureAppSettingsRepository *m_appSettingsRepository;
    QStringList m_servers;
};

} // namespace corvel
