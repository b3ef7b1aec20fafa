#pragma once

#include <memory>

#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "tests/support/keyringsettings.h"

// The client's two settings repositories over a fresh store with its key in
// the real keyring (KeyringSettings). The repositories exist only when the
// keyring answers; they go before the store.
class KeyringRepositories
{
public:
    KeyringRepositories() : settings(std::make_unique<KeyringSettings>())
    {
        if (!settings->available())
            return;
        servers = std::make_unique<SecureServersRepository>(settings->store());
        appSettings = std::make_unique<SecureAppSettingsRepository>(settings->store());
    }
    ~KeyringRepositories()
    {
        appSettings.reset();
        servers.reset();
    }

    bool available() const { return settings->available(); }
    QString unavailableReason() const { return settings->unavailableReason(); }
    SecureQSettings *store() const { return settings->store(); }

    std::unique_ptr<KeyringSettings> settings;
    std::unique_ptr<SecureServersRepository> servers;
    std::unique_ptr<SecureAppSettingsRepository> appSettings;
};
