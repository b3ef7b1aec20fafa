/*
 * Collects stage times and page timings for one checkout opening at a time and renders them as
 * JSON. begin() clears the record and hands out a serial, which later calls must present;
 * accepts() is the common gate that refuses a wrong serial, a finished action or one past its time
 * window. The boolean answers of mark() and mergeWebsiteTimings() tell the caller when to write
 * the record out, since nothing here touches the disk.
 */
#include "client/ui/controllers/uitimingrecord.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <cmath>

#include "client/account/checkout/billingreadiness.h"

namespace corvel {

namespace {

// The largest integer a window script number holds exactly.
constexpr double kMaxSerial = 9007199254740991.0;
// These numbers are one-based positions in stageNames(): 9 is "document_loaded", 10 "failed" and
// 11 "closed". Inserting a name before them would shift their meaning.
constexpr int kFailedStage = 10;
constexpr int kClosedStage = 11;
constexpr int kDocumentLoadedStage = 9;

const QStringList &stageNames()
{
    static const QStringList names = {
        QStringLiteral("entitlement_started"),        QStringLiteral("handoff_started"),
        QStringLiteral("entitlement_verified"),       QStringLiteral("handoff_verified"),
        QStringLiteral("checkout_requested"),         QStringLiteral("environment_created"),
        QStringLiteral("private_controller_created"), QStringLiteral("navigation_started"),
        QStringLiteral("document_loaded"),            QStringLiteral("failed"),
        QStringLiteral("closed"),                     QStringLiteral("anonymous_context_adopted"),
        QStringLiteral("anonymous_context_sanitized"),
    };
    return names;
}

} // namespace

UiTimingRecord::UiTimingRecord(Clock clock) : m_clock(std::move(clock)) {}

// The timer is static, so all clocks made here share one origin, set at the first reading.
UiTimingRecord::Clock UiTimingRecord::steadyClock()
{
    return [] {
        static QElapsedTimer timer;
        static const bool started = (timer.start(), true);
        Q_UNUSED(started);
        return timer.nsecsElapsed();
    };
}

QString UiTimingRecord::stageName(int stage)
{
    return stage >= 1 && stage <= stageNames().size() ? stageNames().at(stage - 1) : QString();
}

quint64 UiTimingRecord::begin()
{
    ++m_serial;
    m_marks = QJsonObject();
    m_websiteTimings = QJsonObject();
    m_startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    m_startedNs = m_clock();
    m_running = true;
    m_finished = false;
    return m_serial;
}

bool UiTimingRecord::accepts(double serial) const
{
    // Checked before the cast below: converting NaN, a negative or a too large double to an
    // unsigned integer is undefined.
    if (!std::isfinite(serial) || serial < 1 || serial > kMaxSerial || serial != std::floor(serial))
        return false;
    if (quint64(serial) != m_serial || !m_running || m_finished)
        return false;
    // The limit is 60000 ms times 1000000, or 60000000000 ns, and a mark exactly on it still
    // counts.
    return m_clock() - m_startedNs <= kWindowMs * 1000000;
}

bool UiTimingRecord::mark(double serial, int stage)
{
    const QString name = stageName(stage);
    if (!accepts(serial) || name.isEmpty() || m_marks.contains(name))
        return false;
    // Nanoseconds become fractional milliseconds: 1500000 ns is stored as 1.5. The first mark of a
    // stage wins, as repeats were refused above.
    m_marks.insert(name, double(m_clock() - m_startedNs) / 1000000.0);
    if (stage == kFailedStage || stage == kClosedStage)
        m_finished = true;
    // Other stages are kept but ask for no write; they go out with the next of these three.
    return stage == kDocumentLoadedStage || stage == kFailedStage || stage == kClosedStage;
}

bool UiTimingRecord::mergeWebsiteTimings(double serial, const QJsonObject &pageTimings)
{
    if (!accepts(serial))
        return false;
    // Gathered aside, so a page object without one usable value leaves the earlier timings in
    // place.
    QJsonObject taken;
    for (const QString &name : checkoutWebsiteTimingKeys()) {
        const QJsonValue value = pageTimings.value(name);
        if (value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= 0
            && value.toDouble() <= kMaxWebsiteTimingMs)
            taken.insert(name, value.toDouble());
    }
    if (taken.isEmpty())
        return false;
    m_websiteTimings = taken;
    return true;
}

QJsonObject UiTimingRecord::toJson() const
{
    return {
        {QStringLiteral("contract"), QStringLiteral("ky.ui.timing.v1")},
        {QStringLiteral("action"), QStringLiteral("vip_open")},
        {QStringLiteral("serial"), double(m_serial)},
        {QStringLiteral("startedAtUTC"), m_startedAt},
        {QStringLiteral("elapsedMs"), m_marks},
        {QStringLiteral("websiteNavigationElapsedMs"), m_websiteTimings},
        {QStringLiteral("scope"), QStringLiteral("native_document_load_only")},
        {QStringLiteral("websiteTimingScope"), QStringLiteral("website_navigation_relative_only")},
        {QStringLiteral("fullPageUsabilityVerified"), false},
        {QStringLiteral("entitlementOrPaymentGranted"), false},
    };
}

} // namespace corvel
