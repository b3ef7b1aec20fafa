#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Reads a vmess:// link of the JSON form (base64 of an object with "add",
// "port", "id", "net", ...) into an Xray client configuration with one
// VMess outbound and the default local inbound. On success the link's
// remark becomes the name hint, or is appended to a given hint after "_".
// On failure the result is empty and errorMessage says why.
QJsonObject parseVmessLink(const QString &link, QString &nameHint, QString &errorMessage);

} // namespace corvel
