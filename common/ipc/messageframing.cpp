/*
 * Follows message boundaries without storing bytes. The caller feeds advance repeatedly, moving on
 * by the returned count, since a call stops at the end of a length or body.
 */
#include "common/ipc/messageframing.h"

namespace corvel {

qint64 MessageFraming::advance(const char *bytes, qint64 size)
{
    justRead = false;
    if (size <= 0)
        return 0;
    if (bodyLeft > 0) {
        const quint32 step = quint32(qMin<qint64>(size, bodyLeft));
        bodyLeft -= step;
        return step;
    }
    qint64 taken = 0;
    while (taken < size && lengthBytes < int(sizeof(quint32))) {
        // The bytes 10 01 00 00 (hex) give 272; the quint8 cast keeps bytes above 7F from being
        // sign-extended.
        partialLength |= quint32(quint8(bytes[taken])) << (8 * lengthBytes);
        ++lengthBytes;
        ++taken;
    }
    if (lengthBytes == int(sizeof(quint32))) {
        lastLength = partialLength;
        bodyLeft = partialLength;
        partialLength = 0;
        lengthBytes = 0;
        justRead = true;
    }
    return taken;
}

qint64 MessageFraming::partLeft() const
{
    if (lengthBytes > 0)
        return qint64(sizeof(quint32)) - lengthBytes;
    return bodyLeft;
}

} // namespace corvel
