#include "common/model/legacyapiv1serverconfig.h"

#include "common/model/jsonfields.h"

namespace corvel {

LegacyApiV1ServerConfig LegacyApiV1ServerConfig::fromJson(const QJsonObject &record)
{
    // Only the backend's own keys: its containers and resolvers were never
    // kept in the record.
    LegacyApiV1ServerConfig config;
    config.description = jsonfield::text(record, "description");
    config.hostName = jsonfield::text(record, "hostName");
    config.crc = record.value(QLatin1String("crc")).toInt(0);
    config.configVersion = record.value(QLatin1String("config_version")).toInt(1);
    config.apiEndpoint = jsonfield::text(record, "api_endpoint");
    config.displayName = config.description;
    return config;
}

} // namespace corvel
