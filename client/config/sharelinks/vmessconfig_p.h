#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include "client/config/sharelinks/streamsettingsobject.h"
#include "client/config/sharelinks/vmessobjects.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"

namespace corvel {

// The configuration both vmess:// forms produce.
inline QJsonObject buildVmessClientConfig(const VMessServerObject &server, const StreamSettingsObject &stream)
{
    const QJsonObject settings{{QStringLiteral("vnext"), QJsonArray{server.toJson()}}};
    return buildClientConfig(buildOutboundEntry(QStringLiteral("PROXY"), QStringLiteral("vmess"), settings,
                                                stream.toJson(), QJsonObject(), QStringLiteral("0.0.0.0")));
}

} // namespace corvel
