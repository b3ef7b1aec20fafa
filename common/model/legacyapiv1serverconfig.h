#pragma once

#include <QJsonObject>
#include <QString>

#include "common/model/serverconfig.h"

namespace corvel {

// A record of the retired first backend form; read only.
struct LegacyApiV1ServerConfig : ServerConfig
{
    int crc = 0;
    int configVersion = 1;
    QString apiEndpoint;

    static LegacyApiV1ServerConfig fromJson(const QJsonObject &record);

    friend bool operator==(const LegacyApiV1ServerConfig &, const LegacyApiV1ServerConfig &) = default;
};

} // namespace corvel
