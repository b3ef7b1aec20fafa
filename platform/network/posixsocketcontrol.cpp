#include "platform/network/posixsocketcontrol.h"

#include <sys/socket.h>

namespace corvel {

bool PosixSocketControl::shutdownBoth(int socket)
{
    return socket >= 0 && ::shutdown(socket, SHUT_RDWR) == 0;
}

SocketControl &SocketControl::system()
{
    static PosixSocketControl control;
    return control;
}

} // namespace corvel
