#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace corvel::platform {

// One IKEv2 connection as the service keeps it in charon.
using IkeConnectionId = std::uint64_t;

// Where a connection is; the numbers cross the service's boundary.
enum class IkeConnectionState : std::uint32_t {
    Connecting = 1, // loaded, the initiation under way
    Connected = 2,  // the child SA is up
    Down = 3,       // over; IkeConnectionEnd says why
};

// Why a connection went down; the numbers cross the service's boundary.
enum class IkeConnectionEnd : std::uint32_t {
    None = 0,                 // still up, or terminated by its owner
    AuthenticationFailed = 1, // either side refused the other's certificate
    ServerNotResponding = 2,  // the initiation failed otherwise (no answer, no proposal)
    SessionLost = 3,          // the server ended the session or stopped answering
};

// The client's credentials out of its certificate file, in DER.
struct IkeClientIdentity
{
    QByteArray privateKey;         // PKCS#8
    QByteArray certificate;
    QList<QByteArray> authorities; // at least one: the server's certificate chains to one of them
};

// What one connection is made of: the server, the client's identity and
// the user it belongs to.
struct IkeConnectionRequest
{
    QString server;
    IkeClientIdentity identity;
    std::uint32_t ownerUserId = 0;
};

} // namespace corvel::platform
