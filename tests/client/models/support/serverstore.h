#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

#include "client/servers/controllers/serverscontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "serverlistsamples.h"
#include "tests/support/keyringsettings.h"

// The server list the window shows, over the real repositories on a
// temporary settings folder with the real keyring: one sample record of
// every kind, stored as an import stores it.
class ServerStore
{
    // First, so it goes last.
    std::unique_ptr<KeyringSettings> m_settings;

public:
    ServerStore() : m_settings(std::make_unique<KeyringSettings>())
    {
        if (!m_settings->available())
            return;
        servers = std::make_unique<SecureServersRepository>(m_settings->store());
        appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
        controller = std::make_unique<corvel::ServersController>(servers.get(), appSettings.get());
    }

    bool available() const { return m_settings->available(); }
    QString unavailableReason() const { return m_settings->unavailableReason(); }
    SecureQSettings *settings() const { return m_settings->store(); }

    QString add(const QString &id, const QJsonObject &record)
    {
        return servers->addServer(id, record, corvel::getConfigType(record));
    }

    // The samples, in this order: a backend server whose subscription the
    // backend ended, a self-hosted one with SSH credentials, a native one,
    // one imported from another provider, a legacy backend one, and a backend
    // server whose subscription ends in ten days.
    void storeEveryKind()
    {
        const QJsonArray samples = modeltest::fullyPopulatedServerList(5);
        add("backend", backend(samples.at(0).toObject(), {{"subscription_expired_by_server", true}}));
        add("selfhosted", samples.at(1).toObject());
        add("native", samples.at(2).toObject());
        add("thirdparty", samples.at(3).toObject());
        add("legacy", samples.at(4).toObject());
        const QString soon = QDateTime::currentDateTimeUtc().addDays(10).toString(Qt::ISODate);
        add("expiring", backend(samples.at(0).toObject(), {{"subscription", QJsonObject{{"end_date", soon}}}}));
    }

    static inline const QStringList kEveryKind{"backend", "selfhosted", "native", "thirdparty", "legacy", "expiring"};

    // The sample backend record, named for its country, with these
    // "api_config" values set.
    static QJsonObject backend(QJsonObject record, const QJsonObject &apiValues)
    {
        QJsonObject api = record.value("api_config").toObject();
        api.insert("server_country_name", "Netherlands");
        for (auto it = apiValues.constBegin(); it != apiValues.constEnd(); ++it)
            api.insert(it.key(), it.value());
        record.insert("api_config", api);
        return record;
    }

    std::unique_ptr<SecureServersRepository> servers;
    std::unique_ptr<SecureAppSettingsRepository> appSettings;
    std::unique_ptr<corvel::ServersController> controller;
};
