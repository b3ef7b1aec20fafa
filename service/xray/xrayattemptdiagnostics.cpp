#include "service/xray/xrayattemptdiagnostics.h"

#include <QDateTime>

#include "common/records/jsonobjectfile.h"
#include "service/xray/corelogclassifier.h"
#include "service/xray/phaseline.h"

namespace corvel {

namespace {

QString utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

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
    ++m_generation;
    m_attemptTimer.start();
    m_events = {};
    m_socketBindings = {};
    m_stages = {};
    m_phaseEvents = {};
    m_configShape = {};
    m_socketBindingsObserved = 0;
    m_startedAtUtc = utcNow();
    return write(false);
}

bool XrayAttemptDiagnostics::isCurrent(quint64 generation) const
{
    return m_attemptTimer.isValid() && generation == m_generation;
}

qint64 XrayAttemptDiagnostics::elapsedMs() const
{
    return m_attemptTimer.isValid() ? m_attemptTimer.elapsed() : 0;
}

bool XrayAttemptDiagnostics::recordCoreEvent(const QString &category, quint64 generation)
{
    if (!isCurrent(generation))
        return false;
    if (isStageCategory(category)) {
        if (hasEntry(m_stages, category))
            return false;
        if (m_stages.size() < kMaxStages)
            m_stages.append(categoryEntry(category, elapsedMs()));
        return write(false);
    }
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

QJsonObject XrayAttemptDiagnostics::bindingEntry(const SocketBindingObservation &o, qint64 elapsedMs)
{
    QJsonObject entry {
        { QStringLiteral("elapsedMs"), elapsedMs },
        { QStringLiteral("selectedIdx"), o.selectedIdx },
        { QStringLiteral("peerBestIdx"), o.peerBestIdx },
        { QStringLiteral("peerBestLookupStatus"), o.peerBestLookupStatus },
        { QStringLiteral("bindAttempted"), o.bindAttempted },
        { QStringLiteral("socketFamily"), o.socketFamily },
        { QStringLiteral("familyQueryResult"), o.familyQueryResult },
        { QStringLiteral("familyQueryWSAError"), o.familyQueryWSAError },
        { QStringLiteral("ipv4SetResult"), o.ipv4SetResult },
        { QStringLiteral("ipv4SetWSAError"), o.ipv4SetWSAError },
        { QStringLiteral("ipv6SetResult"), o.ipv6SetResult },
        { QStringLiteral("ipv6SetWSAError"), o.ipv6SetWSAError },
        { QStringLiteral("ipv4GetResult"), o.ipv4GetResult },
        { QStringLiteral("ipv4GetWSAError"), o.ipv4GetWSAError },
        { QStringLiteral("ipv6GetResult"), o.ipv6GetResult },
        { QStringLiteral("ipv6GetWSAError"), o.ipv6GetWSAError },
        { QStringLiteral("applicableBindFailed"), o.applicableBindFailed },
    };
    if (o.selectedIdx > 0 && o.peerBestLookupStatus == 0 && o.peerBestIdx > 0)
        entry.insert(QStringLiteral("selectedMatchesPeerBest"), o.selectedIdx == o.peerBestIdx);
    if (o.ipv4GetResult == 0)
        entry.insert(QStringLiteral("ipv4ReadbackIdx"), o.ipv4ReadbackIdx);
    if (o.ipv6GetResult == 0)
        entry.insert(QStringLiteral("ipv6ReadbackIdx"), o.ipv6ReadbackIdx);
    return entry;
}

bool XrayAttemptDiagnostics::recordSocketBinding(const SocketBindingObservation &observation, quint64 generation)
{
    if (!isCurrent(generation))
        return false;
    ++m_socketBindingsObserved;
    if (m_socketBindings.size() >= kMaxSocketBindings)
        return false;
    m_socketBindings.append(bindingEntry(observation, elapsedMs()));
    if (observation.applicableBindFailed && m_events.size() < kMaxEvents)
        m_events.append(categoryEntry(QStringLiteral("core_socket_bind_option_failed"), elapsedMs()));
    return write(observation.applicableBindFailed);
}

bool XrayAttemptDiagnostics::recordConfigShape(const XrayConfigShape &shape)
{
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
    const bool attemptWritten = writeJsonObjectFile(m_directory, QLatin1String(kXrayCoreAttemptFile), object);
    if (!failure)
        return attemptWritten;
    const bool failureWritten = writeJsonObjectFile(m_directory, QLatin1String(kXrayCoreFailureFile), object);
    return attemptWritten && failureWritten;
}

} // namespace corvel
