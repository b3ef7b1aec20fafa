/*
 * Splits data into numbered chunks and turns each into a QR image of its own. Every frame repeats
 * the total count, so the size limit is checked before the first frame is built.
 */
#include "client/config/qr/qrseries.h"

#include <QDataStream>
#include <QIODevice>

#include "client/config/qr/qrcodeimage.h"

namespace corvel {

namespace {
int chunkCount(qsizetype dataSize)
{
    // Rounds up: 850 bytes make one chunk, 851 make two and none make zero.
    return int((dataSize + qrseries::chunkSize - 1) / qrseries::chunkSize);
}
} // namespace

QByteArray qrSeriesFrame(const QByteArray &data, qsizetype offset)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    // The index comes from a division, so offset must be a multiple of the chunk size: 1700 gives
    // index 2. The last chunk may be shorter.
    stream << qrseries::magic << qint8(chunkCount(data.size())) << qint8(offset / qrseries::chunkSize)
           << data.mid(offset, qrseries::chunkSize);
    return frame;
}

QStringList encodeQrSeries(const QByteArray &data, ErrorCode *errorCode)
{
    if (errorCode)
        *errorCode = ErrorCode::NoError;
    if (data.size() > qrseries::maxDataSize) {
        if (errorCode)
            *errorCode = ErrorCode::InternalError;
        return {};
    }

    QStringList images;
    for (qsizetype offset = 0; offset < data.size(); offset += qrseries::chunkSize) {
        const QByteArray text =
            qrSeriesFrame(data, offset).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // A full frame in Base64 stays well inside a version-40 code at level Low.
        images << encodeQrImage(text);
    }
    return images;
}

} // namespace corvel
