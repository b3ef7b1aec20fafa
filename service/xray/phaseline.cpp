/*
 * Parses the core's phase lines strictly and knows the names they can carry. parsePhaseLine() cuts
 * the text after the prefix at its colons, reads three decimal numbers with parseField(), checks
 * them against each other and turns two of them into constant names from the tables. As the result
 * points at those constants and not into the line, it can outlive the line.
 */
#include "service/xray/phaseline.h"

#include <QString>

#include <array>

namespace corvel {

namespace {

constexpr qsizetype kMaxLineBytes = 96;
constexpr qsizetype kMaxFieldBytes = 20;
constexpr quint64 kMaxGeneration = 9007199254740991ULL; // 2^53 - 1: exact in a JSON number

// Indexed by id; id 0 is no phase.
constexpr std::array<const char *, 7> kPhases = {
    nullptr,
    "phase_tcp_dial_started",
    "phase_tcp_connect_completed",
    "phase_tcp_connect_failed",
    "phase_reality_handshake_started",
    "phase_reality_handshake_completed",
    "phase_reality_handshake_failed",
};

// Indexed by id; class 1 has no name and is never accepted.
constexpr std::array<const char *, 11> kFailureClasses = {
    "none", nullptr, "deadline", "eof", "connection_reset", "connection_refused", "socket_access_denied",
    "network_unreachable", "tls_error", "reality_rejected", "other",
};

bool parseField(QByteArrayView field, quint64 *value)
{
    if (field.isEmpty() || field.size() > kMaxFieldBytes)
        return false;
    quint64 result = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = quint64(c - '0');
        // Tests for overflow before multiplying: after 1844674407370955161 a 5 still fits and
        // gives the largest quint64, while a 6 is refused.
        if (result > (~quint64(0) - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

bool isFailedPhase(quint64 phase)
{
    return phase == 3 || phase == 6;
}

} // namespace

PhaseLine parsePhaseLine(QByteArrayView line)
{
    const QByteArrayView prefix(kPhaseLinePrefix);
    if (line.size() < prefix.size() || line.size() > kMaxLineBytes || !line.startsWith(prefix))
        return {};
    // "KYPHASE:12:3:5" leaves "12:3:5", with colons at 2 and 4, and gives generation 12,
    // phase_tcp_connect_failed and connection_refused.
    const QByteArrayView rest = line.sliced(prefix.size());
    const qsizetype first = rest.indexOf(':');
    const qsizetype second = first < 0 ? -1 : rest.indexOf(':', first + 1);
    if (second < 0)
        return {};
    quint64 generation = 0;
    quint64 phase = 0;
    quint64 failureClass = 0;
    // A further ":" leaves a non-digit in the last field.
    if (!parseField(rest.first(first), &generation) || !parseField(rest.sliced(first + 1, second - first - 1), &phase)
        || !parseField(rest.sliced(second + 1), &failureClass))
        return {};
    // These bounds also keep the table lookups below within range.
    if (generation < 1 || generation > kMaxGeneration || phase < 1 || phase > 6 || failureClass > 10)
        return {};
    // A failed phase needs a class from 2 to 10, another phase exactly 0, so "12:3:0" and "12:1:5"
    // are both invalid.
    if (isFailedPhase(phase) ? failureClass < 2 : failureClass != 0)
        return {};
    return { kPhases[phase], kFailureClasses[failureClass], generation, true };
}

bool isPhaseName(const QString &name)
{
    for (const char *phase : kPhases) {
        // Slot 0 is null and has to be skipped.
        if (phase && name == QLatin1String(phase))
            return true;
    }
    return false;
}

bool isFailureClassName(const QString &name)
{
    for (const char *failureClass : kFailureClasses) {
        if (failureClass && name == QLatin1String(failureClass))
            return true;
    }
    return false;
}

} // namespace corvel
