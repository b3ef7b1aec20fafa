#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvel::processtest {

// Files of the shapes a client's management socket path may lead to, made
// for the user given (chown: root's tests make them for other users too).
inline bool makeFolder(const QString &path, mode_t mode, uid_t owner)
{
    const QByteArray native = QFile::encodeName(path);
    return ::mkdir(native.constData(), mode) == 0 && ::chmod(native.constData(), mode) == 0
        && ::chown(native.constData(), owner, gid_t(-1)) == 0;
}

// A listening Unix socket at the path, owned by the user; its descriptor, or -1.
inline int listenAt(const QString &path, uid_t owner)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(native.size()) >= sizeof(address.sun_path))
        return -1;
    ::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0
        || ::chown(native.constData(), owner, gid_t(-1)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Whether someone connected to the listener (taken and closed at once).
inline bool hasConnected(int listener)
{
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0)
        return false;
    ::close(accepted);
    return true;
}

// A user's runtime folder (0700) with "kestrelyard" (0700) and a listening
// socket in it, as the client lays them out for OpenVPN's management channel.
class ManagementSocketFixture
{
public:
    ~ManagementSocketFixture()
    {
        if (listener >= 0)
            ::close(listener);
    }

    bool create(const QString &runtimeFolder, uid_t owner)
    {
        path = runtimeFolder + QStringLiteral("/kestrelyard/openvpn-1-1");
        if (!makeFolder(runtimeFolder, 0700, owner) || !makeFolder(runtimeFolder + QStringLiteral("/kestrelyard"), 0700, owner))
            return false;
        listener = listenAt(path, owner);
        return listener >= 0;
    }

    QString path;
    int listener = -1;
};

} // namespace corvel::processtest
