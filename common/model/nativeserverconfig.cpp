/*
 * Converts a server record to and from JSON through the shared base fields; the display name is
 * derived once they are read.
 */
#include "common/model/nativeserverconfig.h"

namespace corvel {

NativeServerConfig NativeServerConfig::fromJson(const QJsonObject &record)
{
    NativeServerConfig config;
    config.readCommon(record);
    config.displayName = config.descriptionOrHostName();
    return config;
}

QJsonObject NativeServerConfig::toJson() const
{
    QJsonObject record;
    writeCommon(record);
    return record;
}

} // namespace corvel
