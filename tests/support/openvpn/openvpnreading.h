#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel::testsupport {

// One connection profile as OpenVPN lists it ("Connection profiles [n]").
struct OpenVpnConnectionProfile
{
    QString host;      // "remote", as read (quotes and backslashes taken)
    QString port;      // "remote_port", as read
    QString transport; // "udp" or "tcp", of its "proto"
    QString tlsAuthFile;  // "[INLINE]", "[UNDEF]", a path
    QString tlsCryptFile;
    QString keyDirection; // "not set", "0", "1"
};

// What Debian's OpenVPN 2.6 reads from a profile: the options it lists with
// "--verb 4" before it gives up on the placeholder keys, or its refusal of
// the file before that list ("Options error", a bad backslash, a key file
// it cannot load). It runs in a network
// namespace of its own, without any network, and dies with the test.
struct OpenVpnReading
{
    bool refused = false; // OpenVPN stopped before it listed the options: it runs no part of the profile
    QList<OpenVpnConnectionProfile> profiles;
    QString output; // all it printed

    // "host port transport" for each profile, in order.
    QStringList serverTexts() const;
};

// Nothing, with the reason in `failure`, where OpenVPN cannot run here (not
// root, no openvpn) or printed neither a list nor a refusal.
std::optional<OpenVpnReading> readWithOpenVpn(const QString &profile, QString &failure);

} // namespace corvel::testsupport
