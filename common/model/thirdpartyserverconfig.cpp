/*
 * Reads a server record through the shared base reader, then derives the display name; writing
 * passes only through the shared writer.
 */
#include "common/model/thirdpartyserverconfig.h"

namespace corvel {

ThirdPartyServerConfig ThirdPartyServerConfig::fromJson(const QJsonObject &record)
{
    ThirdPartyServerConfig config;
    config.readCommon(record);
    config.displayName = config.descriptionOrHostName();
    return config;
}

QJsonObject ThirdPartyServerConfig::toJson() const
{
    QJsonObject record;
    writeCommon(record);
    return record;
}

} // namespace corvel
