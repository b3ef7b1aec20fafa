#pragma once

#include <QJsonObject>

namespace corvel::killswitch_record {

// What the service reads of a connection's configuration to let its peer's
// traffic past the kill switch: the server, the split tunnel (its type, its
// apps, and its sites when the type names sites), the DNS servers, the
// gateway, the kill-switch wish and the two adapters. Only these keys cross
// to the service, not the whole stored server.
QJsonObject peerTraffic(const QJsonObject &configuration);

// What the service reads of it to turn the kill switch on: the split-tunnel
// type.
QJsonObject killSwitch(const QJsonObject &configuration);

} // namespace corvel::killswitch_record
