/*
 * Packs payloads with qCompress and unpacks them with zlib directly, so that the output can be
 * measured while it grows. uncompressPayload checks the input size, skips the length field, then
 * inflates in fixed chunks until the stream ends, fails or passes the output limit.
 */
#include "common/vpnkey/payloadcompression.h"

#include <zlib.h>

#include <array>

namespace corvel {

namespace {

constexpr qsizetype kLengthFieldSize = 4;
constexpr qsizetype kInitialReserveCap = qsizetype(64) << 10;

// Needs at least four bytes, which the caller's size check ensures. Bytes 00 00 01 00 give 256.
quint32 lengthHint(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

UncompressedPayload notCompressed()
{
    return {UncompressedPayload::Status::NotCompressed, {}};
}

UncompressedPayload tooLarge()
{
    return {UncompressedPayload::Status::TooLarge, {}};
}

} // namespace

QByteArray compressPayload(const QByteArray &payload, int level)
{
    return qCompress(payload, level);
}

UncompressedPayload uncompressPayload(const QByteArray &data, const PayloadLimits &limits)
{
    if (data.size() > limits.maxInputBytes)
        return tooLarge();
    // Like qUncompress: a length field alone (or less) holds no stream.
    if (data.size() <= kLengthFieldSize)
        return notCompressed();

    // Zeroed allocator fields make zlib use its own default allocation functions.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return notCompressed();

    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + kLengthFieldSize));
    stream.avail_in = uInt(data.size() - kLengthFieldSize);

    QByteArray out;
    // A hint of FF FF FF FF reserves just 64 KiB under the default limits; append grows the buffer
    // if more really comes.
    out.reserve(qMin<qsizetype>(qMin<qsizetype>(lengthHint(data), limits.maxOutputBytes), kInitialReserveCap));

    std::array<Bytef, 16384> chunk{};
    UncompressedPayload result = notCompressed();
    for (;;) {
        stream.next_out = chunk.data();
        stream.avail_out = uInt(chunk.size());
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(chunk.size() - stream.avail_out);
        // Testing before the append keeps out within the limit; output of exactly maxOutputBytes
        // still passes.
        if (out.size() + produced > limits.maxOutputBytes) {
            result = tooLarge();
            break;
        }
        out.append(reinterpret_cast<const char *>(chunk.data()), produced);
        // Until this point result stays NotCompressed, so a stream that breaks off halfway does
        // not pass on its partial output.
        if (rc == Z_STREAM_END) {
            if (!out.isEmpty())
                result = {UncompressedPayload::Status::Inflated, out};
            break;
        }
        // Corrupt data, a dictionary we do not have, or input that ends
        // before the stream does (no progress possible).
        if (rc != Z_OK)
            break;
    }
    inflateEnd(&stream);
    return result;
}

} // namespace corvel
