#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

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

    QVariantMap toMap() const;
    // Null unless the map holds exactly these fields with their types, the
    // server is one address or host name and the sizes are within bounds.
    static std::optional<Ikev2ConnectionRequest> fromMap(const QVariantMap &map);
};

} // namespace corvel
