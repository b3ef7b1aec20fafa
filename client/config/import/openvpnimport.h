#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// A server record holding the whole native OpenVPN text as its client part,
// its host from the first server OpenVPN tries and its DNS servers from
// "dhcp-option DNS" directives; empty when the text names no server, or its
// servers are not read the same by OpenVPN and by the connection's check.
QJsonObject processOpenVpnConfig(const QString &text, const QString &description);

// Whether an OpenVPN container of the record holds a profile whose servers
// OpenVPN reads other than written, or one written as a number form of an
// address: the same refusal as for an imported OpenVPN file.
bool holdsAmbiguousOpenVpnServers(const QJsonObject &record);

// The warning shown before a record with an OpenVPN container is added,
// naming the lines that would run scripts; empty without such a container.
// The result is rich text: the quoted lines are escaped.
QString checkForMaliciousWarning(const QJsonObject &record);

} // namespace corvel
