#include "service/ipc/boundedmessagedevice.h"

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/ipc/heldbytesbudget.h"

namespace corvel {

int BoundedMessageDevice::takeConnection(QLocalSocket *socket)
{
    // Bytes the socket read already would reach the host unchecked, or be lost.
    const int connection =
            socket->bytesAvailable() == 0 ? ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0) : -1;
    delete socket;
    return connection;
}

bool BoundedMessageDevice::passCredentials(qintptr listeningSocket)
{
    const int on = 1;
    return ::setsockopt(int(listeningSocket), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
}

BoundedMessageDevice::BoundedMessageDevice(int connection, quint32 maxMessageBytes, MessageCheck check,
                                           QObject *parent)
    : QIODevice(parent)
    , descriptor(connection)
    , maxMessage(maxMessageBytes)
    , check(std::move(check))
{
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    ucred peer {};
    socklen_t peerSize = sizeof peer;
    const int on = 1;
    if (descriptor < 0 || ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK) != 0
        || ::setsockopt(descriptor, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0
        || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.pid <= 0) {
        QTimer::singleShot(0, this, &BoundedMessageDevice::end);
        return;
    }
    peerProcess = peer.pid;
    peerUser = peer.uid;
    readable = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    writable = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Write);
    writable->setEnabled(false);
    connect(readable.get(), &QSocketNotifier::activated, this, &BoundedMessageDevice::pull);
    connect(writable.get(), &QSocketNotifier::activated, this, &BoundedMessageDevice::flush);
    // Bytes that came with the connection are looked at before anyone reads.
    QTimer::singleShot(0, this, &BoundedMessageDevice::pull);
}

BoundedMessageDevice::~BoundedMessageDevice()
{
    readable.reset();
    writable.reset();
    if (descriptor >= 0)
        ::close(descriptor);
    if (budget)
        budget->giveBack(budgetUser, drawn);
}

void BoundedMessageDevice::drawFrom(std::shared_ptr<HeldBytesBudget> given, quint32 user)
{
    if (budget)
        budget->giveBack(budgetUser, drawn);
    drawn = 0;
    budget = std::move(given);
    budgetUser = user;
}

bool BoundedMessageDevice::drawFor(qint64 heldSize)
{
    const qint64 needed = qMax<qint64>(0, heldSize - kSocketReadChunk);
    if (!budget || needed <= drawn)
        return true;
    if (!budget->take(budgetUser, needed - drawn))
        return false;
    drawn = needed;
    return true;
}

void BoundedMessageDevice::settleDrawn()
{
    const qint64 needed = qMax<qint64>(0, qint64(held.size()) - kSocketReadChunk);
    if (!budget || drawn <= needed)
        return;
    budget->giveBack(budgetUser, drawn - needed);
    drawn = needed;
}

qint64 BoundedMessageDevice::bytesAvailable() const
{
    return qint64(checkedEnd - readOffset);
}

qint64 BoundedMessageDevice::bytesToWrite() const
{
    return unsent.size();
}

bool BoundedMessageDevice::waitForBytesWritten(int msecs)
{
    if (unsent.isEmpty() || descriptor < 0)
        return false;
    pollfd ready { descriptor, POLLOUT, 0 };
    if (::poll(&ready, 1, msecs) <= 0)
        return false;
    const qsizetype before = unsent.size();
    flush();
    return unsent.size() < before;
}

void BoundedMessageDevice::close()
{
    if (!isOpen())
        return;
    QIODevice::close();
    readable.reset();
    writable.reset();
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    unsent.clear();
}

qint64 BoundedMessageDevice::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, bytesAvailable());
    if (count > 0) {
        std::memcpy(data, held.constData() + readOffset, size_t(count));
        readOffset += qsizetype(count);
    }
    if (readOffset == held.size())
        emptyHeld();
    // Room again: what waits in the socket is taken on the next turn, not
    // inside the reader's own call.
    if (readable && !readable->isEnabled() && heldBytes() < holdLimit()) {
        readable->setEnabled(true);
        pullOnNextTurn();
    }
    return count;
}

void BoundedMessageDevice::pullOnNextTurn()
{
    if (pullQueued)
        return;
    pullQueued = true;
    QTimer::singleShot(0, this, [this] {
        pullQueued = false;
        pull();
    });
}

qint64 BoundedMessageDevice::writeData(const char *data, qint64 size)
{
    if (!isOpen() || descriptor < 0 || refused || oversize)
        return -1;
    qint64 sent = 0;
    if (!queueOut(data, size, &sent))
        return -1;
    if (sent > 0)
        emit bytesWritten(sent);
    return size;
}

bool BoundedMessageDevice::queueOut(const char *data, qint64 size, qint64 *sentNow)
{
    qint64 sent = 0;
    // An answer leaves at once: the caller waits for it. What the kernel
    // cannot take waits here, in order.
    if (unsent.isEmpty()) {
        const ssize_t now = ::send(descriptor, data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (now < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            QTimer::singleShot(0, this, &BoundedMessageDevice::end);
            return false;
        }
        sent = qMax<qint64>(now, 0);
    }
    if (sent < size) {
        if (unsent.size() + (size - sent) > kMaxUnsentBytes) {
            qWarning().noquote() << "Closing a client connection: it leaves its answers unread";
            QTimer::singleShot(0, this, &BoundedMessageDevice::end);
            return false;
        }
        unsent.append(data + sent, qsizetype(size - sent));
        if (writable)
            writable->setEnabled(true);
    }
    *sentNow = sent;
    return true;
}

void BoundedMessageDevice::flush()
{
    if (descriptor < 0)
        return;
    qint64 sent = 0;
    while (!unsent.isEmpty()) {
        const ssize_t now = ::send(descriptor, unsent.constData(), size_t(unsent.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (now < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                end();
                return;
            }
            break;
        }
        unsent.remove(0, qsizetype(now));
        sent += now;
    }
    if (writable)
        writable->setEnabled(!unsent.isEmpty());
    if (sent > 0)
        emit bytesWritten(sent);
}

void BoundedMessageDevice::emptyHeld()
{
    // The room for one read stays between messages (each read asks for a
    // whole chunk, and a chunk taken and given back per call costs the
    // allocator more than the call); what a large message needed goes.
    if (held.capacity() > 2 * kSocketReadChunk)
        held = QByteArray();
    else
        held.resize(0);
    readOffset = 0;
    checkedEnd = 0;
    settleDrawn();
}

BoundedMessageDevice::Received BoundedMessageDevice::receive(qint64 wanted, qint64 *taken)
{
    if (readOffset > 0) {
        held.remove(0, readOffset);
        checkedEnd -= readOffset;
        readOffset = 0;
    }
    const qsizetype start = held.size();
    held.resize(start + qsizetype(wanted));
    iovec into { held.data() + start, size_t(wanted) };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message {};
    message.msg_iov = &into;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        got = ::recvmsg(descriptor, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    *taken = qMax<ssize_t>(got, 0);
    held.resize(start + qsizetype(*taken));
    if (got == 0)
        return Received::Ended;
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::Nothing : Received::Ended;
    // The sender's credentials come with every read; a client sends no
    // descriptors (any that came were not taken: they do not fit).
    bool fromPeer = !(message.msg_flags & MSG_CTRUNC);
    bool credentials = false;
    for (cmsghdr *part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_CREDENTIALS
            && part->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred sender {};
            std::memcpy(&sender, CMSG_DATA(part), sizeof sender);
            credentials = true;
            fromPeer = fromPeer && qint64(sender.pid) == peerProcess && sender.uid == peerUser;
        } else {
            fromPeer = false;
        }
    }
    return credentials && fromPeer ? Received::Bytes : Received::Foreign;
}

void BoundedMessageDevice::pull()
{
    if (refused || oversize || !isOpen() || descriptor < 0)
        return;
    if (answering) {
        pullOnNextTurn();
        return;
    }
    const qsizetype before = checkedEnd - readOffset;
    bool ended = false;
    bool waitsForRoom = false;
    while (heldBytes() < holdLimit()) {
        qint64 wanted = qMin(kSocketReadChunk, holdLimit() - heldBytes());
        if (!drawFor(heldBytes() + wanted)) {
            // Without more from the budget: what is left of the room held now.
            wanted = qMin(wanted, kSocketReadChunk + drawn - heldBytes());
        }
        if (wanted <= 0) {
            // Whole messages the host has yet to read make room once read; a
            // message the budget cannot hold whole ends its connection.
            if (checkedEnd > readOffset) {
                waitsForRoom = true;
                break;
            }
            qWarning().noquote() << "Closing a client connection: the service holds as much of its clients' messages as it may";
            refuse(false);
            return;
        }
        qint64 taken = 0;
        const Received received = receive(wanted, &taken);
        settleDrawn();
        if (received == Received::Foreign) {
            qWarning().noquote() << "Closing a client connection: bytes came from a process other than the one that connected";
            refuse(false);
            return;
        }
        if (received == Received::Ended)
            ended = true;
        if (received != Received::Bytes)
            break;
        if (!takeWholeMessages())
            return;
        // A read that took less than it could emptied the socket (or stopped
        // where another sender's bytes begin): asking again now would only
        // answer "nothing yet", a system call on every call's way; anything
        // left wakes the notifier on the next turn.
        if (taken < wanted)
            break;
    }
    // Full, or no room given: the socket waits in the kernel until the host reads.
    if (readable && !ended)
        readable->setEnabled(!waitsForRoom && heldBytes() < holdLimit());
    if (checkedEnd - readOffset > before)
        emit readyRead();
    if (ended)
        end();
}

bool BoundedMessageDevice::takeWholeMessages()
{
    while (held.size() - checkedEnd >= kLengthFieldBytes) {
        // The host's stream writes its numbers least significant byte first.
        const quint32 length = messageLength(held.constData() + checkedEnd);
        if (length > maxMessage) {
            qWarning().noquote() << "Closing a client connection: its message is larger than any the client sends";
            refuse(true);
            return false;
        }
        if (held.size() - checkedEnd - kLengthFieldBytes < qsizetype(length))
            return true;
        const QByteArrayView body(held.constData() + checkedEnd + kLengthFieldBytes, qsizetype(length));
        if (check && !check(body)) {
            qWarning().noquote() << "Closing a client connection: it sent what no client sends";
            refuse(false);
            return false;
        }
        const bool hostReadAllBefore = checkedEnd == readOffset;
        checkedEnd += kLengthFieldBytes + qsizetype(length);
        if (direct && hostReadAllBefore) {
            if (const DirectAnswer answer = direct(body)) {
                // Taken off before its slot runs: nothing that runs meanwhile
                // reads it again.
                readOffset = checkedEnd;
                if (readOffset == held.size())
                    emptyHeld();
                answering = true;
                const QByteArray bytes = answer();
                answering = false;
                qint64 sent = 0;
                if (!queueOut(bytes.constData(), bytes.size(), &sent))
                    return false;
            }
        }
    }
    return true;
}

void BoundedMessageDevice::refuse(bool oversizeMessage)
{
    oversize = oversizeMessage;
    refused = !oversizeMessage;
    held.clear();
    readOffset = 0;
    checkedEnd = 0;
    settleDrawn();
    close();
    announceDisconnect();
}

void BoundedMessageDevice::end()
{
    // The messages checked before the end stay readable until the host closes.
    readable.reset();
    writable.reset();
    unsent.clear();
    announceDisconnect();
}

void BoundedMessageDevice::announceDisconnect()
{
    if (disconnectAnnounced)
        return;
    disconnectAnnounced = true;
    emit disconnected();
}

} // namespace corvel
