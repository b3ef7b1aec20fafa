#include "common/ipc/boundedcallsocket.h"

#include <QDataStream>
#include <QDebug>
#include <QVariant>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

#include "common/ipc/promptsend.h"

namespace corvel {

namespace {

// The remote-object protocol's stream on the local sockets, and the kinds of
// its messages a call and its answer are.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_2;
constexpr quint16 kInvokePacket = 6;
constexpr quint16 kInvokeReplyPacket = 7;
// A call begins with its kind and the object's name, and ends with its
// serial number (negative for a call without an answer) and a property index.
constexpr qsizetype kHeadBytes = 1024;
constexpr qsizetype kTailBytes = 8;
// A direct call looks at its deadline at least this often.
constexpr int kLongestPollMs = 60000;

void useProtocol(QDataStream &stream)
{
    stream.setVersion(kStreamVersion);
    stream.setByteOrder(QDataStream::LittleEndian);
}

} // namespace

BoundedCallSocket::BoundedCallSocket(quint32 maxMessageBytes, QObject *parent)
    : QLocalSocket(parent), maxMessage(maxMessageBytes)
{
}

qint64 BoundedCallSocket::bytesAvailable() const
{
    return QLocalSocket::bytesAvailable() + (forNode.size() - forNodeOffset)
           + (answerDue() ? answers.size() - answerOffset : 0);
}

bool BoundedCallSocket::isIdle() const
{
    return state() == ConnectedState && bytesToWrite() == 0 && QLocalSocket::bytesAvailable() == 0 && answers.isEmpty()
           && !refusing && heldLength.isEmpty() && outgoing.atBoundary() && incoming.atBoundary() && forNodeEndsWhole;
}

bool BoundedCallSocket::callDirectly(QByteArrayView message, const std::function<bool(QByteArrayView)> &takeAnswer,
                                     const QDeadlineTimer &deadline)
{
    if (!isIdle() || message.size() < kLengthFieldBytes || message.size() - kLengthFieldBytes > qsizetype(maxMessage))
        return false;
    // The whole message goes before the wait; the socket sends what the
    // kernel did not take at once.
    if (writeData(message.data(), message.size()) != message.size())
        return false;
    while (bytesToWrite() > 0) {
        if (deadline.hasExpired() || !waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    const int descriptor = int(socketDescriptor());
    QByteArray received;
    bool lastLook = false;
    for (;;) {
        if (takeMessages(received, takeAnswer)) {
            keepForNode(received, true);
            announceReadable();
            return true;
        }
        // The node's messages are not all held here: past a bound, they wait
        // in the socket for the node.
        if (lastLook || state() != ConnectedState || forNode.size() - forNodeOffset > 2 * qsizetype(maxMessage))
            break;
        pollfd readable { descriptor, POLLIN, 0 };
        const qint64 remainingMs = deadline.isForever() ? kLongestPollMs : deadline.remainingTime();
        const int waitMs = int(qBound(qint64(0), remainingMs, qint64(kLongestPollMs)));
        const int ready = ::poll(&readable, 1, waitMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            char bytes[16384];
            const ssize_t count = ::recv(descriptor, bytes, sizeof bytes, MSG_DONTWAIT);
            // At its end the socket reads the end again, and says so itself.
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (count > 0)
                received.append(bytes, count);
        }
        lastLook = deadline.hasExpired();
    }
    keepForNode(received, received.isEmpty());
    announceReadable();
    return false;
}

bool BoundedCallSocket::takeMessages(QByteArray &received, const std::function<bool(QByteArrayView)> &takeAnswer)
{
    qsizetype at = 0;
    bool answered = false;
    while (!answered && received.size() - at >= kLengthFieldBytes) {
        const quint32 length = messageLength(received.constData() + at);
        if (length > maxMessage) {
            qCritical().noquote() << QStringLiteral("IpcClient: the service sent a message of %1 bytes, more than the "
                                                    "connection takes (%2 bytes); the connection is closed")
                                         .arg(length)
                                         .arg(maxMessage);
            abort();
            received.clear();
            return false;
        }
        const qsizetype end = at + kLengthFieldBytes + qsizetype(length);
        if (end > received.size())
            break;
        answered = takeAnswer(QByteArrayView(received).sliced(at + kLengthFieldBytes, length));
        if (!answered)
            keepForNode(QByteArrayView(received).sliced(at, end - at), true);
        at = end;
    }
    received.remove(0, at);
    return answered;
}

void BoundedCallSocket::keepForNode(QByteArrayView bytes, bool endsWhole)
{
    if (bytes.isEmpty())
        return;
    forNode.append(bytes);
    forNodeEndsWhole = endsWhole;
}

void BoundedCallSocket::announceReadable()
{
    if (bytesAvailable() == 0)
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (bytesAvailable() > 0)
            emit readyRead();
    }, Qt::QueuedConnection);
}

qint64 BoundedCallSocket::writeData(const char *data, qint64 size)
{
    // [run, at) goes to the service as it is.
    qint64 run = 0;
    qint64 at = 0;
    const auto sendRun = [&](qint64 end) {
        const bool sent = send(data + run, end - run);
        run = end;
        return sent;
    };
    while (at < size) {
        const bool lengthPart = outgoing.atBoundary() || outgoing.inLength();
        const qint64 from = at;
        at += outgoing.advance(data + at, size - at);
        if (refusing) {
            keepOfRefused(data + from, at - from);
            run = at;
            if (outgoing.atBoundary()) {
                refusing = false;
                answerRefused();
            }
            continue;
        }
        if (!lengthPart)
            continue;
        if (!outgoing.lengthJustRead()) {
            // The rest of the length comes with the next write.
            if (!sendRun(from))
                return -1;
            heldLength.append(data + from, at - from);
            run = at;
            continue;
        }
        if (outgoing.length() > maxMessage) {
            if (!sendRun(from))
                return -1;
            heldLength.clear();
            run = at;
            refusing = true;
            refusedLength = outgoing.length();
            refusedHead.clear();
            refusedTail.clear();
            continue;
        }
        if (!heldLength.isEmpty()) {
            if (!sendRun(from))
                return -1;
            heldLength.append(data + from, at - from);
            const bool sent = send(heldLength.constData(), heldLength.size());
            heldLength.clear();
            run = at;
            if (!sent)
                return -1;
        }
    }
    return sendRun(at) ? size : -1;
}

bool BoundedCallSocket::send(const char *data, qint64 size)
{
    if (size <= 0)
        return true;
    const qint64 sent = sendPromptly(*this, data, size);
    if (sent == size)
        return true;
    if (QLocalSocket::writeData(data + sent, size - sent) < 0)
        return false;
    flush();
    return true;
}

void BoundedCallSocket::keepOfRefused(const char *data, qint64 size)
{
    if (refusedHead.size() < kHeadBytes)
        refusedHead.append(data, qMin(size, kHeadBytes - refusedHead.size()));
    refusedTail.append(data + qMax<qint64>(0, size - kTailBytes), qMin(size, kTailBytes));
    refusedTail = refusedTail.right(kTailBytes);
}

void BoundedCallSocket::answerRefused()
{
    qCritical().noquote() << QStringLiteral("IpcClient: a call of %1 bytes is larger than the service takes (%2 bytes); "
                                            "it is not sent and fails")
                                 .arg(refusedLength)
                                 .arg(maxMessage);
    quint16 kind = 0;
    QString name;
    QDataStream head(&refusedHead, QIODevice::ReadOnly);
    useProtocol(head);
    head >> kind >> name;
    qint32 serial = -1;
    QDataStream tail(&refusedTail, QIODevice::ReadOnly);
    useProtocol(tail);
    tail >> serial;
    // Only a call the caller waits for has an answer to wait for.
    if (head.status() != QDataStream::Ok || tail.status() != QDataStream::Ok || kind != kInvokePacket || serial < 0)
        return;
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    useProtocol(out);
    out << quint32(0) << kInvokeReplyPacket << name << serial << QVariant();
    setMessageLength(answer);
    answers.append(answer);
    // Read from the event loop, like the service's own answers.
    announceReadable();
}

qint64 BoundedCallSocket::readData(char *data, qint64 maxSize)
{
    if (answerDue()) {
        const qint64 count = qMin(maxSize, qint64(answers.size() - answerOffset));
        std::memcpy(data, answers.constData() + answerOffset, size_t(count));
        answerOffset += count;
        if (answerOffset == answers.size()) {
            answers.clear();
            answerOffset = 0;
        }
        return count;
    }
    // With an answer waiting, the service's message under way is read to its
    // end and no further, so that the answer comes right behind it.
    const qint64 limit = answers.isEmpty() || incoming.atBoundary() ? maxSize : qMin(maxSize, incoming.partLeft());
    qint64 count = 0;
    // What a direct call read for the node came before anything still in
    // the socket.
    if (forNodeOffset < forNode.size()) {
        count = qMin(limit, qint64(forNode.size() - forNodeOffset));
        std::memcpy(data, forNode.constData() + forNodeOffset, size_t(count));
        forNodeOffset += count;
        if (forNodeOffset == forNode.size()) {
            forNode.clear();
            forNodeOffset = 0;
            forNodeEndsWhole = true;
        }
    } else {
        count = QLocalSocket::readData(data, limit);
    }
    for (qint64 at = 0; at < count;)
        at += incoming.advance(data + at, count - at);
    if (count > 0 && answerDue())
        announceReadable();
    return count;
}

} // namespace corvel
