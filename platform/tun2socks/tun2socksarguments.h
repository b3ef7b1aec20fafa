#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// The command line tun2socks is started with, exactly
//   -device tun://NAME -proxy socks5://USER:PASSWORD@HOST:PORT
// with the user information percent-encoded.
struct Tun2SocksArguments
{
    QString device;
    QString user;
    QString password;
    QString host;
    quint16 port = 0;

    // Nothing for any other shape: another count or order, another scheme,
    // an empty or over-long device name, a missing account or port.
    static std::optional<Tun2SocksArguments> parse(const QStringList &arguments);
};

} // namespace corvel
