#pragma once

#include <QJsonObject>

#include "client/config/export/exportedconfig.h"

namespace corvel {

// The vpn:// key of a record and the QR series of its compressed bytes. A
// record too large for a series keeps its key and gets no QR codes.
ExportedConfig exportedVpnKey(const QJsonObject &record);

} // namespace corvel
