#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvel {

// The record of the last connection attempt the window abandoned: its phase,
// an upper-case failure code and the time spent per phase. Every argument
// comes from the window's script and is checked field by field; one bad
// field refuses the whole record.
class ConnectionFailureRecord
{
public:
    static inline const QString kFileName = QStringLiteral("ky-connection-last-failure.json");
    static constexpr double kMaxDurationMs = 86400000; // one day

    // The record, or nothing when an argument is refused.
    static std::optional<QJsonObject> build(const QString &phase, const QString &code, const QVariantMap &durations,
                                            const QDateTime &observedAt);

private:
    static std::optional<QJsonObject> timings(const QVariantMap &durations);
};

// A plain number from the window's script: not a text, a truth value or a
// structure that would convert to one.
std::optional<double> finiteNumber(const QVariant &value);

} // namespace corvel
