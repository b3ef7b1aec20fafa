#pragma once

#include <QtGlobal>

namespace corvel {

// Bounds for decoding outside input. A forged length field or a zlib bomb
// must end in a refusal, never in a multi-gigabyte allocation.
struct PayloadLimits
{
    qsizetype maxInputBytes = qsizetype(1) << 20;    // 1 MiB of text or compressed bytes in
    qsizetype maxOutputBytes = qsizetype(16) << 20;  // 16 MiB out
};

} // namespace corvel
