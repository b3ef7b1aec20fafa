#include "client/ui/cancelprepareprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRemoteObjectPendingCall>
#include <QThread>
#include <QTimer>

#include <memory>

#include "client/connection/openvpn/openvpnprotocol.h"
#include "client/ui/privateprobes.h"
#include "client/ui/singleinstance.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/ownedadapter/ownedadapterstate.h"

namespace corvel {

namespace {

constexpr int kEventSliceMs = 50;
constexpr int kPauseMs = 10;

// The service's answer on the owned adapter, when it came in time and
// without a call error.
std::optional<QVariantMap> askAdapterState(IpcInterfaceReplica &service, int waitMs)
{
    QRemoteObjectPendingCall reply = service.ownedOpenVpnAdapterState();
    if (!reply.waitForFinished(waitMs) || reply.error() != QRemoteObjectPendingCall::NoError)
        return std::nullopt;
    // A reply of another type is an empty map, which no rule accepts.
    return reply.returnValue().toMap();
}

bool isFreeAdapter(const OwnedOpenVpnAdapterState &state)
{
    return state.valid && !state.hasOwner;
}

} // namespace

int CancelPrepareProbe::run(const std::function<void(const QString &)> &print)
{
    if (isAnotherInstanceRunning())
        return kAnotherInstanceRunning;

    const QSharedPointer<IpcInterfaceReplica> service = IpcClient::Interface();
    if (!service || !service->isReplicaValid())
        return kNoService;

    const std::optional<QVariantMap> before = askAdapterState(*service, m_waits.serviceReplyMs);
    if (!before)
        return kNoStateAnswer;
    if (!isFreeAdapter(parseOwnedAdapterState(*before)))
        return kAdapterNotFree;

    auto protocol = std::make_unique<OpenVpnProtocol>(QJsonObject());
    const Result result = cancelPreparation(protocol.get());
    print(ownedTapCancelPrepareLine(result.passed(), result.cancelDuringPreparing, result.cleanupConfirmed));
    // Its destructor runs its own cleanup once the answer is out.
    protocol.reset();
    return result.passed() ? 0 : kNotPassed;
}

CancelPrepareProbe::Result CancelPrepareProbe::cancelPreparation(OpenVpnProtocol *openVpn) const
{
    Result result;

    // The preparation waits for the service in nested event processing, so
    // this fires inside it when the service takes its time. The timer goes
    // with this call: it never fires into a finished result.
    QTimer cancel;
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, openVpn, [openVpn, &result] {
        result.fired = true;
        result.cancelDuringPreparing = openVpn->connectionState() == Vpn::Preparing;
        openVpn->stop();
    });
    cancel.start(m_waits.cancelAfterMs);
    result.prepareFailed = openVpn->prepare() != ErrorCode::NoError;
    openVpn->stop();

    QElapsedTimer cleanup;
    cleanup.start();
    while (openVpn->isTeardownPending() && cleanup.elapsed() < m_waits.cleanupMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);
        QThread::msleep(kPauseMs);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);

    QVariantMap after;
    if (const QSharedPointer<IpcInterfaceReplica> service = IpcClient::Interface())
        after = askAdapterState(*service, m_waits.serviceReplyMs).value_or(QVariantMap());
    result.cleanupConfirmed = isFreeAdapter(parseOwnedAdapterState(after)) && !openVpn->isTeardownPending();
    return result;
}

} // namespace corvel
