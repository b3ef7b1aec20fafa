/*
 * Writes small JSON records about connection starts, failures, tunnel exits and shutdown. The
 * timeline collects phases in memory after restart and writes the whole list at selected points,
 * while the contract record keeps a snapshot that arm sets and recordFailure extends.
 * recordStartFailure feeds the same failure to both. Each keeps a last-attempt file and a separate
 * last-failure file, so a later successful start does not erase the previous failure.
 */
#include "client/connection/xray/xrayrecords.h"

#include "common/core/errorcode.h"
#include "common/records/atomicfilewriter.h"
#include "common/records/jsonobjectfile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <limits>

namespace corvel {

namespace {

const QString kAttemptFile = QStringLiteral("ky-startup-last-attempt.json");
const QString kFailureFile = QStringLiteral("ky-startup-last-failure.json");
const QString kContractAttemptFile = QStringLiteral("ky-xray-contract-last-attempt.json");
const QString kContractFailureFile = QStringLiteral("ky-xray-contract-last-failure.json");
const QString kShutdownFile = QStringLiteral("ky-shutdown-stages.json");
constexpr int kShutdownEntries = 32;
constexpr qint64 kShutdownFileMaxBytes = 32768;

// A closed list: recordPhase refuses a phase that is missing here, so a new phase must be added
// before it can be recorded.
const QStringList &phaseVocabulary()
{
    static const QStringList phases{
        "begin", "routing_rules_ready", "ipc_ready", "core_ready", "core_start_rejected", "core_start_timeout",
        "tunnel_launched", "stack_ready", "https_begin", "routing_begin", "adapter_ready", "dns_ready",
        "traffic_guard_ready", "ipv4_routes_ready", "ipv6_guard_ready", "peer_routes_ready", "routing_ready",
        "https_ready", "https_failed", "connected", "adapter_failed", "dns_failed", "traffic_guard_failed",
        "ipv4_routes_failed", "ipv6_guard_failed", "peer_routes_failed", "data_plane_unavailable"};
    return phases;
}

const QStringList &tunnelSetupFailures()
{
    static const QStringList phases{"adapter_failed",     "dns_failed",        "traffic_guard_failed",
                                    "ipv4_routes_failed", "ipv6_guard_failed", "peer_routes_failed"};
    return phases;
}

// Which error code a failure phase may carry; progress phases carry 0.
bool isAllowedPair(const QString &phase, int code)
{
    // Code 0 goes with every phase. InternalError fits "dns_failed", for example, but not
    // "core_start_timeout", which takes XrayExecutableCrashed.
    switch (code) {
    case 0:
        return true;
    case static_cast<int>(ErrorCode::InternalError):
        return tunnelSetupFailures().contains(phase);
    case static_cast<int>(ErrorCode::KyDataPlaneUnavailable):
        return phase == QLatin1String("data_plane_unavailable");
    case static_cast<int>(ErrorCode::XrayExecutableCrashed):
        return phase == QLatin1String("core_start_rejected") || phase == QLatin1String("core_start_timeout");
    default:
        return false;
    }
}

// Progress phases such as "ipc_ready" are refused, so the contract failure file describes only
// real failures.
bool isRecordedFailurePhase(const QString &phase)
{
    return tunnelSetupFailures().contains(phase) || phase == QLatin1String("data_plane_unavailable")
        || phase == QLatin1String("core_start_rejected") || phase == QLatin1String("core_start_timeout");
}

bool isRecordedFailureCode(int code)
{
    return code == static_cast<int>(ErrorCode::InternalError)
        || code == static_cast<int>(ErrorCode::XrayExecutableCrashed)
        || code == static_cast<int>(ErrorCode::KyDataPlaneUnavailable);
}

// A missing, oversized or unparsable file reads as an empty log, so the next append starts a new
// one instead of failing.
QJsonArray readShutdownLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kShutdownFileMaxBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kShutdownFileMaxBytes + 1));
    return document.isArray() ? document.array() : QJsonArray{};
}

} // namespace

QString xrayRecordsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString utcTimestampNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A timer started just now yields the current reading of the monotonic clock. Such a reading is no
// date; only the difference between two of them has a meaning.
MonotonicMsClock systemMonotonicMsClock()
{
    return [] {
        QElapsedTimer timer;
        timer.start();
        return timer.msecsSinceReference();
    };
}

XrayStartTimeline::XrayStartTimeline(QString folder, MonotonicMsClock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock))
{
}

// The running flag, start time and empty list must be set before "begin" is recorded, since
// recordPhase refuses to work without the first and measures from the second.
void XrayStartTimeline::restart()
{
    m_running = true;
    m_startedMs = m_clock();
    m_startedAtUtc = utcTimestampNow();
    m_phases = QJsonArray{};
    m_nativeReady = false;
    recordPhase(QStringLiteral("begin"));
}

// Returns true only when the record reached the disk. False can mean that the phase was refused,
// but also that it was kept in memory for a later write.
bool XrayStartTimeline::recordPhase(const QString &phase, int code)
{
    if (!m_running || !phaseVocabulary().contains(phase) || m_phases.size() >= kMaxPhases)
        return false;
    if (!isAllowedPair(phase, code))
        return false;
    const qint64 elapsed = m_clock() - m_startedMs;
    if (elapsed > kMaxElapsedMs)
        return false;

    QJsonObject entry{{QStringLiteral("phase"), phase}, {QStringLiteral("elapsedMs"), elapsed}};
    if (code != 0)
        entry.insert(QStringLiteral("nativeErrorCode"), code);
    m_phases.append(entry);
    // Stays true for the later records of this run; only restart resets it.
    if (phase == QLatin1String("connected"))
        m_nativeReady = true;

    static const QStringList milestones{"begin", "core_ready", "routing_ready", "https_failed", "connected"};
    // Other phases wait in memory and go out with the next write: "ipc_ready" writes nothing by
    // itself, then "core_ready" writes both. The phase that fills the list is written at once,
    // because none can follow it.
    const bool worthWriting = code != 0 || milestones.contains(phase) || phase.startsWith(QLatin1String("core_start_"))
        || m_phases.size() == kMaxPhases;
    if (!worthWriting)
        return false;

    const QJsonObject record{{QStringLiteral("checkedAtUTC"), utcTimestampNow()},
                             {QStringLiteral("schemaVersion"), 2},
                             {QStringLiteral("startedAtUTC"), m_startedAtUtc},
                             {QStringLiteral("startedMonotonicMs"), m_startedMs},
                             {QStringLiteral("phases"), m_phases},
                             {QStringLiteral("nativeReady"), m_nativeReady}};
    bool written = writeJsonObjectFile(m_folder, kAttemptFile, record);
    // The write stands before && so that the failure file is attempted even when the attempt file
    // could not be written. The same order is used in XrayContractRecord::write.
    if (code != 0)
        written = writeJsonObjectFile(m_folder, kFailureFile, record) && written;
    return written;
}

// Replaces the whole snapshot, which also drops the failure members of an earlier attempt.
bool XrayContractRecord::arm(const QJsonObject &snapshot)
{
    m_snapshot = snapshot;
    m_armed = true;
    return write(false);
}

bool XrayContractRecord::recordFailure(const QString &phase, int code)
{
    if (!m_armed || !isRecordedFailurePhase(phase) || !isRecordedFailureCode(code))
        return false;
    // The members are added to the kept snapshot, so a second failure before the next arm
    // overwrites the first one's phase, code and time.
    m_snapshot.insert(QStringLiteral("failurePhase"), phase);
    m_snapshot.insert(QStringLiteral("nativeErrorCode"), code);
    m_snapshot.insert(QStringLiteral("observedAtUTC"), utcTimestampNow());
    return write(true);
}

bool XrayContractRecord::write(bool failure)
{
    bool written = writeJsonObjectFile(m_folder, kContractAttemptFile, m_snapshot);
    if (failure)
        written = writeJsonObjectFile(m_folder, kContractFailureFile, m_snapshot) && written;
    return written;
}

// Both are called whatever the other returns, and the results are dropped: a record that cannot be
// written does not disturb the caller.
void recordStartFailure(XrayStartTimeline &timeline, XrayContractRecord &record, const QString &phase, int code)
{
    timeline.recordPhase(phase, code);
    record.recordFailure(phase, code);
}

QString tunnelRuntimeCategory(const QSet<QString> &seen)
{
    // Order matters, as the first match wins and the specific texts precede the general ones.
    // Output with both "index out of range" and "panic:" is reported as "index-bounds", not
    // "go-panic".
    static const std::pair<const char *, const char *> priority[] = {
        {"unexpected signal during runtime execution", "unexpected-runtime-signal"},
        {"bad pointer in go heap", "bad-heap-pointer"},
        {"out of memory", "out-of-memory"},
        {"index out of range", "index-bounds"},
        {"invalid memory address", "invalid-memory"},
        {"concurrent map", "concurrent-map"},
        {"send on closed channel", "closed-channel"},
        {"close of closed channel", "closed-channel"},
        {"double close", "descriptor-lifecycle"},
        {"too many open files", "open-file-limit"},
        {"panic:", "go-panic"},
        {"fatal error:", "go-fatal"},
        {"runtime error:", "runtime-error"}};
    for (const auto &[pattern, category] : priority) {
        if (seen.contains(QLatin1String(pattern)))
            return QLatin1String(category);
    }
    return QStringLiteral("unclassified");
}

bool writeOwnedTunnelExitRecord(const QString &folder, int exitCode, bool crashExit, bool resourceBusy,
                                int retryCount, const OwnedTunnelOutputSummary &output)
{
    // The flags below are tested separately from the category, so a panic still shows in
    // panicDetected when a more specific category was chosen.
    const auto seen = [&output](const char *pattern) { return output.patternsSeen.contains(QLatin1String(pattern)); };
    const QJsonObject record{
        {QStringLiteral("event"), QStringLiteral("OwnedTunnelExited")},
        {QStringLiteral("observedAtUTC"), utcTimestampNow()},
        {QStringLiteral("exitCode"), exitCode},
        {QStringLiteral("exitStatus"), crashExit ? QStringLiteral("CrashExit") : QStringLiteral("NormalExit")},
        {QStringLiteral("resourceBusy"), resourceBusy},
        {QStringLiteral("retryCount"), retryCount},
        {QStringLiteral("runtimeCategory"), tunnelRuntimeCategory(output.patternsSeen)},
        {QStringLiteral("panicDetected"), seen("panic:")},
        {QStringLiteral("fatalDetected"), seen("fatal error:")},
        {QStringLiteral("gvisorFrameObserved"), output.patternsSeen.contains(tunnelOutputPattern::kNetworkStackModule)},
        {QStringLiteral("wintunFrameObserved"), seen("wireguard/tun") || seen("wintun")},
        {QStringLiteral("observedOutputBytes"),
         qBound<qint64>(0, output.observedBytes, std::numeric_limits<qint64>::max())}};
    return writeJsonObjectFile(folder, QStringLiteral("ky-owned-tunnel-last-exit.json"), record);
}

// Reads the whole log, adds one entry and writes everything back, so two callers at the same time
// could lose an entry.
bool appendShutdownStageRecord(const QString &folder, const QString &stage, bool confirmed, qint64 elapsedMs)
{
    QJsonArray log = readShutdownLog(folder + u'/' + kShutdownFile);
    log.append(QJsonObject{{QStringLiteral("atUTC"), utcTimestampNow()},
                           {QStringLiteral("stage"), stage},
                           {QStringLiteral("confirmed"), confirmed},
                           {QStringLiteral("elapsedMs"), elapsedMs}});
    // Drops the oldest entries from the front: with 32 stored, the new one makes 33 and the first
    // goes. A longer log is cut down in the same call.
    while (log.size() > kShutdownEntries)
        log.removeFirst();
    // The folder may not exist yet on first use; mkpath also succeeds when it is already there.
    if (!QDir().mkpath(folder))
        return false;
    return writeFileAtomically(folder + u'/' + kShutdownFile, QJsonDocument(log).toJson(QJsonDocument::Compact),
                               Durability::Unsynced);
}

} // namespace corvel
