#pragma once

#include <QString>

namespace corvel {

// One Shadowsocks server as an outbound lists it.
struct ShadowsocksServer
{
    QString address;
    QString method;
    QString password;
    int port = 0;
};

} // namespace corvel
