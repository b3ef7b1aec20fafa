/*
 * Exchanges length-prefixed VICI packets with charon over a non-blocking Unix stream socket.
 * open() comes first; command() and registerEvent() then write one frame and read packets until
 * its answer arrives, passing or skipping events in between. Reads and writes try the socket first
 * and poll only when it is not ready, against a deadline. Two flags end use early: m_interrupted,
 * set from another thread, and m_broken, set when the packet boundaries are lost. open() clears
 * the second but not the first.
 */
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

// Done once the socket is ready for `events` (or hung up, which the next
// call reads); ETIMEDOUT when the deadline passed first.
Status waitFor(int fd, short events, const QDeadlineTimer &deadline, const std::string &call)
{
    for (;;) {
        pollfd entry { fd, events, 0 };
        // remainingTime() is 0 once the deadline has passed and -1 for one that never expires,
        // hence the test for a negative value below.
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return Failure::system(call, ETIMEDOUT);
        // Polls for a second at most and then looks at the deadline again: 2500 ms are waited as
        // about 1000, 1000 and 500, and the next round returns ETIMEDOUT.
        const int slice = remaining < 0 ? 1000 : int(qMin<qint64>(remaining, 1000));
        const int result = ::poll(&entry, 1, slice);
        if (result > 0) {
            if ((entry.revents & (events | POLLHUP | POLLERR)) != 0)
                return {};
            return Failure::system(call, EIO);
        }
        // A poll that ran out (0) or was broken by a signal goes round again with the time that is
        // left.
        if (result < 0 && errno != EINTR)
            return Failure::system(call, errno);
    }
}

std::string commandCall(const char *kind, const QByteArray &name)
{
    return std::string(kind) + ' ' + name.toStdString();
}

} // namespace

ViciConnection::~ViciConnection()
{
    closeSocket();
}

Status ViciConnection::open(const QString &socketPath, int timeoutMs)
{
    closeSocket();
    m_broken = false;
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty())
        return Failure::system("connect", ENOENT);
    // One byte stays free for the terminating zero, which the zeroed address supplies. With
    // Linux's 108-byte sun_path, a path of 107 bytes fits and one of 108 does not.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return Failure::system("connect", ENAMETOOLONG);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Failure::system("socket", errno);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const int error = errno;
        if (error != EINPROGRESS && error != EAGAIN) {
            ::close(fd);
            return Failure::system("connect", error);
        }
        Status connected = waitFor(fd, POLLOUT, QDeadlineTimer(timeoutMs), "connect");
        int pending = 0;
        socklen_t length = sizeof(pending);
        if (connected && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
            connected = Failure::system("connect", errno);
        else if (connected && pending != 0)
            connected = Failure::system("connect", pending);
        if (!connected) {
            ::close(fd);
            return connected;
        }
    }
    // Up to here the descriptor belongs to this call and its failure paths close it; from now on
    // closeSocket() does.
    m_fd = fd;
    // An interrupt() during the connect found m_fd at -1 and had nothing to shut down, so its flag
    // is picked up here.
    if (m_interrupted) {
        breakStream();
        return Failure::system("connect", ECANCELED);
    }
    return {};
}

// Called from another thread to end a wait at once. It shuts the socket down but does not close
// it: the waiting thread still uses the descriptor, and a closed number could be handed out again.
// The shutdown wakes its poll, and the next usable() gives ECANCELED.
void ViciConnection::interrupt()
{
    m_interrupted = true;
    const int fd = m_fd;
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

// For a stream whose next packet can no longer be found: usable() answers ENOTCONN from now on,
// until open() makes a new connection.
void ViciConnection::breakStream()
{
    m_broken = true;
    const int fd = m_fd;
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void ViciConnection::closeSocket()
{
    // Swapping in -1 means a repeated call finds nothing to close, so the same number is not
    // closed twice.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

Status ViciConnection::usable(const std::string &call) const
{
    // Tested first, so a deliberate interruption is reported as ECANCELED even if the stream is
    // broken as well.
    if (m_interrupted)
        return Failure::system(call, ECANCELED);
    if (m_fd < 0 || m_broken)
        return Failure::system(call, ENOTCONN);
    return {};
}

Status ViciConnection::writeAll(const QByteArray &bytes, int timeoutMs, const std::string &call)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype written = 0;
    while (written < bytes.size()) {
        if (Status open = usable(call); !open)
            return open;
        const int fd = m_fd;
        // send() may take only part: if 60 bytes of 100 go out, the next round sends the other 40.
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, where a SIGPIPE would by default
        // end the process.
        const ssize_t count = ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (count > 0) {
            written += count;
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EINTR))
            return Failure::system(call, count == 0 ? EIO : errno);
        if (Status ready = waitFor(fd, POLLOUT, deadline, call); !ready)
            return ready;
    }
    return {};
}

Status ViciConnection::readExactly(char *data, qsizetype size, int timeoutMs, const std::string &call)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < size) {
        if (Status open = usable(call); !open)
            return open;
        const int fd = m_fd;
        // Reads before looking at the deadline, so bytes that have already arrived are taken even
        // when no time is left.
        const ssize_t count = ::recv(fd, data + done, size_t(size - done), 0);
        if (count > 0) {
            done += count;
            continue;
        }
        // A stream that ends before a whole packet: charon went away.
        if (count == 0)
            return Failure::system(call, ECONNRESET);
        if (errno != EAGAIN && errno != EINTR)
            return Failure::system(call, errno);
        if (Status ready = waitFor(fd, POLLIN, deadline, call); !ready)
            return ready;
    }
    return {};
}

Result<ViciPacket> ViciConnection::readPacket(int timeoutMs)
{
    return readPacket(timeoutMs, "VICI read");
}

Result<ViciPacket> ViciConnection::readPacket(int timeoutMs, const std::string &call)
{
    const QDeadlineTimer deadline(timeoutMs);
    char prefix[4];
    // A time-out before the first byte leaves the stream whole, so IkeSession::listen() can simply
    // call again after each 500 ms.
    if (Status read = readExactly(prefix, 4, int(deadline.remainingTime()), call); !read)
        return read.failure();
    // The length is in network byte order and does not count itself: 00 00 01 2C announces 300
    // bytes to follow.
    const quint32 length = qFromBigEndian<quint32>(prefix);
    if (length == 0 || length > quint32(ViciPacket::kMaxSize)) {
        // The stream cannot be trusted past a bad length.
        breakStream();
        return Failure::system(call, EMSGSIZE);
    }
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    // With the length consumed, the body gets at least 1 ms even if the deadline has just passed.
    // A failure here has to break the stream, or the next read would take body bytes for a length.
    if (Status read = readExactly(body.data(), body.size(), qMax<int>(1, int(deadline.remainingTime())), call); !read) {
        breakStream();
        return read.failure();
    }
    std::optional<ViciPacket> packet = ViciPacket::parse(body);
    if (!packet) {
        breakStream();
        return Failure::system(call, EBADMSG);
    }
    return std::move(*packet);
}

// The first CommandResponse read is taken as the answer, with nothing to match it to a request, so
// only one command may be under way on a connection. Events that arrive meanwhile go to onEvent on
// the caller's thread, or are dropped if there is none.
Result<ViciMessage> ViciConnection::command(const QByteArray &name, const ViciMessage &request, int timeoutMs,
                                            const EventHandler &onEvent)
{
    const std::string call = commandCall("VICI", name);
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray frame = ViciPacket { ViciPacket::CommandRequest, name, request }.frame();
    if (frame.isEmpty())
        return Failure::system(call, EMSGSIZE);
    if (Status written = writeAll(frame, timeoutMs, call); !written)
        return written.failure();
    for (;;) {
        Result<ViciPacket> packet = readPacket(qMax<int>(1, int(deadline.remainingTime())), call);
        if (!packet)
            return packet.failure();
        if (packet->type == ViciPacket::Event) {
            if (onEvent)
                onEvent(*packet);
            // Each read is given at least 1 ms, so without this check a steady flow of events
            // could hold the loop past its deadline.
            if (deadline.hasExpired())
                return Failure::system(call, ETIMEDOUT);
            continue;
        }
        if (packet->type == ViciPacket::CommandUnknown)
            return Failure::refused(call, "unknown command");
        if (packet->type != ViciPacket::CommandResponse)
            return Failure::system(call, EPROTO);
        // Only an explicit value other than "yes" is a refusal; an answer without the field counts
        // as success.
        const std::optional<QByteArray> success = packet->message.value("success");
        if (success && *success != "yes")
            return Failure::refused(call, packet->message.errorMessage().toStdString());
        return std::move(packet->message);
    }
}

Status ViciConnection::registerEvent(const QByteArray &name, int timeoutMs)
{
    const std::string call = commandCall("VICI register", name);
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray frame = ViciPacket { ViciPacket::EventRegister, name, {} }.frame();
    if (frame.isEmpty())
        return Failure::system(call, EMSGSIZE);
    if (Status written = writeAll(frame, timeoutMs, call); !written)
        return written;
    for (;;) {
        const Result<ViciPacket> packet = readPacket(qMax<int>(1, int(deadline.remainingTime())), call);
        if (!packet)
            return packet.failure();
        if (packet->type == ViciPacket::EventConfirm)
            return {};
        if (packet->type == ViciPacket::EventUnknown)
            return Failure::refused(call, "unknown event");
        // Events registered earlier may arrive ahead of the confirmation, as ike-updown can while
        // child-updown is being registered. They are skipped here and not kept for a later
        // readPacket().
        if (packet->type != ViciPacket::Event)
            return Failure::system(call, EPROTO);
    }
}

} // namespace corvel::platform
