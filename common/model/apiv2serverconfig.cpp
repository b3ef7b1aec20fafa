/*
 * Reads and writes the record of a backend-issued server, leaving the shared members to
 * readCommon() and writeCommon() and the "api_config" object to ApiConfig. The service type inside
 * that object decides the premium checks.
 */
#include "common/model/apiv2serverconfig.h"

#include "common/model/gatewayvpnkey.h"
#include "common/model/jsonfields.h"

namespace corvel {

ApiV2ServerConfig ApiV2ServerConfig::fromJson(const QJsonObject &record)
{
    ApiV2ServerConfig config;
    config.readCommon(record);
    config.name = jsonfield::text(record, "name");
    config.nameOverriddenByUser = record.value(QLatin1String("nameOverriddenByUser")).toBool(false);
    // A record without a version counts as version 2; toJson() writes the number in either case.
    config.configVersion = record.value(QLatin1String("config_version")).toInt(2);
    config.sendPayload = record.value(QLatin1String("send_payload")).toArray();
    config.crc = record.value(QLatin1String("crc")).toInt(0);
    config.apiConfig = ApiConfig::fromJson(record.value(QLatin1String("api_config")).toObject());
    config.apiKey = apiKeyFromAuthData(record.value(QLatin1String("auth_data")).toObject());
    // Derived after the name and the common members are read: an empty name with the description
    // "Office" shows "Office". Changing the name later doesn't update it here.
    config.displayName = config.name.isEmpty() ? config.description : config.name;
    return config;
}

QJsonObject ApiV2ServerConfig::toJson() const
{
    QJsonObject record;
    writeCommon(record);
    jsonfield::putText(record, "name", name);
    jsonfield::putTrue(record, "nameOverriddenByUser", nameOverriddenByUser);
    record.insert(QLatin1String("config_version"), configVersion);
    if (!sendPayload.isEmpty())
        record.insert(QLatin1String("send_payload"), sendPayload);
    jsonfield::putPositive(record, "crc", crc);
    const QJsonObject api = apiConfig.toJson();
    if (!api.isEmpty())
        record.insert(QLatin1String("api_config"), api);
    const QJsonObject authData = authDataToJson();
    if (!authData.isEmpty())
        record.insert(QLatin1String("auth_data"), authData);
    return record;
}

bool ApiV2ServerConfig::isCorvelPremium() const
{
    // The comparison is exact and case-sensitive.
    return apiConfig.serviceType == QLatin1String("corvel-premium");
}

bool ApiV2ServerConfig::isExternalPremium() const
{
    return apiConfig.serviceType == QLatin1String("external-premium");
}

QString ApiV2ServerConfig::vpnKey() const
{
    if (!apiConfig.vpnKey.isEmpty())
        return apiConfig.vpnKey;
    // Reached only when no key is stored, so the record passed on holds an empty vpnKey. The built
    // key is not kept; the next call builds it again.
    return buildVpnKeyForApiConfig(toJson());
}

QString ApiV2ServerConfig::apiKeyFromAuthData(const QJsonObject &authData)
{
    return jsonfield::text(authData, "api_key");
}

QJsonObject ApiV2ServerConfig::authDataToJson() const
{
    QJsonObject authData;
    jsonfield::putText(authData, "api_key", apiKey);
    return authData;
}

} // namespace corvel
