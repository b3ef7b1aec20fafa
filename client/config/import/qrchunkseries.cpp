#include "client/config/import/qrchunkseries.h"

#include <QDataStream>

namespace corvel {

namespace {

constexpr qint16 kMagic = 1984;
// A frame is 8 bytes of header and at most one chunk; its Base64 text is a
// third longer. Anything much larger is no frame.
constexpr qsizetype kMaxFrameText = 2 * QrChunkSeries::kChunkSize;

} // namespace

std::optional<QrChunk> QrChunkSeries::parseChunk(const QByteArray &payload)
{
    if (payload.isEmpty() || payload.size() > kMaxFrameText)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.trimmed(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    QDataStream stream(*decoded);
    qint16 magic = 0;
    qint8 count = 0;
    qint8 index = 0;
    QByteArray chunk;
    stream >> magic >> count >> index >> chunk;
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    if (magic != kMagic || count < 1 || index < 0 || index >= count)
        return std::nullopt;
    if (chunk.isEmpty() || chunk.size() > kChunkSize)
        return std::nullopt;
    // Every chunk but the last is full.
    if (index < count - 1 && chunk.size() != kChunkSize)
        return std::nullopt;
    return QrChunk{count, index, chunk};
}

QrChunkSeries::AddResult QrChunkSeries::addPayload(const QByteArray &payload)
{
    const std::optional<QrChunk> chunk = parseChunk(payload);
    if (!chunk)
        return AddResult::NotAChunk;

    if (m_chunks.isEmpty())
        m_chunks.resize(chunk->count);
    else if (m_chunks.size() != chunk->count)
        return AddResult::Mismatch;

    std::optional<QByteArray> &slot = m_chunks[chunk->index];
    if (slot)
        return *slot == chunk->data ? AddResult::AlreadyHave : AddResult::Mismatch;
    slot = chunk->data;
    ++m_received;
    return AddResult::Added;
}

void QrChunkSeries::reset()
{
    m_chunks.clear();
    m_received = 0;
}

bool QrChunkSeries::isEmpty() const
{
    return m_received == 0;
}

bool QrChunkSeries::isComplete() const
{
    return !m_chunks.isEmpty() && m_received == m_chunks.size();
}

int QrChunkSeries::expectedCount() const
{
    return int(m_chunks.size());
}

int QrChunkSeries::receivedCount() const
{
    return m_received;
}

QByteArray QrChunkSeries::data() const
{
    if (!isComplete())
        return {};
    QByteArray joined;
    for (const std::optional<QByteArray> &chunk : m_chunks)
        joined += *chunk;
    return joined;
}

} // namespace corvel
