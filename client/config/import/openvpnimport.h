#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// A server record holding the whole native OpenVPN text as its client part,
// its host from the first "remote" directive and its DNS servers from
// "dhcp-option DNS" directives; empty when the text has no "remote".
QJsonObject processOpenVpnConfig(const QString &text, const QString &description);

// The warning shown before a record with an OpenVPN container is added,
// naming the lines that would run scripts; empty without such a container.
// The result is rich text: the quoted lines are escaped.
QString checkForMaliciousWarning(const QJsonObject &record);

} // namespace corvel
