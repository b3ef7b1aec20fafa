#pragma once

#include <QJsonObject>
#include <QString>

#include "common/model/xrayprotocolconfig.h"

namespace corvel::xray_stream {

// The security actually used: REALITY is never run over mKCP.
QString effectiveSecurity(const XrayServerConfig &server);
// The VLESS flow only where it applies: raw TCP with TLS or REALITY.
QString effectiveFlow(const XrayServerConfig &server);

// The "streamSettings" object both the client's outbound and the server's
// inbound start from.
QJsonObject buildStreamSettings(const XrayServerConfig &server);

// Integers of the configuration texts: base 10, 0 for anything else.
int toInt(const QString &text);

QString camouflageHost();

} // namespace corvel::xray_stream
