/*
 * Searches process output for a fixed set of fault texts and for one line that names the tunnel
 * device, without storing the output. Both searches use an Aho-Corasick automaton, whose state
 * carries a half-seen match from one chunk to the next. reset clears the results and builds the
 * automaton for the device; feed then moves the states on and gathers hits in m_seen and
 * m_stackReady. The fault automaton is built once and shared.
 */
#include "client/connection/xrayprotocol/tun2socksoutputscanner.h"

#include <algorithm>
#include <limits>
#include <queue>

#include "client/connection/xray/xrayrecords.h"

namespace corvel {

namespace {

unsigned char foldCase(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool isDeviceNameByte(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
        || u == '.';
}

} // namespace

// A text's index here is also its bit in the found masks, so the table can hold at most 32 texts.
// None may be empty: an empty text would end at the root and count as found in every state.
const std::array<QByteArray, Tun2SocksOutputScanner::kPatternCount> &Tun2SocksOutputScanner::patterns()
{
    static const std::array<QByteArray, kPatternCount> texts = {
        "resource busy",
        "panic:",
        "fatal error:",
        "runtime error:",
        "out of memory",
        "index out of range",
        "invalid memory address",
        "concurrent map",
        "send on closed channel",
        "close of closed channel",
        tunnelOutputPattern::kNetworkStackModule.toLatin1(),
        "wireguard/tun",
        "wintun",
        "double close",
        "too many open files",
        "unexpected signal during runtime execution",
        "bad pointer in go heap",
    };
    return texts;
}

void Tun2SocksOutputScanner::Automaton::build(const QList<QByteArray> &texts)
{
    // The trie of the texts, then every missing edge filled breadth-first
    // from the longest proper suffix that is also a prefix of some text.
    std::vector<std::array<int, 256>> edges(1);
    edges[0].fill(-1);
    std::vector<std::uint32_t> ends(1, 0);
    for (int t = 0; t < texts.size(); ++t) {
        int state = 0;
        for (const char c : texts.at(t)) {
            const unsigned char byte = foldCase(static_cast<unsigned char>(c));
            if (edges[state][byte] < 0) {
                edges[state][byte] = static_cast<int>(edges.size());
                edges.emplace_back();
                edges.back().fill(-1);
                ends.push_back(0);
            }
            state = edges[state][byte];
        }
        ends[state] |= 1u << t;
    }
    const std::size_t count = edges.size();
    // State s on byte b leads to next[s * 256 + b], with state 0 as the root. States are stored in
    // 16 bits, so the trie must stay within 65536 of them.
    next.assign(count * 256, 0);
    found = ends;
    std::vector<int> fallback(count, 0);
    std::queue<int> pending;
    for (int byte = 0; byte < 256; ++byte) {
        const int child = edges[0][byte];
        next[byte] = static_cast<std::uint16_t>(child < 0 ? 0 : child);
        if (child > 0)
            pending.push(child);
    }
    while (!pending.empty()) {
        const int state = pending.front();
        pending.pop();
        // Breadth-first order means the fallback state, being nearer the root, already has its
        // final mask and row. After "double close" the fallback is the "close" of "close of closed
        // channel", so the output "double close of closed channel" reports both texts.
        found[state] |= found[fallback[state]];
        for (int byte = 0; byte < 256; ++byte) {
            const int child = edges[state][byte];
            if (child < 0) {
                next[state * 256u + byte] = next[fallback[state] * 256u + byte];
            } else {
                next[state * 256u + byte] = static_cast<std::uint16_t>(child);
                fallback[child] = next[fallback[state] * 256u + byte];
                pending.push(child);
            }
        }
    }
    // Upper-case letters move exactly as their lower-case forms.
    for (std::size_t state = 0; state < count; ++state) {
        for (int byte = 'A'; byte <= 'Z'; ++byte)
            next[state * 256u + byte] = next[state * 256u + foldCase(static_cast<unsigned char>(byte))];
    }
}

const Tun2SocksOutputScanner::Automaton &Tun2SocksOutputScanner::faultAutomaton()
{
    // A function-local static is initialised once, even when several threads arrive together, and
    // is only read afterwards.
    static const Automaton automaton = [] {
        Automaton built;
        built.build(QList<QByteArray>(patterns().begin(), patterns().end()));
        return built;
    }();
    return automaton;
}

Tun2SocksOutputScanner::Tun2SocksOutputScanner()
{
    reset(QString());
}

void Tun2SocksOutputScanner::reset(const QString &deviceName)
{
    m_markerState = { 0, 0 };
    m_faultState = 0;
    m_seen = 0;
    m_stackReady = false;
    m_observedBytes = 0;
    m_marker.clear();
    const bool usable = !deviceName.isEmpty() && deviceName.size() <= kMaxDeviceNameBytes
        && std::all_of(deviceName.begin(), deviceName.end(), isDeviceNameByte);
    if (usable)
        m_marker = "[stack] tun://" + deviceName.toLower().toLatin1() + " <-> socks5://";
    m_markerAutomaton.build(m_marker.isEmpty() ? QList<QByteArray>() : QList<QByteArray> { m_marker });
}

void Tun2SocksOutputScanner::feed(const QByteArray &bytes, int stream)
{
    const qsizetype size = bytes.size();
    // The byte count stops at its maximum instead of wrapping round to a small number.
    const quint64 room = std::numeric_limits<quint64>::max() - m_observedBytes;
    m_observedBytes += qMin<quint64>(room, static_cast<quint64>(size));

    const Automaton &faults = faultAutomaton();
    const std::uint16_t *next = faults.next.data();
    const std::uint32_t *found = faults.found.data();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    std::uint16_t faultState = m_faultState;
    std::uint32_t seen = m_seen;
    for (qsizetype i = 0; i < size; ++i) {
        faultState = next[faultState * 256u + data[i]];
        // Bits are only added, so a fault once seen stays reported until reset.
        seen |= found[faultState];
    }
    m_faultState = faultState;
    m_seen = seen;

    if (m_stackReady || m_marker.isEmpty())
        return;
    // Each stream has its own marker state, so output from the other stream arriving between two
    // halves of the line does not break the match. Any value but StandardError uses the first
    // slot.
    std::uint16_t &markerState = m_markerState[stream == StandardError ? 1 : 0];
    for (qsizetype i = 0; i < size; ++i) {
        markerState = m_markerAutomaton.step(markerState, data[i]);
        if (m_markerAutomaton.found[markerState]) {
            m_stackReady = true;
            markerState = 0;
            return;
        }
    }
}

// A text found several times, or in other letter case, appears once and as the table spells it.
QSet<QString> Tun2SocksOutputScanner::patternsSeen() const
{
    QSet<QString> seen;
    for (int i = 0; i < kPatternCount; ++i) {
        if (patternSeen(i))
            seen.insert(QString::fromLatin1(patterns()[i]));
    }
    return seen;
}

} // namespace corvel
