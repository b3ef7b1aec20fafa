#pragma once

#include "client/config/import/configformat.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace corvel {

// Tries the share-link parsers in their fixed order (vless, vmess in both
// forms, trojan, ss, ssd) and returns the record of the first link that
// gives a usable Xray document, or an empty object. format receives the
// record's kind.
QJsonObject extractShareLink(const QString &data, const std::function<QString()> &nextServerName,
                             ConfigFormat *format);

} // namespace corvel
