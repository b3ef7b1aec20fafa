#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace corvel {

// Watches everything tun2socks writes, in chunks as they arrive on its two
// streams, for the line that says its network stack is up and for the texts
// of the runtime faults it is known to print. Matching ignores ASCII case and
// holds across chunk boundaries. The readiness marker is followed per stream,
// so a marker torn across the two streams does not count; the fault patterns
// share one state, so a fault torn the same way does.
class Tun2SocksOutputScanner
{
public:
    static constexpr int kPatternCount = 17;
    static constexpr int kMaxDeviceNameBytes = 64;
    enum Stream { StandardOutput = 0, StandardError = 1 };

    // The fault patterns in their fixed order, lower case.
    static const std::array<QByteArray, kPatternCount> &patterns();
    static constexpr int kResourceBusy = 0;

    Tun2SocksOutputScanner();

    // Forgets everything seen and expects the marker of this device; a name
    // that tun2socks could not have printed leaves the marker empty, so the
    // stack is never reported ready.
    void reset(const QString &deviceName);
    void feed(const QByteArray &bytes, int stream);

    QByteArray readinessMarker() const { return m_marker; }
    bool stackReady() const { return m_stackReady; }
    bool patternSeen(int index) const { return (m_seen >> index) & 1u; }
    // The patterns seen so far, by their text.
    QSet<QString> patternsSeen() const;
    quint64 observedBytes() const { return m_observedBytes; }

private:
    // A matcher whose state after each byte is the longest prefix of the
    // searched text that ends there, so no overlapping start is ever lost.
    // Built once as a byte-by-state table with both letter cases folded in.
    struct Automaton
    {
        std::vector<std::uint16_t> next; // state * 256 + byte
        std::vector<std::uint32_t> found; // per state: the texts that end here
        void build(const QList<QByteArray> &texts);
        std::uint16_t step(std::uint16_t state, unsigned char byte) const { return next[state * 256u + byte]; }
    };

    static const Automaton &faultAutomaton();

    QByteArray m_marker;
    Automaton m_markerAutomaton;
    std::array<std::uint16_t, 2> m_markerState { 0, 0 };
    std::uint16_t m_faultState = 0;
    std::uint32_t m_seen = 0;
    bool m_stackReady = false;
    quint64 m_observedBytes = 0;
};

} // namespace corvel
