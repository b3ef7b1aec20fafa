#pragma once

#include "client/config/import/extractedconfig.h"

#include <QJsonObject>

namespace corvel {

// Judges a record in the system's own format, whichever way it came in
// (text, key or QR code): WireGuard-family and retired gateway records are
// refused, an empty one or one whose host is a number form of an IPv4
// address is invalid, so is one a link would be refused for (a name holding
// a link, a proxy document without one VLESS server with a UUID for its user
// id), and OpenVPN content gets its warning.
ExtractedConfig checkSystemRecord(const QJsonObject &record);

// Whether the import step stores the record: it has SSH access to a server
// (host, user, password and port), containers, or is a gateway record of a
// service. Anything else names no server to connect to.
bool isStorableRecord(const QJsonObject &record);

// A record the import step keeps by the checksum of the key it came from.
bool isGatewayKeyRecord(const QJsonObject &record);

} // namespace corvel
