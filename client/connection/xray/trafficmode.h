#pragma once

#include <QString>

namespace corvel {

// The window's traffic-mode preference as stored, "smart" when never set.
// Consumers act only on exactly "smart" or "global".
QString readTrafficModePreference();

inline const QString kSmartTrafficMode = QStringLiteral("smart");
inline const QString kGlobalTrafficMode = QStringLiteral("global");

} // namespace corvel
