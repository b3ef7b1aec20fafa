/*
 * Forwards one client's calls to the shared IpcServer, adding the peer's user id for all but
 * flushDns and resetIpStack. A call takes one of three ways: onDispatcher runs it on the target's
 * thread, inDispatcherTurn runs it on this thread while holding the dispatcher's turn, and waiting
 * runs it here under a budget share. The first two take the user's turn beforehand and give it
 * back afterwards. Each method with a result also names the value its client gets when the call is
 * not run. Signals travel the other way, from the target out through this object.
 */
#include "service/host/ipcinterfacefront.h"

#include "service/ipc/dispatcherturn.h"
#include "service/ipc/ipcserver.h"
#include "service/ipc/threadcall.h"

namespace corvel {

IpcInterfaceFront::IpcInterfaceFront(IpcServer *dispatcher, quint32 peerUserId, quint64 connection, QObject *parent)
    : IpcInterfaceSource(parent)
    , target(dispatcher)
    , userId(peerUserId)
    , connection(connection)
{
    // Signal to signal, with Qt's default connection type: one emitted on a thread other than this
    // object's is queued to this object's thread.
    connect(dispatcher, &IpcInterfaceSource::connectionLose, this, &IpcInterfaceSource::connectionLose);
    connect(dispatcher, &IpcInterfaceSource::networkChanged, this, &IpcInterfaceSource::networkChanged);
    connect(dispatcher, &IpcInterfaceSource::wakeup, this, &IpcInterfaceSource::wakeup);
}

template<typename Result>
Result IpcInterfaceFront::resultOf(void (IpcInterfaceFront::*run)(const std::function<void()> &), Result refused,
                                   const std::function<Result()> &call)
{
    // Starts as the refused value, so a runner that gives up without running the call leaves it in
    // place: createPrivilegedProcess then returns -1. The lambda writes to this local by
    // reference, so a runner may return only once the call has finished or will no longer run.
    Result result = refused;
    (this->*run)([&result, &call] { result = call(); });
    return result;
}

template<typename Result>
Result IpcInterfaceFront::onDispatcher(Result refused, const std::function<Result()> &call)
{
    // The parameter type of resultOf selects the void overload here, so this does not call itself.
    return resultOf<Result>(&IpcInterfaceFront::onDispatcher, refused, call);
}

void IpcInterfaceFront::onDispatcher(const std::function<void()> &call)
{
    UserTurns &turns = target->userTurns();
    // A turn that was not taken must not be given back, hence the early return.
    if (!turns.take(userId, abandon))
        return;
    // Blocks until the call has run or abandon ends the wait. The user's turn is given back in
    // both cases, or the user's later calls would be held up.
    runOnThreadOf(target, call, abandon);
    turns.give(userId);
}

template<typename Result>
Result IpcInterfaceFront::inDispatcherTurn(Result refused, const std::function<Result()> &call)
{
    return resultOf<Result>(&IpcInterfaceFront::inDispatcherTurn, refused, call);
}

void IpcInterfaceFront::inDispatcherTurn(const std::function<void()> &call)
{
    DispatcherTurn *turn = target->dispatcherTurn();
    // Decided before the user's turn is taken, because onDispatcher takes that turn itself and it
    // would otherwise be taken twice.
    if (!turn) {
        onDispatcher(call);
        return;
    }
    UserTurns &turns = target->userTurns();
    // The user's turn comes first and the dispatcher's second, so a user's calls wait among
    // themselves before they compete with other users' calls. They are given back in reverse
    // order.
    if (!turns.take(userId, abandon))
        return;
    // When this wait is abandoned the call is skipped, but the user's turn taken above is still
    // given back below.
    if (turn->take(abandon)) {
        call();
        turn->give();
    }
    turns.give(userId);
}

template<typename Result>
Result IpcInterfaceFront::waiting(const char *kind, Result refused, const std::function<Result()> &call)
{
    // The share lives until the call has returned. A second call of the same kind is answered with
    // refused at once instead of queuing, and no turn is taken, so a slow call here does not hold
    // up the dispatcher.
    const CallBudget::Share share = target->callBudget().take(userId, kind);
    return share ? call() : refused;
}

int IpcInterfaceFront::createPrivilegedProcess()
{
    // Here -1 stands for a call that was given up.
    return onDispatcher<int>(-1, [this] { return target->createPrivilegedProcess(userId); });
}

int IpcInterfaceFront::routeAddList(const QString &gw, const QStringList &ips)
{
    // A call that never ran added no routes, so it reports 0. Capturing the arguments by reference
    // works because inDispatcherTurn does not return while the call can still run.
    return inDispatcherTurn<int>(0, [&] { return target->routeAddList(gw, ips, userId); });
}

bool IpcInterfaceFront::clearSavedRoutes()
{
    return inDispatcherTurn<bool>(false, [this] { return target->clearSavedRoutes(userId); });
}

bool IpcInterfaceFront::routeDeleteList(const QString &gw, const QStringList &ip)
{
    return inDispatcherTurn<bool>(false, [&] { return target->routeDeleteList(gw, ip, userId); });
}

bool IpcInterfaceFront::flushDns()
{
    return onDispatcher<bool>(false, [this] { return target->flushDns(); });
}

void IpcInterfaceFront::resetIpStack()
{
    // Has no result, so a client cannot tell a reset that was given up from one that ran; the same
    // holds for cleanUp, setLogsEnabled and clearLogs.
    inDispatcherTurn([this] { target->resetIpStack(); });
}

bool IpcInterfaceFront::checkAndInstallDriver()
{
    return waiting<bool>("checkAndInstallDriver", false, [this] { return target->checkAndInstallDriver(userId); });
}

QStringList IpcInterfaceFront::getTapList()
{
    // An empty list can also mean that another getTapList of this user was under way, not only
    // that the target found nothing.
    return waiting<QStringList>("getTapList", {}, [this] { return target->getTapList(userId); });
}

bool IpcInterfaceFront::releaseOwnedOpenVpnAdapter(const QString &expectedGuid)
{
    return waiting<bool>("releaseOwnedOpenVpnAdapter", false,
                         [&] { return target->releaseOwnedOpenVpnAdapter(expectedGuid, userId); });
}

QVariantMap IpcInterfaceFront::ownedOpenVpnAdapterState()
{
    // An empty map is the refused value here and in prepareOwnedOpenVpnAdapter.
    return waiting<QVariantMap>("ownedOpenVpnAdapterState", {},
                                [this] { return target->ownedOpenVpnAdapterState(userId); });
}

QVariantMap IpcInterfaceFront::prepareOwnedOpenVpnAdapter()
{
    return waiting<QVariantMap>("prepareOwnedOpenVpnAdapter", {},
                                [this] { return target->prepareOwnedOpenVpnAdapter(userId); });
}

bool IpcInterfaceFront::releaseOwnedOpenVpnAdapterLease(const QString &leaseId)
{
    return waiting<bool>("releaseOwnedOpenVpnAdapterLease", false,
                         [&] { return target->releaseOwnedOpenVpnAdapterLease(leaseId, userId); });
}

void IpcInterfaceFront::cleanUp()
{
    inDispatcherTurn([this] { target->cleanUp(userId); });
}

void IpcInterfaceFront::setLogsEnabled(bool enabled)
{
    inDispatcherTurn([this, enabled] { target->setLogsEnabled(enabled, userId); });
}

void IpcInterfaceFront::clearLogs()
{
    inDispatcherTurn([this] { target->clearLogs(userId); });
}

bool IpcInterfaceFront::createTun(const QString &dev, const QString &subnet)
{
    return inDispatcherTurn<bool>(false, [&] { return target->createTun(dev, subnet, userId); });
}

bool IpcInterfaceFront::deleteTun(const QString &dev)
{
    return inDispatcherTurn<bool>(false, [&] { return target->deleteTun(dev, userId); });
}

bool IpcInterfaceFront::StartRoutingIpv6()
{
    return inDispatcherTurn<bool>(false, [this] { return target->StartRoutingIpv6(userId); });
}

bool IpcInterfaceFront::StopRoutingIpv6()
{
    return inDispatcherTurn<bool>(false, [this] { return target->StopRoutingIpv6(userId); });
}

bool IpcInterfaceFront::disableKillSwitch()
{
    // False may mean that the target failed or that the call was given up before it ran; the other
    // kill switch calls below share this.
    return onDispatcher<bool>(false, [this] { return target->disableKillSwitch(userId); });
}

bool IpcInterfaceFront::releaseKillSwitch()
{
    return onDispatcher<bool>(false, [this] { return target->releaseKillSwitch(userId); });
}

bool IpcInterfaceFront::isKillSwitchHeld()
{
    // Answered on this thread when there is a dispatcher's turn, unlike isHeldBlockAnotherUsers,
    // which is handed to the target's thread.
    return inDispatcherTurn<bool>(false, [this] { return target->isKillSwitchHeld(userId); });
}

bool IpcInterfaceFront::isHeldBlockAnotherUsers()
{
    return onDispatcher<bool>(false, [this] { return target->isHeldBlockAnotherUsers(userId); });
}

bool IpcInterfaceFront::disableAllTraffic()
{
    return onDispatcher<bool>(false, [this] { return target->disableAllTraffic(userId); });
}

bool IpcInterfaceFront::refreshKillSwitch(bool enabled)
{
    return onDispatcher<bool>(false, [this, enabled] { return target->refreshKillSwitch(enabled, userId); });
}

bool IpcInterfaceFront::addKillSwitchAllowedRange(const QStringList &ranges)
{
    return onDispatcher<bool>(false, [&] { return target->addKillSwitchAllowedRange(ranges, userId); });
}

bool IpcInterfaceFront::resetKillSwitchAllowedRange(const QStringList &ranges)
{
    return onDispatcher<bool>(false, [&] { return target->resetKillSwitchAllowedRange(ranges, userId); });
}

bool IpcInterfaceFront::enablePeerTraffic(const QJsonObject &configStr)
{
    return onDispatcher<bool>(false, [&] { return target->enablePeerTraffic(configStr, userId); });
}

bool IpcInterfaceFront::enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex)
{
    return onDispatcher<bool>(false, [&] { return target->enableKillSwitch(excludeAddr, vpnAdapterIndex, userId); });
}

bool IpcInterfaceFront::updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers)
{
    return onDispatcher<bool>(false, [&] { return target->updateResolvers(ifname, resolvers, userId); });
}

bool IpcInterfaceFront::restoreResolvers()
{
    return onDispatcher<bool>(false, [this] { return target->restoreResolvers(userId); });
}

bool IpcInterfaceFront::xrayStart(const QString &config)
{
    // The only call that passes the connection number, which ties the started core to this client
    // connection; xrayStop names just the user. The two have different kinds, so a stop is not
    // refused because a start is still under way.
    return waiting<bool>("xrayStart", false, [&] { return target->xrayStart(config, userId, connection); });
}

bool IpcInterfaceFront::xrayStop()
{
    return waiting<bool>("xrayStop", false, [this] { return target->xrayStop(userId); });
}

bool IpcInterfaceFront::startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address)
{
    // Start and stop both go through the user's turn to the target's thread, so one user's start
    // and stop do not overlap there.
    return onDispatcher<bool>(false, [&] { return target->startNetworkCheck(serverIpv4Gateway, deviceIpv4Address, userId); });
}

bool IpcInterfaceFront::stopNetworkCheck()
{
    return onDispatcher<bool>(false, [this] { return target->stopNetworkCheck(userId); });
}

} // namespace corvel
