#pragma once

#include <QJsonObject>

#include "client/config/export/exportedconfig.h"

namespace corvel {

// The vpn:// key of a record and the QR series of its compressed bytes. A
// record too large for a series keeps its key, gets no QR codes and the
// series' error. A record nested deeper or larger than the import accepts
// gives InternalError and no key.
ExportedConfig exportedVpnKey(const QJsonObject &record);

} // namespace corvel
