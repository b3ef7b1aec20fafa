#pragma once

#include <QString>

#include <optional>

namespace corvel {

// The proxy tun2socks hands its flows to, as its "-proxy" argument names it:
//   socks5://USER:PASSWORD@HOST:PORT
// with the user information percent-encoded. The proxy is the proxy core's
// inbound on this machine, so HOST is an IPv4 loopback address (127.0.0.0/8)
// in four plain decimal groups: tun2socks dials its proxy with the service's
// own socket mark, and a proxy anywhere else would be reached past the
// tunnel and the kill switch.
struct Socks5ProxyUrl
{
    QString user;
    QString password;
    QString host;
    quint32 address = 0; // HOST in host byte order
    quint16 port = 0;

    // Nothing for any other form: another scheme, a missing account, an empty
    // password, a host that is a name, IPv6 or not on the loopback, a port
    // outside 1-65535, a path, query or fragment.
    static std::optional<Socks5ProxyUrl> parse(const QString &text);
};

} // namespace corvel
