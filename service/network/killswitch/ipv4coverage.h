#pragma once

#include <QList>
#include <QStringList>

namespace corvel {

// The IPv4 addresses that a set of ranges covers, counted exactly: ranges
// that overlap or touch count once, so many narrow ranges add up as the one
// wide range they make.
class Ipv4Coverage
{
public:
    // Valid allowed-range texts ("a.b.c.d", "a.b.c.d/n"); others add nothing.
    void add(const QStringList &ranges);
    void add(const Ipv4Coverage &other);
    void clear() { m_spans.clear(); }

    quint64 addressCount() const;
    // As many addresses as a /1 or more: half of the IPv4 space, whether one
    // range holds them or many.
    bool coversHalfTheSpace() const;

private:
    struct Span
    {
        quint32 first = 0;
        quint32 last = 0;
    };
    void merge();

    QList<Span> m_spans; // ascending, apart from each other
};

} // namespace corvel
