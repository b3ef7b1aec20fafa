#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QAbstractSocket;

namespace corvel {

// Sends a gateway server's pre-connect payloads (its "send_payload" list) to
// their endpoints over UDP or TCP, one after another, on the calling thread.
// Every outcome is only logged: a failed entry never stops the connection.
class PayloadSender
{
public:
    // What became of one entry.
    enum class Outcome {
        Sent = 0,             // nothing awaited
        ExpectedResponse = 1, // the awaited bytes came back
        ResponseMismatch = 2, // other bytes, or more or fewer of them
        ResponseTimeout = 3,  // nothing came back in time
        Skipped,              // bad endpoint or protocol
        SendFailed            // connect or write failed
    };

    // A forged count must not make the client allocate without bound.
    static constexpr int kMaxRandomBytesPerTag = 65536;

    static void sendPayloads(const QJsonArray &payloads);
    static Outcome sendPayload(const QJsonObject &entry, int index);
    // The bytes of "<b hex>" and "<r count>" tags; text outside tags is ignored.
    static QByteArray parsePayload(const QString &text);
    static Outcome awaitResponse(QAbstractSocket *socket, const QByteArray &expected, int timeoutMs);
};

} // namespace corvel
