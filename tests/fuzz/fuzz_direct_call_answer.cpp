// What the service sends on its socket while a direct caller reads it: the
// stream cut into messages by their lengths (within the connection's bound)
// and each read as the answer of the call waited for. The first byte is
// whether the stream ends with a well-formed answer to that call, which
// must then be found with its value.
#include <QDataStream>
#include <QIODevice>
#include <QVariant>

#include "common/ipc/directcall.h"
#include "common/ipc/messageframing.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    if (size == 0)
        return 0;
    const bool withAnswer = data[0] & 1;
    const bool answerValue = data[0] & 2;
    const QString object = QStringLiteral("IpcInterface");
    constexpr qint32 kSerial = 1 << 30;
    QByteArray stream = kyfuzz::bytes(data + 1, size - 1);
    if (withAnswer) {
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_2);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint32(0) << quint16(7) << object << kSerial << QVariant(answerValue);
        setMessageLength(answer);
        // Only after whole messages: the stream is cut where its last one ends.
        MessageFraming framing;
        qsizetype wholeEnd = 0;
        for (qsizetype at = 0; at < stream.size();) {
            at += framing.advance(stream.constData() + at, stream.size() - at);
            if (framing.atBoundary())
                wholeEnd = at;
        }
        stream.truncate(wholeEnd);
        stream += answer;
    }
    bool found = false;
    bool value = false;
    for (qsizetype at = 0; at + kLengthFieldBytes <= stream.size();) {
        const quint32 length = messageLength(stream.constData() + at);
        if (length > kMaxMainMessageBytes || qsizetype(length) > stream.size() - at - kLengthFieldBytes)
            break;
        const QByteArrayView body = QByteArrayView(stream).sliced(at + kLengthFieldBytes, length);
        const DirectCall::Answer answer = DirectCall::readAnswer(body, object, kSerial);
        if (answer.isTheAnswer) {
            found = true;
            value = answer.value;
        }
        at += kLengthFieldBytes + qsizetype(length);
    }
    // A forged answer to the same call may come before the real one: the
    // last answer found is the well-formed one.
    if (withAnswer && (!found || value != answerValue))
        __builtin_trap();
    return 0;
}
