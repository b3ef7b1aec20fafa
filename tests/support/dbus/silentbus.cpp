/*
 * Binds and listens on a Unix socket in a temporary folder without ever accepting, so a client can
 * connect but gets no answer. The address is set only once both calls succeed.
 */
#include "tests/support/dbus/silentbus.h"

#include <QFile>

#include <algorithm>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SilentBus::SilentBus()
{
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_folder.filePath(QStringLiteral("bus")));
    // A path that fills sun_path leaves no room for the closing zero, which the zeroed structure
    // supplies.
    if (m_socket < 0 || path.size() >= qsizetype(sizeof address.sun_path))
        return;
    std::copy(path.cbegin(), path.cend(), address.sun_path);
    if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_socket, 64) == 0)
        m_address = QStringLiteral("unix:path=") + QString::fromLocal8Bit(path);
}

SilentBus::~SilentBus()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool SilentBus::wasCalled() const
{
    pollfd waiting { m_socket, POLLIN, 0 };
    // The zero timeout makes this a mere look: a connection waiting to be accepted shows as
    // readable.
    return ::poll(&waiting, 1, 0) > 0;
}
