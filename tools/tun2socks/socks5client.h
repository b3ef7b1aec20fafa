#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/tun2socks/ippacket.h"

// The SOCKS5 client side tun2socks needs: CONNECT and UDP ASSOCIATE with a
// user-and-password account, and the header of relayed UDP datagrams.
namespace corvel::tun {

struct ProxyAccount
{
    Endpoint server;
    std::string user;
    std::string password;
};

// AuthenticateOnly ends the conversation once the account is accepted: a
// check that the proxy is there and takes the account.
enum class ProxyCommand : std::uint8_t { AuthenticateOnly = 0, Connect = 1, UdpAssociate = 3 };

enum class ProxyFailure {
    None,
    // Nothing answers at the proxy's address, or it ended the conversation:
    // the proxy is gone.
    Unreachable,
    // The proxy refused the account or every method offered.
    AccountRejected,
    // The proxy answered the request with an error (the target could not be
    // reached, the command is not allowed...).
    RequestRefused,
    // Anything local: out of descriptors, a slow answer.
    Local,
};

struct ProxyConnection
{
    int fd = -1;
    ProxyFailure failure = ProxyFailure::None;
    std::string reason;
    // The address the proxy answered with (where it relays UDP datagrams).
    Endpoint bound;
};

// How long a conversation with the proxy may take: only a guard against a
// proxy that hangs. The proxy answers from this machine, but on a loaded one
// that has taken over ten seconds.
constexpr int kProxyConversationMs = 30000;

// Connects to the proxy, authenticates and sends one request, waiting at
// most `timeoutMs` for each step. On success the descriptor is blocking and
// belongs to the caller.
ProxyConnection openProxyConnection(const ProxyAccount &account, ProxyCommand command, Endpoint target,
                                    int timeoutMs);

// The same in two halves, so the first can run where waiting is not
// allowed: the dial begun without waiting and, where it completed at once
// (as it does to a proxy on this machine), the request sent; the second
// half, which waits, finishes it. A begun dial is finished exactly once.
struct ProxyDial
{
    int fd = -1;
    std::size_t sent = 0;
    // Why not, when there is no descriptor.
    ProxyConnection failure;
};
ProxyDial beginProxyConnection(const ProxyAccount &account, ProxyCommand command, Endpoint target);
ProxyConnection finishProxyConnection(const ProxyDial &dial, const ProxyAccount &account, ProxyCommand command,
                                      Endpoint target, int timeoutMs);

// Marks a socket of this program as one of the product's own, so the traffic
// protection lets it pass; a no-op without the privilege for it.
void markOwnSocket(int fd);

inline constexpr std::size_t kUdpRequestHeaderSize = 10;

// The header that leads a datagram sent to the proxy's UDP relay.
void writeUdpRequestHeader(std::uint8_t *out, Endpoint target);

struct RelayedDatagram
{
    Endpoint source;
    std::size_t payloadOffset = 0;
};

// A datagram from the proxy's relay: nothing unless it is whole, not a
// fragment and comes from an IPv4 address (the only kind this side carries).
std::optional<RelayedDatagram> readRelayedDatagram(const std::uint8_t *data, std::size_t size);

} // namespace corvel::tun
