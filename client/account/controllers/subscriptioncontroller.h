#pragma once

class SecureAppSettingsRepository;
class SecureServersRepository;

namespace corvel {

// The account's subscription at the gateway. Until the gateway client is
// built it holds only its repositories: nothing is asked and nothing stored.
class SubscriptionController
{
public:
    SubscriptionController(SecureServersRepository *serversRepository,
                           SecureAppSettingsRepository *appSettingsRepository)
        : m_serversRepository(serversRepository), m_appSettingsRepository(appSettingsRepository)
    {
    }

private:
    SecureServersRepository *m_serversRepository;
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
