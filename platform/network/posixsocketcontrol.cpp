/*
 * Shuts a socket down in both directions and hands out one shared control; a negative descriptor
 * answers EBADF without the system call.
 */
#include "platform/network/posixsocketcontrol.h"

#include <sys/socket.h>

#include <cerrno>

namespace corvel {

platform::Status PosixSocketControl::shutdownBoth(int socket)
{
    if (socket < 0 || ::shutdown(socket, SHUT_RDWR) != 0)
        return platform::Failure::system("shutdown", socket < 0 ? EBADF : errno);
    return {};
}

SocketControl &SocketControl::system()
{
    static PosixSocketControl control;
    return control;
}

} // namespace corvel
