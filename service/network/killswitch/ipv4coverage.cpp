/*
 * Turns range texts into inclusive first-to-last spans and keeps them sorted and disjoint. Both
 * add() overloads append and then call merge(), and addressCount() depends on that: it sums the
 * lengths without looking for overlaps.
 */
#include "service/network/killswitch/ipv4coverage.h"

#include <algorithm>

#include "service/network/killswitch/allowedrange.h"

namespace corvel {

void Ipv4Coverage::add(const QStringList &ranges)
{
    for (const QString &range : ranges) {
        if (const auto span = allowedRangeSpan(range))
            m_spans.append({ span->first, span->second });
    }
    merge();
}

void Ipv4Coverage::add(const Ipv4Coverage &other)
{
    m_spans.append(other.m_spans);
    merge();
}

quint64 Ipv4Coverage::addressCount() const
{
    // 64 bits, because the whole space is 2^32 addresses, one more than quint32 holds.
    quint64 count = 0;
    for (const Span &span : m_spans)
        count += quint64(span.last) - span.first + 1;
    return count;
}

bool Ipv4Coverage::coversHalfTheSpace() const
{
    return addressCount() >= (quint64(1) << 31);
}

void Ipv4Coverage::merge()
{
    std::sort(m_spans.begin(), m_spans.end(), [](const Span &a, const Span &b) { return a.first < b.first; });
    QList<Span> merged;
    merged.reserve(m_spans.size());
    for (const Span &span : std::as_const(m_spans)) {
        // Overlapping or next to the one before (the last address of the
        // space touches nothing after it).
        if (!merged.isEmpty() && (merged.last().last == ~quint32(0) || span.first <= merged.last().last + 1)) {
            merged.last().last = std::max(merged.last().last, span.last);
            continue;
        }
        merged.append(span);
    }
    m_spans = std::move(merged);
}

} // namespace corvel
