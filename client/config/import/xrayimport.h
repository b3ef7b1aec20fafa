#pragma once

#include "client/config/import/configformat.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace corvel {

// A server record holding an Xray client document, or an empty object when
// the text is not a usable one. kind is Xray (the document must have one
// VLESS peer) or ShadowSocks. nextServerName is asked only when the
// description is empty.
QJsonObject processXrayConfig(const QString &text, ConfigFormat kind, const QString &description,
                              const std::function<QString()> &nextServerName);

} // namespace corvel
