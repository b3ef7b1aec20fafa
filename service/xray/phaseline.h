#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace corvel {

// A structured progress line of the proxy core:
// "KYPHASE:<generation>:<phase id>:<failure class id>".
struct PhaseLine
{
    const char *phase = "";        // a constant text, "phase_..."
    const char *failureClass = ""; // a constant text, "none" for phases that did not fail
    quint64 generation = 0;
    bool valid = false;
};

inline constexpr char kPhaseLinePrefix[] = "KYPHASE:";

// Pure; runs on the core's threads. Anything outside the grammar is invalid.
PhaseLine parsePhaseLine(QByteArrayView line);

// The names a phase line can carry, for checks of posted reports.
bool isPhaseName(const QString &name);
bool isFailureClassName(const QString &name);

} // namespace corvel
