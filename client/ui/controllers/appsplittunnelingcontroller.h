#pragma once

class SecureAppSettingsRepository;

namespace corvel {

// Application split tunnelling: its route mode, its switch and its application lists.
class AppSplitTunnelingController
{
public:
    explicit AppSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository)
        : m_appSettingsRepository(appSettingsRepository)
    {
    }

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
