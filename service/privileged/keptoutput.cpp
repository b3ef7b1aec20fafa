#include "service/privileged/keptoutput.h"

#include <utility>

namespace corvel {

bool KeptOutput::append(const QByteArray &bytes)
{
    if (m_bytes.size() + bytes.size() <= m_bound) {
        m_bytes.append(bytes);
        return false;
    }
    // The newest bound's worth of bytes and the one before them; nothing
    // further back of a large read is copied.
    QByteArray joined = m_bytes.right(qMin(m_bytes.size(), m_bound + 1));
    joined.append(QByteArrayView(bytes).last(qMin(bytes.size(), m_bound + 1)));
    const bool atLineStart = joined.at(joined.size() - m_bound - 1) == '\n';
    QByteArray kept = joined.last(m_bound);
    // The kept text starts with a whole line, unless it is all one line.
    if (!atLineStart) {
        const qsizetype lineEnd = kept.indexOf('\n');
        if (lineEnd >= 0 && lineEnd + 1 < kept.size())
            kept.remove(0, lineEnd + 1);
    }
    m_bytes = std::move(kept);
    m_dropped = true;
    return true;
}

QByteArray KeptOutput::take()
{
    m_dropped = false;
    return std::exchange(m_bytes, QByteArray());
}

void KeptOutput::clear()
{
    m_bytes.clear();
    m_dropped = false;
}

} // namespace corvel
