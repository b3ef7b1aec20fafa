#pragma once

#include <QJsonObject>

#include "common/model/serverconfig.h"

namespace corvel {

// A server without usable SSH access, for example imported from a key.
struct NativeServerConfig : ServerConfig
{
    static NativeServerConfig fromJson(const QJsonObject &record) { return readPlainKind<NativeServerConfig>(record); }
    QJsonObject toJson() const { return commonToJson(); }

    friend bool operator==(const NativeServerConfig &, const NativeServerConfig &) = default;
};

} // namespace corvel
