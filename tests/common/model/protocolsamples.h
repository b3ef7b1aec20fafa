#pragma once

// Complete protocol objects, as the writers produce them: every key set to a
// value other than its default. Shared by the round-trip tables.

#include <QJsonObject>

namespace modeltest {

QJsonObject fullCwg();
QJsonObject fullWireGuard();
QJsonObject fullOpenVpn();
QJsonObject fullIkev2();
QJsonObject fullXhttp();
QJsonObject fullXrayServer();
QJsonObject fullXray();
QJsonObject fullMtProxy();
QJsonObject fullTelemt();
QJsonObject fullTProxy();
QJsonObject fullSftp();
QJsonObject fullTor();

} // namespace modeltest
