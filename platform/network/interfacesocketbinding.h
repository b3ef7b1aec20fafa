#pragma once

#include <QtGlobal>

#include "platform/faults/result.h"

namespace corvel::interface_socket_binding {

// Ties a socket that a library created to one link, so its traffic leaves
// through that link whatever the routes say: one option binds the socket to
// the link by name, for every address family. A core library calls these
// from its socket hook, on its own thread: they leave errno as they found it.

// Fails with "if_indextoname" or "setsockopt SO_BINDTODEVICE" and the errno.
platform::Status bindToInterface(qintptr socket, int interfaceIndex);
// The socket's address family (AF_INET, AF_INET6...); fails with
// "getsockopt SO_DOMAIN" and the errno.
platform::Result<int> addressFamily(qintptr socket);
// The index of the link the socket is bound to, 0 for none; fails with
// "getsockopt SO_BINDTODEVICE" and the errno.
platform::Result<int> boundInterface(qintptr socket);

} // namespace corvel::interface_socket_binding
