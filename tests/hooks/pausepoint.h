#pragma once

#include "tests/hooks/testhooks.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvel {

// A point where a test build lets a test hold the calling thread: while the
// socket named by KY_PAUSE_SOCKET listens, the thread connects to it, writes
// the point's name and a line end, and goes on once it reads a byte back (or
// the connection ends, or a minute passed). A test acts there, between two
// steps the program takes at once, without a wait of its own. With nothing
// listening the point costs one failed connect; the product build has none
// (its code calls this only inside #if KY_TEST_HOOKS).
inline void testPausePoint(const char *point)
{
    const QByteArray path = QFile::encodeName(testHookSetting("KY_PAUSE_SOCKET"));
    sockaddr_un address {};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    const QByteArray line = QByteArray(point) + '\n';
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::send(socket, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size()) {
        pollfd answer { socket, POLLIN, 0 };
        while (::poll(&answer, 1, 60000) < 0 && errno == EINTR) {
        }
    }
    ::close(socket);
}

} // namespace corvel
