#pragma once

#include "client/config/import/configformat.h"
#include "common/vless/vlesspeer.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace corvel {

// The server of an Xray client document as an import takes it, whichever way
// the document came in (a link, a file, the record of a key): exactly one
// VLESS peer, an IPv4 address or a host name, whose user id is one the engine
// here starts with (a UUID).
bool findImportableVlessPeer(const QJsonObject &document, VlessPeer *peer);

// A server record holding an Xray client document, or an empty object when
// the text is not a usable one. kind is Xray (the document must have one
// VLESS peer) or ShadowSocks. nextServerName is asked only when the
// description is empty.
QJsonObject processXrayConfig(const QString &text, ConfigFormat kind, const QString &description,
                              const std::function<QString()> &nextServerName);

} // namespace corvel
