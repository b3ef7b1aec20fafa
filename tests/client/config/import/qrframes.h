/*
 * Cuts a byte array into numbered frames and encodes them as URL-safe Base64 without padding,
 * ready to be fed in as scanned texts.
 */
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>

// QR texts of a series framed the way the export frames them.
inline QByteArray qrFrameText(qint16 magic, qint8 count, qint8 index, const QByteArray &chunk)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream << magic << count << index << chunk;
    return frame.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

inline QList<QByteArray> qrSeriesTexts(const QByteArray &data)
{
    constexpr int chunkSize = 850;
    // Rounds up: 851 bytes give (851 + 849) / 850 = 2 frames. The cast holds counts up to 127.
    const qint8 count = qint8((data.size() + chunkSize - 1) / chunkSize);
    QList<QByteArray> texts;
    for (int offset = 0; offset < data.size(); offset += chunkSize)
        texts << qrFrameText(1984, count, qint8(offset / chunkSize), data.mid(offset, chunkSize));
    return texts;
}
