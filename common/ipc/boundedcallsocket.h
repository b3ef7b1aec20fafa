#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QString>

#include <functional>

#include "common/ipc/messageframing.h"

namespace corvel {

// The client's socket to one of the service's pipes. What is written goes
// to the kernel at once (sendPromptly): the calls are small and the caller
// waits for each answer. A call larger than the pipe's bound, which the
// service would refuse by closing the connection with every call on it
// unanswered, is not sent: it is logged in words and answered here at once,
// empty, as the service answers a call it refuses (false, 0, empty), and
// the connection stays as it was.
//
// A caller may also send one message itself and read the socket for its
// answer without an event loop (callDirectly); what else comes meanwhile is
// kept whole, in order, for the remote-object node.
class BoundedCallSocket : public QLocalSocket
{
public:
    explicit BoundedCallSocket(quint32 maxMessageBytes, QObject *parent = nullptr);

    qint64 bytesAvailable() const override;

    // Connected, with nothing of the node's under way in either direction:
    // no byte waiting to be sent or read, each side between two messages.
    bool isIdle() const;
    // Sends one whole message (its length first) and reads the socket until
    // takeAnswer, given each message's bytes after its length, takes one as
    // the answer (true). Only while isIdle(). Every other message that came
    // first, and what came behind the answer, is the node's: it reads them
    // from its thread's next turn on, before anything the socket gets later.
    // False when the message was not all sent, no answer came by the
    // deadline, the service closed the connection, or a message was longer
    // than the bound (the connection is then closed).
    bool callDirectly(QByteArrayView message, const std::function<bool(QByteArrayView)> &takeAnswer,
                      const QDeadlineTimer &deadline);

protected:
    qint64 writeData(const char *data, qint64 size) override;
    qint64 readData(char *data, qint64 maxSize) override;

private:
    bool send(const char *data, qint64 size);
    // What the refused call's answer needs: the start and the end of it.
    void keepOfRefused(const char *data, qint64 size);
    void answerRefused();
    // An answer is handed out between two of the service's messages, whole.
    bool answerDue() const { return !answers.isEmpty() && (answerOffset > 0 || incoming.atBoundary()); }
    // What waits to be read is read from the thread's next turn on, as the
    // socket's own bytes are.
    void announceReadable();
    // Takes the whole messages at the front of received, each the node's
    // until takeAnswer takes one; true once it did. What is left is the rest
    // of the stream behind the answer, or less than one message.
    bool takeMessages(QByteArray &received, const std::function<bool(QByteArrayView)> &takeAnswer);
    void keepForNode(QByteArrayView bytes, bool endsWhole);

    quint32 maxMessage;
    MessageFraming outgoing;
    // A length that came in pieces, sent once it is whole and fits.
    QByteArray heldLength;
    bool refusing = false;
    quint32 refusedLength = 0;
    QByteArray refusedHead;
    QByteArray refusedTail;
    MessageFraming incoming;
    QByteArray answers;
    qsizetype answerOffset = 0;
    // What a direct call read from the socket for the node, and whether it
    // ends between two messages.
    QByteArray forNode;
    qsizetype forNodeOffset = 0;
    bool forNodeEndsWhole = true;
};

} // namespace corvel
