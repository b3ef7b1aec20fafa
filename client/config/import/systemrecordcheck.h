#pragma once

#include "client/config/import/extractedconfig.h"

#include <QJsonObject>

namespace corvel {

// Judges a record in the system's own format, whichever way it came in
// (text, key or QR code): WireGuard-family and retired gateway records are
// refused, an empty one is invalid, and OpenVPN content gets its warning.
ExtractedConfig checkSystemRecord(const QJsonObject &record);

} // namespace corvel
