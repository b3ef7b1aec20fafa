#include "common/ipc/boundedcallsocket.h"

#include <QDataStream>
#include <QDebug>
#include <QVariant>

#include <cstring>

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
    return QLocalSocket::bytesAvailable() + (answerDue() ? answers.size() - answerOffset : 0);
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
    const quint32 length = quint32(answer.size()) - quint32(sizeof(quint32));
    for (int i = 0; i < int(sizeof(quint32)); ++i)
        answer[i] = char((length >> (8 * i)) & 0xff);
    answers.append(answer);
    // Read from the event loop, like the service's own answers.
    QMetaObject::invokeMethod(this, [this] {
        if (answerDue())
            emit readyRead();
    }, Qt::QueuedConnection);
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
    const qint64 count = QLocalSocket::readData(data, limit);
    for (qint64 at = 0; at < count;)
        at += incoming.advance(data + at, count - at);
    if (count > 0 && answerDue()) {
        QMetaObject::invokeMethod(this, [this] {
            if (answerDue())
                emit readyRead();
        }, Qt::QueuedConnection);
    }
    return count;
}

} // namespace corvel
