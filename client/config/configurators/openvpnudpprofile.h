#pragma once

#include <QMetaType>
#include <QString>

namespace corvel {

// What a strict UDP client profile tells about its server.
struct OpenVpnUdpProfile
{
    QString remoteAddress; // canonical dotted IPv4 text, or the server's DNS name in lower case
    quint32 port = 0;
    QString dnsServer; // canonical dotted IPv4 text

    friend bool operator==(const OpenVpnUdpProfile &, const OpenVpnUdpProfile &) = default;
};

// Accepts exactly one fixed shape of OpenVPN UDP client profile (fifteen
// known directives, inline ca/cert/key/tls-crypt, a server by IPv4 address
// or DNS name, which the connection looks up, and an IPv4 DNS server) and
// refuses everything else. Such profiles are used as they are, so nothing in
// them may differ from what the connection layer expects. When `out` is given
// it is reset first and filled only on success. Safe to call from any thread.
bool parseUdpProfile(const QString &text, OpenVpnUdpProfile *out = nullptr);

} // namespace corvel

Q_DECLARE_METATYPE(corvel::OpenVpnUdpProfile)
