#pragma once

#include <QVariantMap>

#include <optional>

#include "platform/remoteaccess/remoteaccess.h"

namespace corvel::platform {

// A phone-book entry as it crosses from client to service: every field by
// name, numbers as unsigned 32-bit values, texts of bounded length.
QVariantMap remoteAccessEntryToMap(const RemoteAccessEntry &entry);
// Null unless the map holds exactly the entry's fields with their types and
// the texts fit the entry.
std::optional<RemoteAccessEntry> remoteAccessEntryFromMap(const QVariantMap &map);

} // namespace corvel::platform
