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
QJsonObject extractShareLink(const QString &input, const std::function<QString()> &nextServerName,
                             ConfigFormat *format);

// A paste that starts with a link and holds further ones, apart by white
// space, line breaks, ",", ";", "|" or an unseen character, their schemes in
// any letter case. An import stores one server: such a paste is refused whole.
bool isPasteOfSeveralLinks(const QString &data);

// A text that holds a link scheme in any letter case, once decoded and with
// unseen characters and compatibility forms (full-width letters) folded
// away. A server's name may hold none: one import stores one server, and a
// name would carry another one's user id.
bool holdsALink(const QString &text);

// The link with its scheme in lower case and without unseen characters or
// white space around it; any other text as it is.
QString linkAsTyped(const QString &data);

} // namespace corvel
