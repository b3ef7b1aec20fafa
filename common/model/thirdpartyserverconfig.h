#pragma once

#include <QJsonObject>

#include "common/model/serverconfig.h"

namespace corvel {

// A server built from another provider's client configuration files.
struct ThirdPartyServerConfig : ServerConfig
{
    static ThirdPartyServerConfig fromJson(const QJsonObject &record) { return readPlainKind<ThirdPartyServerConfig>(record); }
    QJsonObject toJson() const { return commonToJson(); }

    friend bool operator==(const ThirdPartyServerConfig &, const ThirdPartyServerConfig &) = default;
};

} // namespace corvel
