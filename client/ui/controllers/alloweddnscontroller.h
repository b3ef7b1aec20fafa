#pragma once

class SecureAppSettingsRepository;

namespace corvel {

// The DNS servers that the kill switch lets through.
class AllowedDnsController
{
public:
    explicit AllowedDnsController(SecureAppSettingsRepository *appSettingsRepository)
        : m_appSettingsRepository(appSettingsRepository)
    {
    }

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
