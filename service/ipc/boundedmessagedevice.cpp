#include "service/ipc/boundedmessagedevice.h"

#include <QLocalSocket>
#include <QTimer>

#include <cstring>

#include "common/ipc/promptsend.h"

namespace corvel {

BoundedMessageDevice::BoundedMessageDevice(QLocalSocket *socket, quint32 maxMessageBytes, QObject *parent)
    : QIODevice(parent)
    , connection(socket)
    , maxMessage(maxMessageBytes)
{
    connection->setParent(this);
    connection->setReadBufferSize(kSocketReadBuffer);
    connect(connection, &QLocalSocket::readyRead, this, &BoundedMessageDevice::pull);
    connect(connection, &QLocalSocket::bytesWritten, this, &QIODevice::bytesWritten);
    connect(connection, &QLocalSocket::disconnected, this, &BoundedMessageDevice::announceDisconnect);
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    // Bytes that came with the connection are looked at before anyone reads.
    QTimer::singleShot(0, this, &BoundedMessageDevice::pull);
}

BoundedMessageDevice::~BoundedMessageDevice() = default;

qint64 BoundedMessageDevice::bytesAvailable() const
{
    return qint64(held.size() - readOffset);
}

qint64 BoundedMessageDevice::bytesToWrite() const
{
    return connection->bytesToWrite();
}

bool BoundedMessageDevice::waitForBytesWritten(int msecs)
{
    return connection->waitForBytesWritten(msecs);
}

void BoundedMessageDevice::close()
{
    if (!isOpen())
        return;
    QIODevice::close();
    connection->abort();
}

qint64 BoundedMessageDevice::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, bytesAvailable());
    if (count > 0) {
        std::memcpy(data, held.constData() + readOffset, size_t(count));
        readOffset += qsizetype(count);
    }
    if (readOffset == held.size()) {
        held.clear();
        readOffset = 0;
    }
    // Room again: what waits in the socket is taken on the next turn, not
    // inside the reader's own call.
    if (!pullQueued && connection->bytesAvailable() > 0) {
        pullQueued = true;
        QTimer::singleShot(0, this, [this] {
            pullQueued = false;
            pull();
        });
    }
    return count;
}

qint64 BoundedMessageDevice::writeData(const char *data, qint64 size)
{
    if (oversize)
        return -1;
    // An answer leaves at once: the caller waits for it.
    const qint64 sent = sendPromptly(*connection, data, size);
    if (sent == size)
        return sent;
    const qint64 queued = connection->write(data + sent, size - sent);
    if (queued < 0)
        return sent > 0 ? sent : -1;
    return sent + queued;
}

void BoundedMessageDevice::pull()
{
    if (oversize || !isOpen())
        return;
    bool received = false;
    while (bytesAvailable() < holdLimit() && connection->bytesAvailable() > 0) {
        if (readOffset > 0) {
            held.remove(0, readOffset);
            readOffset = 0;
        }
        const qint64 room = holdLimit() - bytesAvailable();
        const qint64 wanted = qMin(room, connection->bytesAvailable());
        const qsizetype start = held.size();
        held.resize(start + qsizetype(wanted));
        const qint64 got = connection->read(held.data() + start, wanted);
        held.resize(start + qsizetype(qMax<qint64>(got, 0)));
        if (got <= 0)
            break;
        if (!follow(held.constData() + start, got)) {
            refuse();
            return;
        }
        received = true;
    }
    if (received)
        emit readyRead();
}

bool BoundedMessageDevice::follow(const char *bytes, qint64 size)
{
    while (size > 0) {
        const qint64 taken = framing.advance(bytes, size);
        bytes += taken;
        size -= taken;
        if (framing.lengthJustRead() && framing.length() > maxMessage)
            return false;
    }
    return true;
}

void BoundedMessageDevice::refuse()
{
    oversize = true;
    qWarning().noquote() << "Closing a client connection: its message is larger than any the client sends";
    held.clear();
    readOffset = 0;
    close();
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
