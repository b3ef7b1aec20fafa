#pragma once

#include <QString>
#include <QStringList>

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// Store purchases: this platform has no store, so there are none.
class StoreController
{
public:
    StoreController(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository)
        : m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
    {
    }

    QStringList activeStorePlanIds() const { return {}; }

private:
    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
    // Kept for a store that reports a purchase; nothing sets them here.
    QString m_pendingProductId;
    QString m_pendingTransactionId;
};

} // namespace corvel
