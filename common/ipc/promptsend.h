#pragma once

#include <QtGlobal>

class QLocalSocket;

namespace corvel {

// Sends the start of a message on a connected local socket straight to the
// kernel, when the socket holds nothing back that would have to go first:
// the service's calls and answers are small and their sender waits for the
// other side, and the socket's own way there switches its write notifier on
// and off, each a wake-up of the thread's event loop, before the bytes
// leave. Returns how many bytes the kernel took (reported through the
// socket's bytesWritten); the caller hands the rest to the socket, which
// sends it from the event loop or reports the loss.
qint64 sendPromptly(QLocalSocket &socket, const char *data, qint64 size);

} // namespace corvel
