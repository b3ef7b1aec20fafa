#pragma once

#include <QtGlobal>

namespace corvel {

// One socket call: its result (0 or -1) and, on -1, the socket error.
struct SocketCallResult
{
    int result = -1;
    int error = 0;
};

// Address families as the diagnostics number them, whatever the platform's
// own values.
namespace socket_family {
inline constexpr int kIpv4 = 2;
inline constexpr int kIpv6 = 23;
} // namespace socket_family

// Ties a socket that a library created to one interface, so its traffic
// leaves through that interface whatever the routes say. On Windows the
// families have one option each; here one option binds the socket to the
// interface by name for both, so the two set calls do the same.
namespace interface_socket_binding {

SocketCallResult setIpv4Interface(qintptr socket, int interfaceIndex);
SocketCallResult setIpv6Interface(qintptr socket, int interfaceIndex);
// The socket's address family (socket_family values; the platform's own
// number for any other family).
SocketCallResult family(qintptr socket, int *family);
// The interface the socket is bound to, 0 for none.
SocketCallResult ipv4Interface(qintptr socket, int *interfaceIndex);
SocketCallResult ipv6Interface(qintptr socket, int *interfaceIndex);

// The calling thread's socket error value.
int lastError();
void setLastError(int error);

} // namespace interface_socket_binding

} // namespace corvel
