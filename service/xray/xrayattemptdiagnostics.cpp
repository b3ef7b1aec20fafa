/*
 * Keeps the picture of one start attempt in memory as JSON lists and rewrites it to disk whenever
 * a report is accepted. An attempt opens with a new generation number and empty lists; core
 * events, phase events and socket bindings carry the generation they belong to and are dropped
 * when it is not the current one. Accepted reports end in write(), which builds the whole record
 * afresh, so a file never depends on what it held before. A false return can mean a dropped
 * report, a missing folder or a failed write, so it does not tell these apart.
 */
#include "service/xray/xrayattemptdiagnostics.h"

#include <QDateTime>

#include <sys/socket.h>

#include "common/records/jsonobjectfile.h"
#include "service/xray/corelogclassifier.h"
#include "service/xray/phaseline.h"

namespace corvel {

namespace {

QString utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A null failureClass matches on the category alone, as stages need; phase events pass both, so
// one phase may appear once for each failure class.
bool hasEntry(const QJsonArray &list, const QString &category, const QString &failureClass = {})
{
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("category")).toString() == category
            && (failureClass.isNull() || entry.value(QLatin1String("failureClass")).toString() == failureClass))
            return true;
    }
    return false;
}

QJsonObject categoryEntry(const QString &category, qint64 elapsedMs)
{
    return { { QStringLiteral("category"), category }, { QStringLiteral("elapsedMs"), elapsedMs } };
}

} // namespace

bool XrayAttemptDiagnostics::beginAttempt(const QString &folder)
{
    if (!folder.isEmpty())
        m_directory = folder;
    // Reports still on their way from the previous attempt carry the old number and fail
    // isCurrent() from here on.
    ++m_generation;
    m_attemptTimer.start();
    m_events = {};
    m_socketBindings = {};
    m_stages = {};
    m_phaseEvents = {};
    m_configShape = {};
    // The registration count and the supported-report flags are not reset here: they describe the
    // loaded core and carry over into the new attempt's record.
    m_socketBindingsObserved = 0;
    m_startedAtUtc = utcNow();
    // Only the attempt file is replaced; a failure file from an earlier attempt stays until the
    // next failure overwrites it.
    return write(false);
}

bool XrayAttemptDiagnostics::isCurrent(quint64 generation) const
{
    // The timer is invalid until the first beginAttempt(), so a report with generation 0 is
    // refused then, although m_generation is 0 as well.
    return m_attemptTimer.isValid() && generation == m_generation;
}

qint64 XrayAttemptDiagnostics::elapsedMs() const
{
    // QElapsedTimer gives no defined result before it is started, hence the 0.
    return m_attemptTimer.isValid() ? m_attemptTimer.elapsed() : 0;
}

bool XrayAttemptDiagnostics::recordCoreEvent(const QString &category, quint64 generation)
{
    if (!isCurrent(generation))
        return false;
    if (isStageCategory(category)) {
        // A stage keeps the time of its first report; repeats are dropped without a write.
        if (hasEntry(m_stages, category))
            return false;
        if (m_stages.size() < kMaxStages)
            m_stages.append(categoryEntry(category, elapsedMs()));
        return write(false);
    }
    // Of the remaining categories only failures and the cancellation are kept. Unlike stages they
    // are not checked for duplicates, so a repeated failure takes another of the 16 places.
    const bool failure = isFailureCategory(category);
    if (m_events.size() >= kMaxEvents || !(failure || category == QLatin1String(kCoreAttemptCancelled)))
        return false;
    m_events.append(categoryEntry(category, elapsedMs()));
    return write(failure);
}

bool XrayAttemptDiagnostics::recordPhaseEvent(const QString &phase, const QString &failureClass, quint64 generation)
{
    if (!isCurrent(generation) || !isPhaseName(phase) || !isFailureClassName(failureClass))
        return false;
    const bool failed = phase.endsWith(QLatin1String("_failed"));
    // The phase name and the class must agree: a "_failed" phase with class "none" gives true ==
    // true and is refused, and so is any other phase with a real class (false == false).
    if ((failureClass == QLatin1String("none")) == failed)
        return false;
    if (hasEntry(m_phaseEvents, phase, failureClass) || m_phaseEvents.size() >= kMaxPhaseEvents)
        return false;
    m_phaseEvents.append(QJsonObject { { QStringLiteral("category"), phase },
                                       { QStringLiteral("failureClass"), failureClass },
                                       { QStringLiteral("elapsedMs"), elapsedMs() },
                                       { QStringLiteral("originBound"), true } });
    return write(failed);
}

bool SocketBindingObservation::applicableBindFailed() const
{
    // The order of the tests matters: each optional is checked before its result is read, and the
    // family's value only once its query succeeded. A socket whose family is unknown therefore
    // does not count as a failed bind.
    return bind && !bind->ok() && family && family->ok() && (**family == AF_INET || **family == AF_INET6);
}

namespace {

// The record keeps the numbers its readers parse: a call's result as 0 or
// -1 with its error number beside it, an address family as 2 (IPv4) or 23
// (IPv6), and the peer's route look-up as -1 (not made), 0 (found) or 1168
// (no route). The one bind and the one read-back answer for both families'
// entries.
constexpr qint32 kRecordIpv4Family = 2;
constexpr qint32 kRecordIpv6Family = 23;
constexpr qint32 kRecordNoRoute = 1168;

// A call that was not made also gives -1, but callError() then gives 0; a call that failed brings
// its own error number.
template<typename Answer>
qint32 callResult(const std::optional<Answer> &answer)
{
    return answer && answer->ok() ? 0 : -1;
}

template<typename Answer>
qint32 callError(const std::optional<Answer> &answer)
{
    return answer && !answer->ok() ? qint32(answer->failure().errorNumber()) : 0;
}

// Gives 0 when the family was not asked for or the query failed. On Linux AF_INET6 is 10 and is
// recorded as 23; families other than the two IP ones keep the system's number.
qint32 recordFamily(const std::optional<platform::Result<int>> &family)
{
    if (!family || !family->ok())
        return 0;
    if (**family == AF_INET)
        return kRecordIpv4Family;
    if (**family == AF_INET6)
        return kRecordIpv6Family;
    return **family;
}

} // namespace

QJsonObject XrayAttemptDiagnostics::bindingEntry(const SocketBindingObservation &o, qint64 elapsedMs)
{
    // Without a look-up the status is -1 whatever the index says. After one, index 3 gives 0,
    // while -1 or 0 gives 1168, since a real interface index is positive.
    const qint32 lookupStatus = !o.peerLookedUp ? -1 : o.peerBestIdx > 0 ? 0 : kRecordNoRoute;
    QJsonObject entry {
        { QStringLiteral("elapsedMs"), elapsedMs },
        { QStringLiteral("selectedIdx"), o.selectedIdx },
        { QStringLiteral("peerBestIdx"), o.peerBestIdx },
        { QStringLiteral("peerBestLookupStatus"), lookupStatus },
        { QStringLiteral("bindAttempted"), o.bind.has_value() },
        { QStringLiteral("socketFamily"), recordFamily(o.family) },
        { QStringLiteral("familyQueryResult"), callResult(o.family) },
        { QStringLiteral("familyQueryWSAError"), callError(o.family) },
        { QStringLiteral("ipv4SetResult"), callResult(o.bind) },
        { QStringLiteral("ipv4SetWSAError"), callError(o.bind) },
        { QStringLiteral("ipv6SetResult"), callResult(o.bind) },
        { QStringLiteral("ipv6SetWSAError"), callError(o.bind) },
        { QStringLiteral("ipv4GetResult"), callResult(o.boundIndex) },
        { QStringLiteral("ipv4GetWSAError"), callError(o.boundIndex) },
        { QStringLiteral("ipv6GetResult"), callResult(o.boundIndex) },
        { QStringLiteral("ipv6GetWSAError"), callError(o.boundIndex) },
        { QStringLiteral("applicableBindFailed"), o.applicableBindFailed() },
    };
    // The key is left out when either side is unknown, so a reader can tell "no match" from
    // "cannot say". Selected 2 with peer best 3 writes false.
    if (o.selectedIdx > 0 && lookupStatus == 0)
        entry.insert(QStringLiteral("selectedMatchesPeerBest"), o.selectedIdx == o.peerBestIdx);
    if (o.boundIndex && o.boundIndex->ok()) {
        entry.insert(QStringLiteral("ipv4ReadbackIdx"), **o.boundIndex);
        entry.insert(QStringLiteral("ipv6ReadbackIdx"), **o.boundIndex);
    }
    return entry;
}

bool XrayAttemptDiagnostics::recordSocketBinding(const SocketBindingObservation &observation, quint64 generation)
{
    if (!isCurrent(generation))
        return false;
    // Counted before the cap, so the record shows how many sockets went unlisted: after 20 sockets
    // it holds 20 observed and 16 recorded. Past the cap nothing is written here, so the file
    // shows the higher count only after the next change that writes.
    ++m_socketBindingsObserved;
    if (m_socketBindings.size() >= kMaxSocketBindings)
        return false;
    m_socketBindings.append(bindingEntry(observation, elapsedMs()));
    const bool bindFailed = observation.applicableBindFailed();
    // The failed bind is also listed as an event, beside the core's own failures. With the event
    // list full the entry is left out, but the failure record is still written.
    if (bindFailed && m_events.size() < kMaxEvents)
        m_events.append(categoryEntry(QStringLiteral("core_socket_bind_option_failed"), elapsedMs()));
    return write(bindFailed);
}

bool XrayAttemptDiagnostics::recordConfigShape(const XrayConfigShape &shape)
{
    // Replaces the shape as a whole and takes no generation. It has to follow beginAttempt(),
    // which empties it.
    m_configShape = {
        { QStringLiteral("vlessOutboundCount"), shape.vlessOutboundCount },
        { QStringLiteral("sendThroughPresent"), shape.sendThroughPresent },
        { QStringLiteral("sendThroughLoopback"), shape.sendThroughLoopback },
        { QStringLiteral("socketInterfacePresent"), shape.socketInterfacePresent },
        { QStringLiteral("socketInterfaceMatchesChosen"), shape.socketInterfaceMatchesChosen },
        { QStringLiteral("muxEnabled"), shape.muxEnabled },
        { QStringLiteral("customSocketOptionsPresent"), shape.customSocketOptionsPresent },
    };
    return write(false);
}

bool XrayAttemptDiagnostics::setControllerRegistrationCalls(qint32 calls)
{
    m_controllerRegistrationCalls = calls;
    return write(false);
}

void XrayAttemptDiagnostics::setCoreReports(bool socketCallbacks, bool phaseLines)
{
    m_socketCallbacksSupported = socketCallbacks;
    m_phaseLinesSupported = phaseLines;
}

QJsonObject XrayAttemptDiagnostics::record() const
{
    // Both counters are cast because QJsonValue has no unsigned 64-bit form. The observed time is
    // taken on each call, so two records of the same state differ in it.
    return {
        { QStringLiteral("schemaVersion"), 1 },
        { QStringLiteral("startedAtUTC"), m_startedAtUtc },
        { QStringLiteral("startedMonotonicMs"), m_attemptTimer.isValid() ? m_attemptTimer.msecsSinceReference() : 0 },
        { QStringLiteral("observedAtUTC"), utcNow() },
        { QStringLiteral("events"), m_events },
        { QStringLiteral("generation"), qint64(m_generation) },
        { QStringLiteral("socketBindingSchemaVersion"), 1 },
        { QStringLiteral("phaseOriginSchemaVersion"), 1 },
        { QStringLiteral("phaseLinesSupported"), m_phaseLinesSupported },
        { QStringLiteral("phaseEvents"), m_phaseEvents },
        { QStringLiteral("socketCallbacksSupported"), m_socketCallbacksSupported },
        { QStringLiteral("controllerRegistrationCalls"), m_controllerRegistrationCalls },
        { QStringLiteral("stages"), m_stages },
        { QStringLiteral("configShape"), m_configShape },
        { QStringLiteral("socketBindingsObserved"), qint64(m_socketBindingsObserved) },
        { QStringLiteral("socketBindingsRecorded"), m_socketBindings.size() },
        { QStringLiteral("socketBindings"), m_socketBindings },
    };
}

bool XrayAttemptDiagnostics::write(bool failure)
{
    if (m_directory.isEmpty())
        return false;
    const QJsonObject object = record();
    // Both files get the same object, so their contents agree, and the failure file is still tried
    // when the attempt file could not be written.
    const bool attemptWritten = writeJsonObjectFile(m_directory, QLatin1String(kXrayCoreAttemptFile), object);
    if (!failure)
        return attemptWritten;
    const bool failureWritten = writeJsonObjectFile(m_directory, QLatin1String(kXrayCoreFailureFile), object);
    return attemptWritten && failureWritten;
}

} // namespace corvel
