#include "common/ipc/directcall.h"

#include <QMetaType>
#include <QtEndian>

#include "common/ipc/messageframing.h"

namespace corvel::DirectCall {

namespace {

// The remote-object protocol's kinds of message, and how its stream writes.
constexpr quint16 kInvokePacket = 6;
constexpr quint16 kInvokeReplyPacket = 7;
constexpr qint32 kInvokeMetaMethod = 0;
constexpr qint32 kNoProperty = -1;

// Little-endian numbers out of a message, never past its end.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : bytes(bytes) {}

    template<typename T>
    bool take(T &value)
    {
        if (bytes.size() - at < qsizetype(sizeof(T)))
            return false;
        value = qFromLittleEndian<T>(bytes.data() + at);
        at += qsizetype(sizeof(T));
        return true;
    }

    // A string as the stream writes it (its length in bytes, then UTF-16),
    // compared with the one expected without making a copy.
    bool takeStringEqualTo(QStringView expected)
    {
        quint32 length = 0;
        if (!take(length) || length != quint32(expected.size()) * 2 || bytes.size() - at < qsizetype(length))
            return false;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (qFromLittleEndian<char16_t>(bytes.data() + at + 2 * i) != expected[i].unicode())
                return false;
        }
        at += qsizetype(length);
        return true;
    }

    bool atEnd() const { return at == bytes.size(); }

private:
    QByteArrayView bytes;
    qsizetype at = 0;
};

} // namespace

QByteArray message(QStringView object, int slotNumber, qint32 serial)
{
    // As the replica's stream writes it: numbers least significant byte
    // first, the name as its length in bytes and UTF-16, no arguments.
    QByteArray bytes;
    const qsizetype nameBytes = object.size() * 2;
    bytes.reserve(kLengthFieldBytes + 2 + 4 + nameBytes + 4 * 5);
    const auto put = [&bytes](auto value) {
        char field[sizeof(value)];
        qToLittleEndian(value, field);
        bytes.append(field, qsizetype(sizeof(value)));
    };
    put(quint32(0)); // the length, set below
    put(kInvokePacket);
    put(quint32(nameBytes));
    for (const QChar unit : object)
        put(quint16(unit.unicode()));
    put(kInvokeMetaMethod);
    put(qint32(slotNumber));
    put(quint32(0)); // the arguments: an empty list
    put(serial);
    put(kNoProperty);
    setMessageLength(bytes);
    return bytes;
}

Answer readAnswer(QByteArrayView body, QStringView object, qint32 serial)
{
    Reader reader(body);
    quint16 kind = 0;
    qint32 answered = -1;
    if (!reader.take(kind) || kind != kInvokeReplyPacket || !reader.takeStringEqualTo(object) || !reader.take(answered)
        || answered != serial)
        return {};
    // A variant: its type, whether it is null, then its value.
    quint32 type = 0;
    quint8 isNull = 1;
    quint8 value = 0;
    const bool isBool = reader.take(type) && type == quint32(QMetaType::Bool) && reader.take(isNull) && isNull == 0
                        && reader.take(value) && reader.atEnd();
    return { true, isBool && value == 1 };
}

} // namespace corvel::DirectCall
