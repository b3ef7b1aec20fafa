#pragma once

#include <QByteArrayView>
#include <QString>

namespace corvel {

// Lines longer than this are not searched.
inline constexpr qsizetype kMaxClassifiedLogLineBytes = 16384;
inline constexpr char kUnclassifiedCoreEvent[] = "core_event";
inline constexpr char kCoreAttemptCancelled[] = "core_attempt_cancelled";

// The category of a log line of the proxy core (a constant text), found by
// a fixed, ordered series of substring tests. Pure; runs on the core's
// threads for every line, so it never keeps or copies the line.
const char *classifyCoreLogLine(QByteArrayView line);

bool isStageCategory(const QString &category);
bool isFailureCategory(const QString &category);

} // namespace corvel
