#pragma once

#include <QByteArray>

#include <optional>

#include "client/connection/xrayprotocol/tunnelliveness.h"

namespace corvel {

// Reads the totals tun2socks reports on a stream, "[COUNT] sent=S
// received=R" in its log lines, as they arrive in chunks: a line torn
// across chunks counts once whole. A line longer than any tun2socks writes
// is dropped unread, so nothing it writes grows the reader.
class Tun2SocksCountReader
{
public:
    static constexpr qsizetype kMaxLineBytes = 512;

    // The latest totals the chunk completed, if it completed any.
    std::optional<CarriedBytes> feed(const QByteArray &chunk);
    void reset();

private:
    QByteArray m_partial;
    bool m_skipping = false; // inside a line past the bound
};

} // namespace corvel
