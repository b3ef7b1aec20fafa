#pragma once

#include <QJsonObject>

namespace corvel {

// The only listeners the service lets the proxy core open are those the
// client builds: SOCKS or HTTP on a loopback address, with a port of its
// own and an account (user and password) that the client made for it. A
// listener on another address, or one anybody may use, would turn the
// service's core into an open relay that the kill switch lets through.
bool isClientInbound(const QJsonObject &inbound);

// True when "inbounds" is absent, or an array of client inbounds only.
bool hasOnlyClientInbounds(const QJsonObject &config);

} // namespace corvel
