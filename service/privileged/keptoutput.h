#pragma once

#include <QByteArray>

namespace corvel {

// What the service keeps of one output stream of a child until its client
// reads it: the newest lines, at most a bound of bytes. Older lines go whole;
// a single line longer than the bound keeps its end. A child that writes
// without end (an OpenVPN whose link vanished prints the same failed read in
// a loop) costs no more than the bound, however long nobody reads.
class KeptOutput
{
public:
    static constexpr qsizetype kDefaultBound = 64 * 1024;

    explicit KeptOutput(qsizetype bound = kDefaultBound) : m_bound(bound) { }

    // Appends what the child wrote; true when older lines went for it.
    bool append(const QByteArray &bytes);
    // Everything kept, which is then forgotten.
    QByteArray take();
    void clear();

    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // True when lines went since the client last read.
    bool droppedSinceTake() const { return m_dropped; }

private:
    QByteArray m_bytes;
    qsizetype m_bound;
    bool m_dropped = false;
};

} // namespace corvel
