#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Reads an ss:// link, in the older form (everything in base64) or the URL
// form (base64 or percent-encoded "method:password" before "@host:port"),
// into an Xray client configuration with one Shadowsocks outbound and the
// default local inbound. The fragment names the server: it becomes alias,
// or is appended to a given alias after "_". On failure the result is
// empty, alias is kept and errorMessage says why.
QJsonObject parseSsLink(const QString &uri, QString &alias, QString &errorMessage);

} // namespace corvel
