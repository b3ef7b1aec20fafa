/*
 * Classifies a JSON record through its summary and groups the resulting kinds; the rules
 * themselves are in RecordSummary::kind().
 */
#include "common/model/serverconfigtype.h"

#include "common/model/recordsummary.h"

namespace corvel {

ServerConfigType getConfigType(const QJsonObject &record)
{
    return RecordSummary::of(record).kind();
}

bool isApiV2ConfigType(ServerConfigType type)
{
    return type == ServerConfigType::ApiV2Free || type == ServerConfigType::ApiV2Premium
        || type == ServerConfigType::ApiV2ExternalPremium;
}

bool isLegacyApiConfigType(ServerConfigType type)
{
    return type == ServerConfigType::LegacyApiV1Other || type == ServerConfigType::LegacyApiV1;
}

// Looks at the version alone: a version 2 record with an unknown service type passes here,
// although getConfigType gives it no backend kind.
bool isApiConfig(const QJsonObject &record)
{
    const int version = record.value(QLatin1String("config_version")).toInt(0);
    return version == 1 || version == 2;
}

} // namespace corvel
