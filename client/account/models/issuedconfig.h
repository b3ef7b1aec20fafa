#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// One configuration the gateway issued to the account: a device's own
// ("gateway_account") or one per country ("country_config").
struct IssuedConfig
{
    QString installationUuid;  // "installation_uuid"
    QString workerLastUpdated; // "worker_last_updated"
    QString lastDownloaded;    // "last_downloaded"
    QString sourceType;        // "source_type"
    QString osVersion;         // "os_version"
    QString countryName;       // "server_country_name"
    QString countryCode;       // "server_country_code"

    static inline const QString kDeviceSource = QStringLiteral("gateway_account");
    static inline const QString kCountrySource = QStringLiteral("country_config");

    // Missing or mistyped keys read as empty texts.
    static IssuedConfig fromJson(const QJsonObject &entry);
};

} // namespace corvel
