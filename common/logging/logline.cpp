#include "common/logging/logline.h"

namespace corvel {

QString logLevelTag(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace: return QStringLiteral("[TRACE]");
    case LogLevel::Debug: return QStringLiteral("[DEBUG]");
    case LogLevel::Info: return QStringLiteral("[INFO]");
    case LogLevel::Warning: return QStringLiteral("[WARNING]");
    case LogLevel::Error: return QStringLiteral("[ERROR]");
    }
    return {};
}

QString formatLogLine(LogLevel level, const QDateTime &utcTime)
{
    const QString time = utcTime.toUTC().toString(QStringLiteral("[yyyy-MM-dd hh:mm:ss.zzz'Z']"));
    // Literals, not namespace-scope objects: messages can arrive before main.
    return QStringLiteral("%1 %2 %3 %4 : %5")
            .arg(time, logLevelTag(level), QStringLiteral("Kestrel Yard"), QStringLiteral("runtime"),
                 QStringLiteral("runtime_event_details_withheld"));
}

} // namespace corvel
