#pragma once

#include "common/vpnkey/payloadlimits.h"

#include <QByteArray>

namespace corvel {

// The outcome of inflating bytes in Qt's compressed form (4-byte big-endian
// length hint, then a zlib stream).
struct UncompressedPayload
{
    enum class Status {
        Inflated,       // bytes holds the whole payload
        NotCompressed,  // not a complete zlib stream (or an empty one): keep the input
        TooLarge,       // input or output beyond the limits: refuse
    };

    Status status = Status::NotCompressed;
    QByteArray bytes;
};

// Qt's compressed form at the given zlib level.
QByteArray compressPayload(const QByteArray &payload, int level);

// Reads what qCompress writes (and what qUncompress accepts) with bounded
// memory: the length field is only a hint, never an allocation size.
UncompressedPayload uncompressPayload(const QByteArray &data, const PayloadLimits &limits = {});

} // namespace corvel
