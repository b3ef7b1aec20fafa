#include "client/connection/ipcconnectionservice.h"

#include <QRemoteObjectPendingCallWatcher>

#include "common/ipc/ipcclient.h"
#include "common/ipc/messageframing.h"
#include "common/ipc/rep_ipc_interface_replica.h"

namespace corvel {

namespace {

using Replica = QSharedPointer<IpcInterfaceReplica>;

// The answer of a waited-for call; false when it failed or came too late.
// Waited for in an event loop, not on the socket alone: the tunnel's own
// events that arrive meanwhile (its process ending, its teardown) are handled
// before the user's disconnect lifts the block. Waiting on the socket alone
// left the block in place after a disconnect under load.
bool answered(QRemoteObjectPendingReply<bool> reply)
{
    return reply.waitForFinished(ConnectionService::kReplyTimeoutMs) && reply.error() == QRemoteObjectPendingCall::NoError
        && reply.returnValue();
}

// A longer list would cost the connection to the service: it goes in parts.
template<typename Send>
void sendRoutesInParts(const QStringList &addresses, Send send)
{
    for (qsizetype from = 0; from < addresses.size(); from += kMaxRoutesPerCall) {
        const QStringList part = addresses.mid(from, kMaxRoutesPerCall);
        IpcClient::withInterface([&](const Replica &replica) { send(*replica, part); });
    }
}

bool waitedCall(const std::function<QRemoteObjectPendingReply<bool>(IpcInterfaceReplica &)> &call)
{
    bool result = false;
    IpcClient::withInterface([&](const Replica &replica) { result = answered(call(*replica)); });
    return result;
}

// A call whose answer is read on the socket itself; the events that came
// meanwhile are handled before it returns, as in the wait above.
bool askedCall(const char *slotName)
{
    return IpcClient::ask(slotName, ConnectionService::kReplyTimeoutMs);
}

} // namespace

bool IpcConnectionService::isReachable()
{
    bool reachable = false;
    IpcClient::withInterface([&](const Replica &) { reachable = true; });
    return reachable;
}

quint64 IpcConnectionService::serviceConnection()
{
    return IpcClient::connectionsMade();
}

bool IpcConnectionService::flushDns()
{
    return askedCall("flushDns");
}

bool IpcConnectionService::clearSavedRoutes()
{
    return askedCall("clearSavedRoutes");
}

bool IpcConnectionService::refreshKillSwitch(bool enabled)
{
    return waitedCall([enabled](IpcInterfaceReplica &replica) { return replica.refreshKillSwitch(enabled); });
}

bool IpcConnectionService::releaseKillSwitch()
{
    return waitedCall([](IpcInterfaceReplica &replica) { return replica.releaseKillSwitch(); });
}

bool IpcConnectionService::isKillSwitchHeld()
{
    return askedCall("isKillSwitchHeld");
}

bool IpcConnectionService::isHeldBlockAnotherUsers()
{
    return askedCall("isHeldBlockAnotherUsers");
}

bool IpcConnectionService::restoreIpv6Routing()
{
    return waitedCall([](IpcInterfaceReplica &replica) { return replica.StartRoutingIpv6(); });
}

void IpcConnectionService::routeAddList(const QString &gateway, const QStringList &addresses)
{
    sendRoutesInParts(addresses, [&](IpcInterfaceReplica &replica, const QStringList &part) {
        replica.routeAddList(gateway, part);
    });
}

void IpcConnectionService::routeDeleteList(const QString &gateway, const QStringList &addresses)
{
    sendRoutesInParts(addresses, [&](IpcInterfaceReplica &replica, const QStringList &part) {
        replica.routeDeleteList(gateway, part);
    });
}

void IpcConnectionService::flushDnsLater(QObject *context, std::function<void(bool flushed)> done)
{
    bool sent = false;
    IpcClient::withInterface([&](const Replica &replica) {
        auto *watcher = new QRemoteObjectPendingCallWatcher(replica->flushDns(), context);
        QObject::connect(watcher, &QRemoteObjectPendingCallWatcher::finished, context, [watcher, done] {
            done(watcher->error() == QRemoteObjectPendingCall::NoError && watcher->returnValue().toBool());
            watcher->deleteLater();
        });
        sent = true;
    });
    if (!sent)
        done(false);
}

void IpcConnectionService::connectNetworkEvents(QObject *receiver, const char *slot)
{
    IpcClient::withInterface([&](const Replica &replica) {
        const auto type = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
        QObject::connect(replica.data(), SIGNAL(networkChanged()), receiver, slot, type);
        QObject::connect(replica.data(), SIGNAL(wakeup()), receiver, slot, type);
    });
}

} // namespace corvel
