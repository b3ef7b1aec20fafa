#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>

namespace corvel {

// The application data folder the Xray start and stop records go to.
QString xrayRecordsFolder();

// Current UTC time as ISO 8601 text with milliseconds and "Z".
QString utcTimestampNow();

// Milliseconds on a monotonic clock; tests hand in their own.
using MonotonicMsClock = std::function<qint64()>;
MonotonicMsClock systemMonotonicMsClock();

// How far the last Xray start got: its phases with their elapsed times,
// written as "ky-startup-last-attempt.json" (and "ky-startup-last-failure.json"
// for a phase that carries an error code).
class XrayStartTimeline
{
public:
    static constexpr int kMaxPhases = 48;
    static constexpr qint64 kMaxElapsedMs = 300000;

    explicit XrayStartTimeline(QString folder, MonotonicMsClock clock = systemMonotonicMsClock());

    // Starts the clock afresh and records "begin".
    void restart();
    // Records a phase of the vocabulary with 0 or the error code it may carry;
    // true when the record files were written.
    bool recordPhase(const QString &phase, int code = 0);

    qint64 startedMonotonicMs() const { return m_startedMs; }
    QString startedAtUtc() const { return m_startedAtUtc; }
    QJsonArray phases() const { return m_phases; }
    bool nativeReady() const { return m_nativeReady; }

private:
    QString m_folder;
    MonotonicMsClock m_clock;
    bool m_running = false;
    qint64 m_startedMs = 0;
    QString m_startedAtUtc;
    QJsonArray m_phases;
    bool m_nativeReady = false;
};

// The shape of the configuration an Xray start sent, written as
// "ky-xray-contract-last-attempt.json" (and "...-last-failure.json").
class XrayContractRecord
{
public:
    explicit XrayContractRecord(QString folder) : m_folder(std::move(folder)) {}

    QString folder() const { return m_folder; }
    QJsonObject snapshot() const { return m_snapshot; }
    bool armed() const { return m_armed; }

    // Keeps the snapshot of this start and writes the attempt file.
    bool arm(const QJsonObject &snapshot);
    // Notes a failed step in the armed snapshot and writes both files.
    bool recordFailure(const QString &phase, int code);
    bool write(bool failure);

private:
    QString m_folder;
    QJsonObject m_snapshot;
    bool m_armed = false;
};

// A failed start step goes into both the timeline and the contract record.
void recordStartFailure(XrayStartTimeline &timeline, XrayContractRecord &record, const QString &phase, int code);

// The output patterns the tun2socks scanner reports; the exit record
// classifies the exit by them.
namespace tunnelOutputPattern {
inline const QString kNetworkStackModule = QStringLiteral("gvisor.dev/gvisor");
} // namespace tunnelOutputPattern

struct OwnedTunnelOutputSummary
{
    QSet<QString> patternsSeen;
    qint64 observedBytes = 0;
};

// Category of a crashed tunnel process by the first pattern in priority order.
QString tunnelRuntimeCategory(const QSet<QString> &patternsSeen);

// "ky-owned-tunnel-last-exit.json": how tun2socks last ended.
bool writeOwnedTunnelExitRecord(const QString &folder, int exitCode, bool crashExit, bool resourceBusy,
                                int retryCount, const OwnedTunnelOutputSummary &output);

// "ky-shutdown-stages.json": the last 32 stop stages; a log that is missing,
// unreadable or over 32768 bytes starts afresh.
bool appendShutdownStageRecord(const QString &folder, const QString &stage, bool confirmed, qint64 elapsedMs);

} // namespace corvel
