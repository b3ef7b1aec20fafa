#include "common/ipc/promptsend.h"

#include <QLocalSocket>

#include <sys/socket.h>

namespace corvel {

qint64 sendPromptly(QLocalSocket &socket, const char *data, qint64 size)
{
    if (size <= 0 || socket.bytesToWrite() > 0 || socket.state() != QLocalSocket::ConnectedState)
        return 0;
    // Never blocks and never raises SIGPIPE: a full or closed socket leaves
    // everything to the socket's own path.
    const ssize_t sent = ::send(int(socket.socketDescriptor()), data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent <= 0)
        return 0;
    emit socket.bytesWritten(qint64(sent));
    return qint64(sent);
}

} // namespace corvel
