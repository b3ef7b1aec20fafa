#pragma once

#include "common/model/serverconfigtype.h"

#include <QJsonObject>
#include <QString>

namespace corvel {

// The display name the reader of the record's kind gives (the `displayName`
// of the typed views), read from the few keys it is made of, so a list of
// servers can be named without reading each record in full. Empty for kinds
// without a reader.
QString recordDisplayName(const QJsonObject &record, ServerConfigType kind);

} // namespace corvel
