#include "common/logging/logline.h"

namespace corvel {

namespace {
const QString kApplicationName = QStringLiteral("Kestrel Yard");
const QString kCategory = QStringLiteral("runtime");
const QString kWithheldDetails = QStringLiteral("runtime_event_details_withheld");
} // namespace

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
    return QStringLiteral("%1 %2 %3 %4 : %5").arg(time, logLevelTag(level), kApplicationName, kCategory, kWithheldDetails);
}

} // namespace corvel
