#include "platform/strongswan/viciconnection.h"

#include <QDeadlineTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvel::platform {

namespace {

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry { fd, events, 0 };
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        const int slice = remaining < 0 ? 1000 : int(qMin<qint64>(remaining, 1000));
        const int result = ::poll(&entry, 1, slice);
        if (result > 0)
            return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        if (result < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

ViciConnection::~ViciConnection()
{
    closeSocket();
}

bool ViciConnection::open(const QString &socketPath, int timeoutMs)
{
    closeSocket();
    m_broken = false;
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const bool pending = errno == EINPROGRESS || errno == EAGAIN;
        int error = 0;
        socklen_t length = sizeof(error);
        if (!pending || !waitFor(fd, POLLOUT, QDeadlineTimer(timeoutMs))
            || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    if (m_interrupted) {
        breakStream();
        return false;
    }
    return true;
}

void ViciConnection::interrupt()
{
    m_interrupted = true;
    const int fd = m_fd;
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void ViciConnection::breakStream()
{
    m_broken = true;
    const int fd = m_fd;
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void ViciConnection::closeSocket()
{
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

bool ViciConnection::writeAll(const QByteArray &bytes, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const int fd = m_fd;
        if (fd < 0 || m_interrupted || m_broken)
            return false;
        const ssize_t count = ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool ViciConnection::readExactly(char *data, qsizetype size, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < size) {
        const int fd = m_fd;
        if (fd < 0 || m_interrupted || m_broken)
            return false;
        const ssize_t count = ::recv(fd, data + done, size_t(size - done), 0);
        if (count > 0) {
            done += count;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR) && waitFor(fd, POLLIN, deadline))
            continue;
        return false;
    }
    return true;
}

std::optional<ViciPacket> ViciConnection::readPacket(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    char prefix[4];
    if (!readExactly(prefix, 4, int(deadline.remainingTime())))
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(prefix);
    if (length == 0 || length > quint32(ViciPacket::kMaxSize)) {
        // The stream cannot be trusted past a bad length.
        breakStream();
        return std::nullopt;
    }
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(body.data(), body.size(), qMax<int>(1, int(deadline.remainingTime())))) {
        breakStream();
        return std::nullopt;
    }
    std::optional<ViciPacket> packet = ViciPacket::parse(body);
    if (!packet)
        breakStream();
    return packet;
}

std::optional<ViciMessage> ViciConnection::command(const QByteArray &name, const ViciMessage &request, int timeoutMs,
                                                   const EventHandler &onEvent)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray frame = ViciPacket { ViciPacket::CommandRequest, name, request }.frame();
    if (frame.isEmpty() || !writeAll(frame, timeoutMs))
        return std::nullopt;
    for (;;) {
        std::optional<ViciPacket> packet = readPacket(qMax<int>(1, int(deadline.remainingTime())));
        if (!packet)
            return std::nullopt;
        if (packet->type == ViciPacket::Event) {
            if (onEvent)
                onEvent(*packet);
            if (deadline.hasExpired())
                return std::nullopt;
            continue;
        }
        if (packet->type == ViciPacket::CommandResponse)
            return packet->message;
        return std::nullopt;
    }
}

bool ViciConnection::registerEvent(const QByteArray &name, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray frame = ViciPacket { ViciPacket::EventRegister, name, {} }.frame();
    if (frame.isEmpty() || !writeAll(frame, timeoutMs))
        return false;
    for (;;) {
        const std::optional<ViciPacket> packet = readPacket(qMax<int>(1, int(deadline.remainingTime())));
        if (!packet)
            return false;
        if (packet->type == ViciPacket::EventConfirm)
            return true;
        if (packet->type != ViciPacket::Event)
            return false;
    }
}

} // namespace corvel::platform
