#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// The "vpn://" key of a backend record of the corvel-premium or
// external-premium kind, in the gateway form (hand-written JSON of the
// record's name, description, version, service and API key; zlib level 6;
// the length field 00 00 00 FF; URL-safe Base64 with padding). Empty for any
// other kind.
QString buildVpnKeyForApiConfig(const QJsonObject &record);

} // namespace corvel
