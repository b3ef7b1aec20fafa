#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include "common/model/apiconfig.h"
#include "common/model/serverconfig.h"

namespace corvel {

// A server issued by the vendor's backend (kinds ApiV2Free, ApiV2Premium,
// ApiV2ExternalPremium).
struct ApiV2ServerConfig : ServerConfig
{
    QString name;
    bool nameOverriddenByUser = false;
    int configVersion = 2;
    QJsonArray sendPayload; // sent by the connection before it connects
    int crc = 0;            // checksum of the key the record came from
    ApiConfig apiConfig;
    QString apiKey;         // "auth_data": {"api_key"}

    static ApiV2ServerConfig fromJson(const QJsonObject &record);
    QJsonObject toJson() const;

    QString serviceType() const { return apiConfig.serviceType; }
    QString serviceProtocol() const { return apiConfig.serviceProtocol; }
    bool isCorvelPremium() const;
    bool isExternalPremium() const;

    // The stored key, or the gateway key built from this record.
    QString vpnKey() const;

    static QString apiKeyFromAuthData(const QJsonObject &authData);
    // {"api_key": key}, or an empty object without a key; sent with requests.
    QJsonObject authDataToJson() const;

    friend bool operator==(const ApiV2ServerConfig &, const ApiV2ServerConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ApiV2ServerConfig)
