#include "platform/service/systemdnotifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace corvel {

SystemdNotifier SystemdNotifier::fromEnvironment()
{
    SystemdNotifier notifier(qgetenv("NOTIFY_SOCKET"));
    qunsetenv("NOTIFY_SOCKET");
    return notifier;
}

SystemdNotifier::SystemdNotifier(QByteArray socketName) : socketName(std::move(socketName)) {}

bool SystemdNotifier::startedBySystemd() const
{
    return !socketName.isEmpty();
}

// One datagram; systemd learns the sender from the kernel.
platform::Status SystemdNotifier::notify(const QByteArrayList &lines) const
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if ((!socketName.startsWith('/') && !socketName.startsWith('@'))
        || size_t(socketName.size()) > sizeof(address.sun_path))
        return platform::Failure::system("NOTIFY_SOCKET", EINVAL);
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return platform::Failure::system("socket", errno);
    const QByteArray message = lines.join('\n');
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socketName.size()));
    const ssize_t sent = ::sendto(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&address), length);
    const int error = errno;
    ::close(fd);
    if (sent != message.size())
        return platform::Failure::system("sendto", sent < 0 ? error : EMSGSIZE);
    return {};
}

QByteArray SystemdNotifier::statusLine(const QString &text)
{
    return QByteArrayLiteral("STATUS=") + text.toUtf8().replace('\n', ' ');
}

QByteArray SystemdNotifier::extendTimeoutLine(std::chrono::microseconds time)
{
    return QByteArrayLiteral("EXTEND_TIMEOUT_USEC=") + QByteArray::number(qint64(time.count()));
}

} // namespace corvel
