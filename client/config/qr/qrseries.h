#pragma once

#include <QByteArray>
#include <QStringList>

#include "common/core/errorcode.h"

namespace corvel {

// Long data is shown as a series of QR images, each holding one frame:
// qint16 magic, qint8 chunk count, qint8 chunk index, then the chunk as a
// QDataStream byte array (quint32 length and bytes), all big-endian. The text
// inside each image is the frame in URL-safe Base64 without padding.
namespace qrseries {
constexpr qint16 magic = 1984;
constexpr int chunkSize = 850;
// Count and index are signed bytes on the wire.
constexpr int maxChunks = 127;
constexpr qsizetype maxDataSize = qsizetype(maxChunks) * chunkSize;
} // namespace qrseries

// The frame of the chunk of `data` that starts at `offset`.
QByteArray qrSeriesFrame(const QByteArray &data, qsizetype offset);

// One data URI per chunk, in chunk order; empty for empty data. Data of more
// than qrseries::maxDataSize bytes cannot be numbered in a frame: the result
// is empty then and `errorCode` (when given) is set to InternalError.
QStringList encodeQrSeries(const QByteArray &data, ErrorCode *errorCode = nullptr);

} // namespace corvel
