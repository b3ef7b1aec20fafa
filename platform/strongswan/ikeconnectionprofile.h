#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "platform/strongswan/vicimessage.h"

namespace corvel::platform {

// The client's credentials as charon holds them: the key is loaded into
// charon on its own; the certificate and the authorities that may sign the
// server's certificate travel with each connection, so they are trusted for
// it alone and leave charon with it.
struct IkeClientCredentials
{
    QByteArray certificate;       // DER
    QList<QByteArray> authorities; // DER, at least one
    QByteArray keyId;             // charon's identifier of the loaded key
};

// The proposals the servers this client connects to accept.
namespace ikeproposal {
inline constexpr char kIke[] = "aes256-sha256-modp2048";
inline constexpr char kEsp[] = "aes128gcm16-modp2048";
} // namespace ikeproposal

// One connection to a server as charon's load-conn message: all traffic,
// IPv4 and IPv6, through the tunnel, with addresses the server hands out.
class IkeConnectionProfile
{
public:
    // How often charon checks that a silent server is still there.
    static constexpr int kDeadPeerDelaySeconds = 10;
    // The longest DNS name.
    static constexpr int kMaxServerLength = 253;

    // charon's name for the connection and its one child.
    static QByteArray connectionName(std::uint64_t id);
    // A server text charon takes as one address or host name, nothing else.
    static bool isServerAddress(const QString &host);

    // Null when the server is no address or the credentials are incomplete.
    static std::optional<ViciMessage> loadConnMessage(const QByteArray &name, const QString &server,
                                                      const IkeClientCredentials &credentials);
};

} // namespace corvel::platform
