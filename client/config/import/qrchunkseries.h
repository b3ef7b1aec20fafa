#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace corvel {

// One frame of a QR code series as the export writes it: magic 1984, the
// chunk count, this chunk's index and up to 850 bytes of data, carried as
// URL-safe Base64 text in one QR code.
struct QrChunk
{
    int count = 0;
    int index = 0;
    QByteArray data;
};

// Collects the frames of one series, scanned in any order, until every
// chunk is there.
class QrChunkSeries
{
public:
    enum class AddResult {
        NotAChunk,     // the payload is no frame of a series
        Added,         // a new chunk of this series
        AlreadyHave,   // the same chunk again
        Mismatch,      // a frame of another series (different count or different bytes for an index)
    };

    static constexpr int kChunkSize = 850;

    // The frame in a QR payload; empty for anything else.
    static std::optional<QrChunk> parseChunk(const QByteArray &payload);

    AddResult addPayload(const QByteArray &payload);
    void reset();

    bool isEmpty() const;
    bool isComplete() const;
    int expectedCount() const;
    int receivedCount() const;

    // The series' data in chunk order; empty until complete.
    QByteArray data() const;

private:
    QList<std::optional<QByteArray>> m_chunks;
    int m_received = 0;
};

} // namespace corvel
