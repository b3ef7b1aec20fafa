/*
 * Packs and unpacks the bytes that a later start and the running client exchange, without touching
 * a socket. The sender builds its request with importRequest and reads the reply with readAnswer;
 * the receiver uses readRequest and answerBytes. No state is kept between calls, so a caller
 * passes everything received so far each time.
 */
#include "client/ui/instancechannel.h"

#include <QtEndian>

#include "common/vpnkey/payloadlimits.h"

namespace corvel::instance_channel {

namespace {
// Twelve header bytes less the four of the length leave the eight of the word; the literal's
// closing zero is not sent.
constexpr qsizetype kMagicBytes = kHeaderBytes - 4;
} // namespace

qsizetype maxImportBytes()
{
    return PayloadLimits().maxInputBytes;
}

QByteArray importRequest(const QByteArray &utf8Text)
{
    QByteArray request(kImportMagic, kMagicBytes);
    char length[4];
    // The cast would cut a size beyond 32 bits, so the caller checks the text against
    // maxImportBytes first.
    qToBigEndian(quint32(utf8Text.size()), length);
    request.append(length, 4);
    return request + utf8Text;
}

RequestRead readRequest(QByteArrayView received)
{
    using State = RequestRead::State;
    const QByteArrayView magic(kImportMagic, kMagicBytes);
    // A wrong word is known as soon as it differs.
    if (!magic.startsWith(received.first(qMin(received.size(), kMagicBytes))))
        return { State::Malformed, 0, {} };
    if (received.size() < kHeaderBytes)
        return { State::Incomplete, kHeaderBytes - received.size(), {} };
    const quint32 length = qFromBigEndian<quint32>(received.data() + kMagicBytes);
    // Refused on the header alone, before any text is asked for. The comparison is in 64 bits
    // because a large length could turn negative in a 32-bit qsizetype.
    if (qint64(length) > qint64(maxImportBytes()))
        return { State::TooLarge, 0, {} };
    const qsizetype whole = kHeaderBytes + qsizetype(length);
    // A text of 3 bytes makes 15 in all: with 13 received, 2 are missing.
    if (received.size() < whole)
        return { State::Incomplete, whole - received.size(), {} };
    return { State::Whole, 0, received.sliced(kHeaderBytes, qsizetype(length)).toByteArray() };
}

QByteArray answerBytes(quint32 code)
{
    char bytes[kAnswerBytes];
    qToBigEndian(code, bytes);
    return QByteArray(bytes, kAnswerBytes);
}

std::optional<quint32> readAnswer(QByteArrayView received)
{
    if (received.size() < kAnswerBytes)
        return std::nullopt;
    return qFromBigEndian<quint32>(received.data());
}

} // namespace corvel::instance_channel
