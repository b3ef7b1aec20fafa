/*
 * Opens a short-lived connection to a Unix socket and lends its descriptor to check. A failure
 * means that no connection was made, whereas a result of false is check's own verdict, so callers
 * must keep the two apart.
 */
#include "platform/system/localsocketpeer.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel {

platform::Result<bool> checkLocalSocketPeer(const QString &path,
                                            const std::function<bool(qintptr socketDescriptor)> &check)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // One byte of sun_path stays free for the terminating zero, which the zeroed address already
    // holds because memcpy copies only the name.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return platform::Failure::system("connect", name.isEmpty() ? ENOENT : ENAMETOOLONG);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Non-blocking: a listener with a full queue counts as not answering.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return platform::Failure::system("socket", errno);
    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return platform::Failure::system("connect", error);
    }
    // The descriptor is only borrowed: check must neither close it nor keep it for later.
    const bool accepted = check(fd);
    ::close(fd);
    return accepted;
}

} // namespace corvel
