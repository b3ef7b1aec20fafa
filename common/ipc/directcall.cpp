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

// A whole message as the remote-object stream writes it: numbers least
// significant byte first, a string as its length in bytes and UTF-16.
class Writer
{
public:
    Writer(quint16 kind, QStringView object, qsizetype restBytes)
    {
        bytes.reserve(kLengthFieldBytes + qsizetype(sizeof kind) + 4 + object.size() * 2 + restBytes);
        put(quint32(0)); // the length, set by take()
        put(kind);
        put(quint32(object.size() * 2));
        for (const QChar unit : object)
            put(quint16(unit.unicode()));
    }

    template<typename T>
    void put(T value)
    {
        char field[sizeof(T)];
        qToLittleEndian(value, field);
        bytes.append(field, qsizetype(sizeof(T)));
    }

    QByteArray take()
    {
        setMessageLength(bytes);
        return std::move(bytes);
    }

private:
    QByteArray bytes;
};

} // namespace

QByteArray message(QStringView object, int slotNumber, qint32 serial)
{
    Writer writer(kInvokePacket, object, 4 * 5);
    writer.put(kInvokeMetaMethod);
    writer.put(qint32(slotNumber));
    writer.put(quint32(0)); // the arguments: an empty list
    writer.put(serial);
    writer.put(kNoProperty);
    return writer.take();
}

std::optional<Call> readCall(QByteArrayView body, QStringView object)
{
    Reader reader(body);
    quint16 kind = 0;
    qint32 call = -1;
    Call read;
    quint32 arguments = 1;
    qint32 property = 0;
    if (reader.take(kind) && kind == kInvokePacket && reader.takeStringEqualTo(object) && reader.take(call)
        && call == kInvokeMetaMethod && reader.take(read.slotNumber) && read.slotNumber >= 0 && reader.take(arguments)
        && arguments == 0 && reader.take(read.serial) && read.serial >= 0 && reader.take(property) && property == kNoProperty
        && reader.atEnd())
        return read;
    return std::nullopt;
}

QByteArray answer(QStringView object, qint32 serial, bool value)
{
    // The answer is a variant: its type, whether it is null, then its value.
    Writer writer(kInvokeReplyPacket, object, 4 + 4 + 1 + 1);
    writer.put(serial);
    writer.put(quint32(QMetaType::Bool));
    writer.put(quint8(0));
    writer.put(quint8(value ? 1 : 0));
    return writer.take();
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
