#include "common/ipc/directcall.h"

#include <QMetaType>

#include <type_traits>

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
        std::make_unsigned_t<T> raw = 0;
        for (qsizetype i = 0; i < qsizetype(sizeof(T)); ++i)
            raw |= std::make_unsigned_t<T>(quint8(bytes[at + i])) << (8 * i);
        at += qsizetype(sizeof(T));
        value = T(raw);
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
            const char16_t unit = char16_t(quint8(bytes[at + 2 * i]) | (quint8(bytes[at + 2 * i + 1]) << 8));
            if (unit != expected[i].unicode())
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
    bytes.reserve(4 + 2 + 4 + nameBytes + 4 * 5);
    const auto put = [&bytes](auto value) {
        const auto raw = std::make_unsigned_t<decltype(value)>(value);
        for (qsizetype i = 0; i < qsizetype(sizeof(raw)); ++i)
            bytes.append(char((raw >> (8 * i)) & 0xff));
    };
    put(quint32(0));
    put(kInvokePacket);
    put(quint32(nameBytes));
    for (const QChar unit : object)
        put(quint16(unit.unicode()));
    put(kInvokeMetaMethod);
    put(qint32(slotNumber));
    put(quint32(0)); // the arguments: an empty list
    put(serial);
    put(kNoProperty);
    const quint32 length = quint32(bytes.size()) - quint32(sizeof(quint32));
    for (int i = 0; i < int(sizeof(quint32)); ++i)
        bytes[i] = char((length >> (8 * i)) & 0xff);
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
