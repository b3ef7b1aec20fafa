#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace corvel {

// The timing of one window action (opening the subscription checkout): when
// each stage was reached, in milliseconds since the action began, and the
// navigation timings the checkout page reports. One action at a time; a new
// one replaces it. Marks come late, twice or for an old action all the time
// and are then dropped.
class UiTimingRecord
{
public:
    // Monotonic nanoseconds from any fixed origin.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kWindowMs = 60000;
    static constexpr double kMaxWebsiteTimingMs = 120000;
    static inline const QString kFileName = QStringLiteral("ky-ui-action-last.json");

    explicit UiTimingRecord(Clock clock = steadyClock());

    static Clock steadyClock();
    // The name of a stage number; empty for a number without one.
    static QString stageName(int stage);

    // Starts a new action and answers its serial.
    quint64 begin();
    // True when the mark was taken and the record is due to be written.
    bool mark(double serial, int stage);
    // Replaces the website timings with the known ones of the page's object;
    // true when taken (the record is then due to be written).
    bool mergeWebsiteTimings(double serial, const QJsonObject &pageTimings);

    quint64 serial() const { return m_serial; }
    QJsonObject toJson() const;

private:
    // The serial is the current action's, and that action still takes marks.
    bool accepts(double serial) const;

    Clock m_clock;
    quint64 m_serial = 0;
    bool m_running = false;
    bool m_finished = false;
    qint64 m_startedNs = 0;
    QString m_startedAt;
    QJsonObject m_marks;
    QJsonObject m_websiteTimings;
};

} // namespace corvel
