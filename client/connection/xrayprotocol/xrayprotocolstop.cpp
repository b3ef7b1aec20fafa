// The staged stop and the watch over tun2socks of XrayProtocol.
#include "client/connection/xrayprotocol/xrayprotocol.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRemoteObjectPendingCall>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <limits>

#include "client/connection/xray/vlessendpointresolver.h"
#include "common/core/startupconstants.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"

namespace corvel {

namespace {

// The order one pass of the stop runs its stages in: the core first, so
// nothing new enters the tunnel, then its resolvers, then tun2socks itself.
constexpr int kStageOrder[] = { 1, 2, 0, 3, 4, 5, 6, 7 };

// Indexed by stage number, not by the order of running: the third entry of kStageOrder is 0 and so
// picks "tunnel", while the second is 2 and picks "DNS restore".
const char *const kStageNames[] = { "tunnel",  "core",      "DNS restore",     "routes",
                                    "tunnel interface", "DNS cache", "IPv6 protection", "traffic protection" };

} // namespace

XrayProtocol::~XrayProtocol()
{
    qDebug() << "XrayProtocol::~XrayProtocol()";
    // After a confirmed stop this finds nothing requested and returns early; after an unconfirmed
    // one m_coreRequested is still set, so the stages are tried once more.
    stop();
}

// Cancels the pending work first, then runs the confirmed stages in up to kMaxStopPasses passes.
// It blocks the calling thread throughout, and its outcome shows in the connection state and in
// isTeardownPending(), since nothing is returned.
void XrayProtocol::stop()
{
    // Keeps the object alive if a handler of the signals sent below drops the last outside
    // reference.
    const QSharedPointer<VpnProtocol> hold = sharedFromThis();
    qDebug() << "XrayProtocol::stop()";
    m_cancelled = true;
    m_liveness.stop();
    if (m_resolver) {
        m_resolver->cancel();
        m_resolver->deleteLater();
        m_resolver = nullptr;
    }
    if (m_probe) {
        m_probe->cancel();
        m_probe->deleteLater();
        m_probe = nullptr;
    }
    // The number moves as well as the flag: a continuation that kept the old number stays stale
    // whatever m_cancelled says later.
    ++m_attempt;
    stopTimeoutTimer();
    // A stop that arrives while another is running still cancels what is above, but leaves the
    // stages to the outer call.
    if (m_stopping)
        return;
    m_stopping = true;

    // Neither the core nor tun2socks was asked for, so the service is not contacted and the state
    // skips Disconnecting.
    if (!m_coreRequested && !m_processReplica) {
        setConnectionState(Vpn::Disconnected);
        m_stopping = false;
        return;
    }

    // Set before the state changes, so that a listener reacting to Disconnecting already sees the
    // teardown as pending.
    m_teardownPending = true;
    setConnectionState(Vpn::Disconnecting);
    QElapsedTimer clock;
    clock.start();
    appendShutdownStageRecord(m_recordsFolder, QStringLiteral("begin"), true, 0);
    const QSharedPointer<IpcInterfaceReplica> service = IpcClient::validInterface();

    bool confirmedAll = false;
    for (int pass = 1; pass <= kMaxStopPasses; ++pass) {
        // all_of ends the pass at the first unconfirmed stage. If tunnel fails, for example,
        // stages 1, 2 and 0 have run and 3 to 7 have not; the next pass starts again from the
        // core, so every stage must bear being asked twice.
        confirmedAll = std::all_of(std::begin(kStageOrder), std::end(kStageOrder),
                                   [this, &service](int stage) { return runStopStage(stage, service.get()); });
        if (confirmedAll)
            break;
        // The budget is looked at only between passes and never cuts one short. With the default
        // 6000 ms, a first pass that fails after 2 s is followed by another, and one that fails
        // after 7 s is not.
        if (pass == kMaxStopPasses || clock.elapsed() >= m_options.waits.stopBudgetMs)
            break;
        appendShutdownStageRecord(m_recordsFolder, QStringLiteral("stop-settle-pending"), false, clock.elapsed());
        QThread::msleep(static_cast<unsigned long>(m_options.waits.passPauseMs));
    }

    if (confirmedAll) {
        appendShutdownStageRecord(m_recordsFolder, QStringLiteral("safe-stop"), true, clock.elapsed());
        m_coreRequested = false;
        m_teardownPending = false;
        setConnectionState(Vpn::Disconnected);
    } else {
        // m_coreRequested and m_teardownPending stay set and the state stays at Disconnecting, so
        // a later stop() goes through the stages again instead of taking the early return.
        appendShutdownStageRecord(m_recordsFolder, QStringLiteral("stop-unconfirmed"), false, clock.elapsed());
        emit protocolError(ErrorCode::CorvelServiceConnectionFailed);
    }
    m_stopping = false;
}

void XrayProtocol::stopAfterServiceLoss()
{
    // Must be set before stop(), because the tunnel stage reads it to decide whether to wait for a
    // confirmation.
    m_serviceLost = true;
    stop();
}

// Runs one stage and returns true only when it is confirmed or has nothing left to do. Stage 0
// talks to the tun2socks replica, the others to the service.
bool XrayProtocol::runStopStage(int stage, IpcInterfaceReplica *service)
{
    if (stage == 0) {
        if (!m_processReplica)
            return true;
        // tun2socks ended with the service that ran it; its line, though it
        // may still look whole, is answered by no one.
        if (m_serviceLost) {
            releaseTun2Socks();
            return true;
        }
        // On failure the replica is kept, so the next pass can ask it again; it is released only
        // once the end is confirmed.
        if (!m_processReplica->isReplicaValid()
            || !confirmShutdownStage(m_processReplica->stopAndConfirm(), QLatin1String(kStageNames[0])))
            return false;
        releaseTun2Socks();
        return true;
    }
    // Without a usable service nothing can be confirmed, so the stage counts as failed rather than
    // as skipped.
    if (!service || !service->isReplicaValid())
        return false;
    const QString name = QLatin1String(kStageNames[stage]);
    switch (stage) {
    case 1: return confirmShutdownStage(service->xrayStop(), name);
    case 2: return confirmShutdownStage(service->restoreResolvers(), name);
    case 3: return confirmShutdownStage(service->clearSavedRoutes(), name);
    case 4: return confirmShutdownStage(service->deleteTun(xray_defaults::tunnelInterfaceName), name);
    case 5: return confirmShutdownStage(service->flushDns(), name);
    case 6: return confirmShutdownStage(service->StartRoutingIpv6(), name);
    case 7: return confirmShutdownStage(service->disableKillSwitch(), name);
    }
    return false;
}

void XrayProtocol::releaseTun2Socks()
{
    // The connections go before the replica, so that late output or a late end of the old process
    // cannot reach this object during the next launch.
    for (const QMetaObject::Connection &connection : std::as_const(m_processConnections))
        disconnect(connection);
    m_processConnections.clear();
    m_processReplica.reset();
}

bool XrayProtocol::confirmShutdownStage(QRemoteObjectPendingCall call, const QString &stage)
{
    QElapsedTimer clock;
    clock.start();
    // A reply that does not come within stageMs counts as not confirmed, and either outcome is
    // recorded with the time it took.
    const bool confirmed = replyConfirmed(call, m_options.waits.stageMs);
    appendShutdownStageRecord(m_recordsFolder, stage, confirmed, clock.elapsed());
    if (!confirmed)
        qWarning().noquote() << "KY shutdown not confirmed:" << stage;
    return confirmed;
}

// Decides what the end of tun2socks means: a busy device leads to another launch after a pause,
// anything else fails the connection through failAfterStop().
void XrayProtocol::onTun2SocksFinished(quint64 attempt, int exitCode, int exitStatus)
{
    if (isStale(attempt))
        return;
    const QSharedPointer<VpnProtocol> hold = sharedFromThis();
    const bool busyBefore = m_outputScanner.patternSeen(Tun2SocksOutputScanner::kResourceBusy);
    // The local copy keeps the replica alive through the waits below, even if a stop resets the
    // member meanwhile.
    if (const QSharedPointer<IpcProcessInterfaceReplica> process = m_processReplica) {
        // What tun2socks wrote last says why it ended; a read that fails
        // leaves the decision to what was seen before.
        QRemoteObjectPendingReply<QByteArray> output = process->readAllStandardOutput();
        if (output.waitForFinished(m_options.waits.replyMs) && output.error() == QRemoteObjectPendingCall::NoError)
            m_outputScanner.feed(output.returnValue(), Tun2SocksOutputScanner::StandardOutput);
        QRemoteObjectPendingReply<QByteArray> errors = process->readAllStandardError();
        if (errors.waitForFinished(m_options.waits.replyMs) && errors.error() == QRemoteObjectPendingCall::NoError)
            m_outputScanner.feed(errors.returnValue(), Tun2SocksOutputScanner::StandardOutput);
    }
    const bool busy = busyBefore || m_outputScanner.patternSeen(Tun2SocksOutputScanner::kResourceBusy);
    // Each read may wait up to replyMs, and a stop may have come in that time; the attempt is
    // therefore checked a second time before anything is recorded or relaunched.
    if (isStale(attempt))
        return;
    const bool crashed = exitStatus == QProcess::CrashExit;
    writeOwnedTunnelExitRecord(m_recordsFolder, exitCode, crashed, busy, m_busyRetryCount,
                               { m_outputScanner.patternsSeen(), static_cast<qint64>(qMin<quint64>(
                                                                     m_outputScanner.observedBytes(),
                                                                     std::numeric_limits<qint64>::max())) });

    // With a limit of 5, the first busy end raises the count to 1 and the fifth to 5; the sixth
    // finds 5 < 5 false and falls through to the failure below.
    if (busy && m_busyRetryCount < kMaxBusyRetries) {
        ++m_busyRetryCount;
        qWarning().noquote() << QStringLiteral("Tun2socks: TUN resource busy, retrying (%1/%2) in %3ms...")
                                    .arg(m_busyRetryCount)
                                    .arg(kMaxBusyRetries)
                                    .arg(m_options.waits.busyRetryMs);
        // The old replica is kept during the pause, so a stop that comes now still finds it and
        // runs its stages. That stop also makes the attempt stale, which keeps the timer from
        // launching tun2socks again.
        QTimer::singleShot(m_options.waits.busyRetryMs, this, [this, attempt] {
            if (isStale(attempt))
                return;
            const QSharedPointer<VpnProtocol> hold = sharedFromThis();
            // Has to precede the launch, which would otherwise start with the connections of the
            // ended process still in place.
            releaseTun2Socks();
            const ErrorCode result = startTun2Socks();
            if (result != ErrorCode::NoError)
                failAfterStop(result);
        });
        return;
    }

    // Cleared so that the retries used up here are not charged to a later start.
    m_busyRetryCount = 0;
    if (crashed)
        qCritical() << "Tun2socks process crashed!";
    else
        qCritical().noquote() << QStringLiteral("Tun2socks process was closed with %1 exit code").arg(exitCode);
    failAfterStop(ErrorCode::Tun2SockExecutableCrashed);
}

// A launch that was refused is not retried, unlike a busy device: it goes straight to the failure.
void XrayProtocol::onTun2SocksRefused(quint64 attempt)
{
    if (isStale(attempt))
        return;
    const QSharedPointer<VpnProtocol> hold = sharedFromThis();
    m_busyRetryCount = 0;
    qCritical() << "Tun2socks could not be started";
    failAfterStop(ErrorCode::Tun2SockExecutableMissing);
}

} // namespace corvel
