#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QtEndian>

#include <functional>

// Qt Remote Objects packets written byte by byte as a client's node puts
// them on its socket (least significant byte first, Qt's stream at
// version Qt_6_2), so that a test can send what no replica would.
namespace remoteobjectspacket {

enum Kind : quint16 { Handshake = 1, AddObject = 4, RemoveObject = 5, Invoke = 6, Ping = 10, Pong = 11 };

// Qt's metatype ids as the stream writes them.
enum TypeId : quint32 { Bool = 1, Int = 2, ULongLong = 5, Map = 8, String = 10, StringList = 11, ByteArray = 12, BitArray = 13, JsonValue = 45, JsonObject = 46, User = 65536 };

inline QByteArray stream(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_2);
    out.setByteOrder(QDataStream::LittleEndian);
    write(out);
    return bytes;
}

inline QByteArray u32(quint32 value)
{
    return stream([value](QDataStream &out) { out << value; });
}

inline QByteArray text(const QString &value)
{
    return stream([&value](QDataStream &out) { out << value; });
}

// One QVariant as Qt writes it: its type id, not null, then the value's bytes.
inline QByteArray variant(quint32 typeId, const QByteArray &value)
{
    return u32(typeId) + QByteArray(1, '\0') + value;
}

// The message on the wire: its length, then its kind, its object's name and the rest.
inline QByteArray message(quint16 kind, const QString &object, const QByteArray &rest)
{
    const QByteArray body = stream([&](QDataStream &out) { out << kind << object; }) + rest;
    return u32(quint32(body.size())) + body;
}

// A slot call: the slot's number in the contract and its arguments as variants.
inline QByteArray invoke(const QString &object, qint32 slot, const QList<QByteArray> &arguments, qint32 serial = 1)
{
    QByteArray rest = stream([&](QDataStream &out) { out << qint32(0) << slot << quint32(arguments.size()); });
    for (const QByteArray &argument : arguments)
        rest += argument;
    rest += stream([serial](QDataStream &out) { out << serial << qint32(-1); });
    return message(Invoke, object, rest);
}

// A map of one entry whose value is a QBitArray of 64-bit length -1: Qt's
// reader of it writes out of bounds (23 bytes).
inline QByteArray bitArrayMap()
{
    return u32(1) + text(QStringLiteral("k")) + variant(BitArray, QByteArray(8, '\xff'));
}

} // namespace remoteobjectspacket
