#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QtGlobal>

#include <functional>
#include <memory>

#include "common/ipc/messageframing.h"

class QLocalSocket;
class QSocketNotifier;

namespace corvel {

class HeldBytesBudget;

// Stands between a client's socket and the remote-object host that reads it.
// The host reads one message once all of it has arrived, and a message
// starts with its length (32 bits, least significant byte first): this device
// reads each length as it comes and closes the connection at once when it is
// larger than the bound, before anything is kept for it. It takes bytes from
// the socket only while it holds less than one whole message, so a client
// that sends faster than the host reads waits in the kernel, not in memory.
//
// The host sees a message only once all of it is here and the check has
// taken it whole; anything else closes the connection unread. And every
// byte must come from the process that connected: the socket passes each
// sender's credentials with its bytes (the kernel never joins two senders'
// bytes in one read), so a process that connects and then hands its socket
// to another, or lets the client program take its place after the door
// judged it, is cut off at its first byte from anyone else.
class BoundedMessageDevice : public QIODevice
{
    Q_OBJECT

public:
    // Whether one message, after its length, may reach the host.
    using MessageCheck = std::function<bool(QByteArrayView body)>;
    // The making of one call's whole answer, the call of its slot included.
    using DirectAnswer = std::function<QByteArray()>;
    // Whether one admitted message is a call answered without the host
    // (DirectAnswers): its answer's making, or nothing, which leaves it to
    // the host. Reads the message only.
    using DirectQuestion = std::function<DirectAnswer(QByteArrayView body)>;

    // Takes the connected descriptor over (see takeConnection);
    // maxMessageBytes counts the bytes after the length.
    BoundedMessageDevice(int connection, quint32 maxMessageBytes, MessageCheck check, QObject *parent = nullptr);
    ~BoundedMessageDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool waitForBytesWritten(int msecs) override;
    void close() override;

    // A call answered without the host is answered as soon as it is whole,
    // when the host has read every message before it; it never reaches the
    // host, and its answer follows every answer the host wrote before.
    void answerDirectly(DirectQuestion question) { direct = std::move(question); }

    // Holds more than one read's worth (kSocketReadChunk) of the client's
    // messages only as far as the budget gives it to the user; what the
    // budget cannot give closes the connection. Called before any byte came.
    void drawFrom(std::shared_ptr<HeldBytesBudget> budget, quint32 user);

    // True once a message over the bound closed the connection.
    bool refusedOversize() const { return oversize; }
    // True once a message the check refused, bytes of another process, or a
    // message the budget could not hold closed the connection.
    bool refusedMessage() const { return refused; }

    // How much of the socket's data is read at once.
    static constexpr qint64 kSocketReadChunk = 64 * 1024;
    // Answers a client leaves unread beyond this close its connection.
    static constexpr qint64 kMaxUnsentBytes = 16 * 1024 * 1024;

    // The connection of a socket just accepted, for a device to take over;
    // the socket goes. Called before the socket's thread runs its event loop
    // again, so that the socket has read nothing of it; -1 when it failed.
    static int takeConnection(QLocalSocket *socket);
    // A listening socket whose connections carry their senders' credentials
    // from their first byte on, which this device requires.
    static bool passCredentials(qintptr listeningSocket);

signals:
    // The host ends its side of a connection on this signal.
    void disconnected();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    enum class Received { Bytes, Nothing, Foreign, Ended };
    void pull();
    void pullOnNextTurn();
    Received receive(qint64 wanted, qint64 *taken);
    // False when a length over the bound or a refused message arrived.
    bool takeWholeMessages();
    void flush();
    // Sends what the kernel takes now and keeps the rest, in order; false
    // when the connection must end.
    bool queueOut(const char *data, qint64 size, qint64 *sentNow);
    void refuse(bool oversizeMessage);
    void end();
    void announceDisconnect();
    // Everything held was read: the next message starts at the front.
    void emptyHeld();
    qint64 heldBytes() const { return qint64(held.size() - readOffset); }
    // Takes from the budget what holding that many bytes needs; false when
    // it cannot be had.
    bool drawFor(qint64 heldSize);
    // Gives back to the budget what the bytes held now no longer need.
    void settleDrawn();
    qint64 holdLimit() const { return qint64(maxMessage) + kLengthFieldBytes; }

    int descriptor = -1;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    quint32 maxMessage;
    MessageCheck check;
    DirectQuestion direct;
    // A direct answer is being made: what the socket brings meanwhile waits
    // for the next turn, so answers leave in the order of their calls.
    bool answering = false;
    // The process that connected, as the kernel recorded it at connect().
    qint64 peerProcess = -1;
    quint32 peerUser = 0;
    std::shared_ptr<HeldBytesBudget> budget;
    quint32 budgetUser = 0;
    // Taken from the budget, for what is held beyond one read.
    qint64 drawn = 0;
    QByteArray held;
    qsizetype readOffset = 0;
    // Where the host may read up to: the end of the last message checked whole.
    qsizetype checkedEnd = 0;
    QByteArray unsent;
    bool oversize = false;
    bool refused = false;
    bool pullQueued = false;
    bool disconnectAnnounced = false;
};

} // namespace corvel
