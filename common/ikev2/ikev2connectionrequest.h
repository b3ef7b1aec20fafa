#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvel {

// An IKEv2 connection as the client asks the service for it: the server and
// the client's certificate file with its password. The service opens the
// file from these bytes, so no path crosses.
struct Ikev2ConnectionRequest
{
    // A certificate file of the client's, with its chain: a few kilobytes.
    static constexpr qsizetype kMaxCertificateBytes = 256 * 1024;
    static constexpr qsizetype kMaxPasswordLength = 1024;

    QString server;
    QByteArray certificate; // PKCS#12
    QString password;

    // Null unless the server is one address or host name as the one host
    // check takes it (no number form of an IPv4 address, no unspecified,
    // multicast or broadcast address, nothing around it), the certificate is
    // there and within its bound, and the password within its bound and
    // without a NUL (the certificate's reader would end it there).
    static std::optional<Ikev2ConnectionRequest> read(const QString &server, const QByteArray &certificate,
                                                      const QString &password);
    static bool isServer(const QString &server);
};

} // namespace corvel
