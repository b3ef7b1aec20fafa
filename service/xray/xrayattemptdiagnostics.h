#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "platform/faults/result.h"

namespace corvel {

inline constexpr char kXrayCoreAttemptFile[] = "ky-xray-core-last-attempt.json";
inline constexpr char kXrayCoreFailureFile[] = "ky-xray-core-last-failure.json";

// What the socket callback saw and did for one socket of the core.
struct SocketBindingObservation
{
    qint32 selectedIdx = 0;
    // Whether the route to the peer was looked up, and the interface it
    // leaves through (-1 when none was found).
    bool peerLookedUp = false;
    qint32 peerBestIdx = -1;
    // The bind to the selected interface, which covers every family, when
    // one was tried; the socket's family (AF_INET...) and the interface it
    // is bound to afterwards, as asked.
    std::optional<platform::Status> bind;
    std::optional<platform::Result<int>> family;
    std::optional<platform::Result<int>> boundIndex;

    // The bind failed on a socket of a family it applies to.
    bool applicableBindFailed() const;
};

// The shape of the configuration handed to the core.
struct XrayConfigShape
{
    qint32 vlessOutboundCount = 0;
    bool sendThroughPresent = false;
    bool sendThroughLoopback = false;
    bool socketInterfacePresent = false;
    bool socketInterfaceMatchesChosen = false;
    bool muxEnabled = false;
    bool customSocketOptionsPresent = false;
};

// The picture of the current start attempt of the proxy core, kept in two
// files of its folder: the attempt record, rewritten at every change, and the
// failure record, rewritten when the change is a failure. Reports of another
// attempt change nothing; every list is capped. Not thread-safe: the runner
// calls it on its main thread under its mutex.
class XrayAttemptDiagnostics
{
public:
    static constexpr int kMaxStages = 4;
    static constexpr int kMaxEvents = 16;
    static constexpr int kMaxPhaseEvents = 16;
    static constexpr int kMaxSocketBindings = 16;

    // An empty folder keeps the one given before (none: memory only).
    bool beginAttempt(const QString &folder);
    bool recordCoreEvent(const QString &category, quint64 generation);
    bool recordPhaseEvent(const QString &phase, const QString &failureClass, quint64 generation);
    bool recordSocketBinding(const SocketBindingObservation &observation, quint64 generation);
    bool recordConfigShape(const XrayConfigShape &shape);
    bool setControllerRegistrationCalls(qint32 calls);
    // Which reports the loaded core makes at all; kept across attempts and
    // written with the next record. A report the core never makes is not
    // missing from an attempt: the record says it is not supported.
    void setCoreReports(bool socketCallbacks, bool phaseLines);
    // Writes the attempt record, and with failure also the failure record;
    // true when every file asked for was written.
    bool write(bool failure);

    QJsonObject record() const;
    quint64 generation() const { return m_generation; }
    QString directory() const { return m_directory; }

private:
    bool isCurrent(quint64 generation) const;
    qint64 elapsedMs() const;
    static QJsonObject bindingEntry(const SocketBindingObservation &observation, qint64 elapsedMs);

    QString m_directory;
    QString m_startedAtUtc;
    QJsonArray m_events;
    QJsonArray m_stages;
    QJsonArray m_phaseEvents;
    QJsonObject m_configShape;
    qint32 m_controllerRegistrationCalls = 0;
    bool m_socketCallbacksSupported = true;
    bool m_phaseLinesSupported = true;
    QJsonArray m_socketBindings;
    quint64 m_socketBindingsObserved = 0;
    QElapsedTimer m_attemptTimer;
    quint64 m_generation = 0;
};

} // namespace corvel
