#include "platform/system/localsocketpeer.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvel {

bool checkLocalSocketPeer(const QString &path, const std::function<bool(qintptr socketDescriptor)> &check)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Non-blocking: a listener with a full queue counts as not answering.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    const bool answered = connected == 0 && check(fd);
    ::close(fd);
    return answered;
}

} // namespace corvel
