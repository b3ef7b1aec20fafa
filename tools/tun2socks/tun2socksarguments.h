#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// The command line tun2socks is started with, exactly
//   -device tun://NAME -proxy socks5://USER:PASSWORD@HOST:PORT
// with the user information percent-encoded and HOST a loopback address
// (Socks5ProxyUrl); or with -device fd://N for a TUN link that the one who
// started it made and handed down as descriptor N.
struct Tun2SocksArguments
{
    // The link's name for tun://; empty for fd://.
    QString device;
    // The link's descriptor for fd://; -1 for tun://.
    int descriptor = -1;
    QString user;
    QString password;
    QString host;
    quint32 address = 0; // the host in host byte order
    quint16 port = 0;

    // Nothing for any other shape: another count or order, another scheme,
    // an empty or over-long device name, a standard stream as the device, a
    // missing account or port, a proxy that is not on the loopback.
    static std::optional<Tun2SocksArguments> parse(const QStringList &arguments);
};

} // namespace corvel
