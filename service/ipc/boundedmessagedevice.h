#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>

#include "common/ipc/messageframing.h"

class QLocalSocket;

namespace corvel {

// Stands between a client's socket and the remote-object host that reads it.
// The host reads one message once all of it has arrived, and a message
// starts with its length (32 bits, least significant byte first): this device
// reads each length as it comes and closes the connection at once when it is
// larger than the bound, before anything is kept for it. It takes bytes from
// the socket only while it holds less than one whole message, so a client
// that sends faster than the host reads waits in the kernel, not in memory.
class BoundedMessageDevice : public QIODevice
{
    Q_OBJECT

public:
    // socket becomes this device's child; maxMessageBytes counts the bytes
    // after the length.
    BoundedMessageDevice(QLocalSocket *socket, quint32 maxMessageBytes, QObject *parent = nullptr);
    ~BoundedMessageDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForBytesWritten(int msecs) override;
    void close() override;

    QLocalSocket *socket() const { return connection; }
    // True once a message over the bound closed the connection.
    bool refusedOversize() const { return oversize; }

    // How much of the socket's data is held on this side of the kernel.
    static constexpr qint64 kSocketReadBuffer = 64 * 1024;

signals:
    // The host ends its side of a connection on this signal.
    void disconnected();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void pull();
    // False when a length over the bound arrived.
    bool follow(const char *bytes, qint64 size);
    void refuse();
    void announceDisconnect();
    qint64 holdLimit() const { return qint64(maxMessage) + qint64(sizeof(quint32)); }

    QLocalSocket *connection;
    quint32 maxMessage;
    QByteArray held;
    qsizetype readOffset = 0;
    // Where the stream stands.
    MessageFraming framing;
    bool oversize = false;
    bool pullQueued = false;
    bool disconnectAnnounced = false;
};

} // namespace corvel
