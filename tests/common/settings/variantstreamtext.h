#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

// The bytes QDataStream writes for the parts in the form of the given version.
template<typename... Parts>
QByteArray streamedIn(QDataStream::Version version, const Parts &...parts)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    (stream << ... << parts);
    return bytes;
}

// Every byte as a "\x" escape, as QSettings reads them in a value: no other
// character can follow one.
inline QByteArray escapedBytes(const QByteArray &bytes)
{
    QByteArray text;
    for (const char byte : bytes)
        text += "\\x" + QByteArray::number(quint8(byte), 16);
    return text;
}

// The text of a value in the "@Variant" form (a Qt 4.0 stream).
inline QByteArray variantText(const QByteArray &stream)
{
    return "@Variant(" + escapedBytes(stream) + ")";
}

// The text of a value in the "@DateTime" form (a Qt 5.6 stream).
inline QByteArray dateTimeText(const QByteArray &stream)
{
    return "@DateTime(" + escapedBytes(stream) + ")";
}
