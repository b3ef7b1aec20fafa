#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "platform/remoteaccess/remoteaccess.h"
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

// What the system's IPsec settings of an entry become. The system names on
// the left, charon's proposals on the right:
//   EncryptionMethod AES256, IntegrityCheckMethod SHA256, DHGroup Group14
//       -> IKE aes256-sha256-modp2048
//   CipherTransformConstants and AuthenticationTransformConstants GCMAES128,
//   PfsGroup PFS2048 -> ESP aes128gcm16-modp2048
namespace ikeproposal {
inline constexpr char kIke[] = "aes256-sha256-modp2048";
inline constexpr char kEsp[] = "aes128gcm16-modp2048";
} // namespace ikeproposal

// The phone-book entry as a charon connection (the message of load-conn).
class IkeConnectionProfile
{
public:
    // How often charon checks that a silent server is still there.
    static constexpr int kDeadPeerDelaySeconds = 10;

    // charon's name for the entry's connection and its one child: the entry
    // name with everything but letters and digits replaced.
    static QByteArray connectionName(const QString &entryName);
    // A server text charon takes as one address or host name, nothing else.
    static bool isServerAddress(const QString &host);
    // Only what this client dials: an IKEv2-only VPN entry that requires the
    // machine's certificate, with a server address.
    static bool isDialable(const RemoteAccessEntry &entry);

    // Null when the entry is not dialable or the credentials are incomplete.
    static std::optional<ViciMessage> loadConnMessage(const QString &entryName, const RemoteAccessEntry &entry,
                                                      const IkeClientCredentials &credentials);
};

} // namespace corvel::platform
