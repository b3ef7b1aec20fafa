#pragma once

#include <QJsonObject>

#include <memory>

#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "settingssandbox.h"

// Both repositories over a settings store in a temporary folder.
struct SettingsFixture
{
    SettingsSandbox sandbox;
    std::shared_ptr<MemoryCredentialStore> keychain = std::make_shared<MemoryCredentialStore>();
    SecureQSettings store{QStringLiteral("Test Org"), QStringLiteral("Connection Test"), keychain};
    SecureServersRepository servers{&store};
    SecureAppSettingsRepository settings{&store};

    // Stores the record and returns its id (empty when it was refused).
    QString add(const QJsonObject &record)
    {
        const QString id = servers.addServer(QString(), record, corvel::getConfigType(record));
        return servers.serverConfigType(id) == corvel::ServerConfigType::Invalid ? QString() : id;
    }
};
