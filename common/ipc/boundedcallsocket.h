#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QString>

#include "common/ipc/messageframing.h"

namespace corvel {

// The client's socket to one of the service's pipes. What is written goes
// to the kernel at once (sendPromptly): the calls are small and the caller
// waits for each answer. A call larger than the pipe's bound, which the
// service would refuse by closing the connection with every call on it
// unanswered, is not sent: it is logged in words and answered here at once,
// empty, as the service answers a call it refuses (false, 0, empty), and
// the connection stays as it was.
class BoundedCallSocket : public QLocalSocket
{
public:
    explicit BoundedCallSocket(quint32 maxMessageBytes, QObject *parent = nullptr);

    qint64 bytesAvailable() const override;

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
};

} // namespace corvel
