#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// Reads a trojan:// share link into an Xray client configuration with one
// Trojan outbound and the default local inbound. On success alias becomes
// the link's fragment (also when empty); on failure the result is empty,
// alias is kept and errorMessage says why.
QJsonObject parseTrojanLink(const QString &link, QString &alias, QString &errorMessage);

} // namespace corvel
