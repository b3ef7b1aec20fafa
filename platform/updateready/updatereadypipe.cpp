#include "platform/updateready/updatereadypipe.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/peeridentity.h"

namespace corvel::platform {

UpdateReadyPipe::Waits UpdateReadyPipe::Waits::product()
{
    Waits waits;
    waits.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
    waits.poll = [](pollfd *descriptor, int timeoutMs) { return ::poll(descriptor, 1, timeoutMs); };
    return waits;
}

UpdateReadyPipe::UpdateReadyPipe(Waits waits) : m_waits(std::move(waits))
{
}

UpdateReadyPipe::~UpdateReadyPipe()
{
    close();
}

void UpdateReadyPipe::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString UpdateReadyPipe::pathFor(const QByteArray &nonce)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("KYUpdate-ready-") + QString::fromLatin1(nonce));
}

Status UpdateReadyPipe::open(const QByteArray &nonce)
{
    close();
    const QByteArray path = QFile::encodeName(pathFor(nonce));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return Failure::system("connect", path.isEmpty() ? ENOENT : ENAMETOOLONG);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    int error = ENOENT;
    for (int attempt = 1; attempt <= m_waits.openAttempts; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return Failure::system("socket", errno);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
            m_fd = fd;
            return {};
        }
        error = errno;
        ::close(fd);
        // Not there yet, a name without a listener, or a full queue: the
        // pipe's "not found" and "busy".
        if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN)
            return Failure::system("connect", error);
        if (attempt < m_waits.openAttempts)
            m_waits.sleep(m_waits.retryDelayMs);
    }
    return Failure::system("connect", error);
}

std::optional<qint64> UpdateReadyPipe::serverProcessId() const
{
    if (m_fd < 0)
        return std::nullopt;
    return PeerIdentity::system().clientProcessId(m_fd);
}

Status UpdateReadyPipe::waitFor(short events, int limitMs)
{
    if (m_fd < 0)
        return Failure::system("poll", EBADF);
    pollfd descriptor { m_fd, events, 0 };
    int ready;
    do {
        ready = m_waits.poll(&descriptor, limitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return Failure::system("poll", errno);
    if (ready == 0)
        return Failure::system("poll", ETIMEDOUT);
    // Ready for something else: the other end hung up or the pipe broke.
    if (!(descriptor.revents & events))
        return Failure::system("poll", ECONNRESET);
    return {};
}

Status UpdateReadyPipe::write(const QByteArray &message)
{
    if (const Status ready = waitFor(POLLOUT, m_waits.writeLimitMs); !ready)
        return ready;
    const ssize_t written = ::send(m_fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    if (written < 0)
        return Failure::system("send", errno);
    if (written != message.size())
        return Failure::system("send", EMSGSIZE);
    return {};
}

Result<QByteArray> UpdateReadyPipe::read(int capacity)
{
    if (capacity <= 0)
        return Failure::system("recv", EINVAL);
    if (const Status ready = waitFor(POLLIN, m_waits.readLimitMs); !ready)
        return ready.failure();
    QByteArray message(capacity, Qt::Uninitialized);
    // MSG_TRUNC answers the message's real length, so a longer one is seen.
    const ssize_t length = ::recv(m_fd, message.data(), size_t(capacity), MSG_TRUNC);
    if (length < 0)
        return Failure::system("recv", errno);
    if (length == 0)
        return Failure::system("recv", ENODATA);
    if (length > capacity)
        return Failure::system("recv", EMSGSIZE);
    message.truncate(qsizetype(length));
    return message;
}

} // namespace corvel::platform
