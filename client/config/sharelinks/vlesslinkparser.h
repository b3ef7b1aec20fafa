#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Reads a vless:// share link into an Xray client configuration with one
// VLESS outbound and the default local inbound. On success a non-empty
// fragment replaces alias; on failure the result is empty and errorMessage
// says why.
QJsonObject parseVlessLink(const QString &link, QString &alias, QString &errorMessage);

} // namespace corvel
