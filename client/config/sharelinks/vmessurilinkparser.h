#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Reads a vmess:// link of the URI form,
// vmess://transport[+tls]:id-alterId@host:port?params#remark, into an Xray
// client configuration with one VMess outbound and the default local
// inbound. On success the remark becomes the name hint, or is appended to a
// given hint after "_". On failure the result is empty, the hint is kept
// and errorMessage says why.
QJsonObject parseVmessUriLink(const QString &link, QString &nameHint, QString &errorMessage);

} // namespace corvel
