/*
 * Carries out clients' requests for a local user: most calls are admitted by the protection's
 * owner rules, passed to a worker, and their outcome recorded in flags such as routesSaved and
 * coreRunning. heldNow folds those flags into the answer the owner rules ask for, so a flag has to
 * change while its call is still admitted. Tunnel addresses and resolvers go by claims instead,
 * each tied to a user and a link. Privileged processes sit in a map by number, each behind its own
 * pipe. Once beginShutdown has raised shuttingDown, most client calls are refused and the shutdown
 * steps, refused until then, undo what is left.
 */
#include "service/ipc/ipcserver.h"

#include <QFileInfo>

#include <algorithm>

#include "common/ownedadapter/ownedadapterstate.h"
#include "platform/installation/installationlayout.h"
#include "platform/installation/runtimefolder.h"
#include "platform/system/logindsessions.h"
#include "platform/system/peeridentity.h"
#include "service/base/ownedtapadaptercontrol.h"
#include "service/base/pipepeercheck.h"
#include "service/ipc/heldbytesbudget.h"
#include "service/ipc/servicelogcontrol.h"
#include "service/network/control/networkcontrol.h"
#include "service/xray/xray.h"

namespace corvel {

// The initialisers read this->workers because the parameter of the same name has already been
// moved from. Several workers left empty get a default below; the log and the adapter control may
// stay null and are checked where they are used, while the network worker has no default and must
// be given.
IpcServer::IpcServer(IpcServerWorkers workers, QObject *parent)
    : IpcInterfaceSource(parent)
    , workers(std::move(workers))
    , protection(ProtectionOwner::Rules {
              this->workers.protectionStorage.value_or(ProtectionOwner::systemStorage()),
              this->workers.sessions.value_or([] { return platform::LogindSessions().read(); }),
              [this] { return heldNow(); } })
{
    if (!this->workers.peerIdentity)
        this->workers.peerIdentity = &PeerIdentity::system();
    if (this->workers.clientImagePath.isEmpty())
        this->workers.clientImagePath = pipeClientImagePath();
    if (!this->workers.xray)
        this->workers.xray = &Xray::instance();
    // Handed to each pipe made later, so the bounds per user and for all users count over the
    // pipes together, not for each one.
    if (!this->workers.heldBytes)
        this->workers.heldBytes = std::make_shared<HeldBytesBudget>(this->workers.limits.heldBytesPerUser,
                                                                    this->workers.limits.heldBytesInAll);
    OwnedTapAdapterControl *ownedTap = this->workers.ownedTap;
    if (!this->workers.processEnvironment.readyOwnedAdapterLink && ownedTap)
        this->workers.processEnvironment.readyOwnedAdapterLink = [ownedTap] { return ownedTap->readyOwnedTapAdapterLink(); };
    connect(this->workers.network, &NetworkControl::connectionLose, this, &IpcInterfaceSource::connectionLose);
    // A block that outlived the last run keeps its owner; anything else was
    // undone by that run's stop, or is left over from a killed one.
    noteKillSwitch();
    // Comes after noteKillSwitch: settling asks about what is held through heldNow, which knows of
    // a surviving block only from the flag set there.
    protection.settle();
}

IpcServer::~IpcServer()
{
    confirmedStoppedProcesses.clear();
    // Each pipe's thread ends with its host, process and listener, in that order.
    processes.clear();
}

QString IpcServer::processPipeName(int number)
{
    return InstallationLayout::processSocketPath(number);
}

QList<int> IpcServer::processNumbers() const
{
    QList<int> numbers;
    for (const auto &[number, pipe] : processes)
        numbers.append(number);
    return numbers;
}

// Without the caller's user id there is nobody to count the process against or to admit its calls
// for, so this form always fails.
int IpcServer::createPrivilegedProcess()
{
    return -1;
}

// Returns the new process's number, or -1. A refusal by a limit spends no number, but a failure
// after that does: with the counter at 4, a pipe that fails to open uses up 5, and the next
// success returns 6.
int IpcServer::createPrivilegedProcess(quint32 clientUserId)
{
    if (shuttingDown)
        return -1;
    if (processesOf(clientUserId) >= workers.limits.processesPerUser) {
        qWarning() << "Refusing a privileged process: the user holds as many as it may";
        return -1;
    }
    if (int(processes.size()) >= workers.limits.processesInAll) {
        qWarning() << "Refusing a privileged process: the users hold as many as the service serves at once";
        return -1;
    }
    // Spent whatever happens next: numbers are never reused.
    const int number = ++processCounter;

    // The folder is the service's own.
    const QString path = processPipeName(number);
    // The pipe's socket path lies in this folder, so the folder is prepared before the pipe opens.
    const QString folder = QFileInfo(path).absolutePath();
    if (const platform::Status prepared = RuntimeFolder::prepare(folder); !prepared) {
        qDebug().noquote() << QStringLiteral("Unable to start the server: the run-time folder %1: %2.")
                                      .arg(folder, QString::fromStdString(prepared.failure().text()));
        return -1;
    }
    PrivilegedProcessEnvironment environment = workers.processEnvironment;
    // Two halves of one count. The first raises it, under the user's admission, when make reports
    // that the child runs; the second lowers it and settles the protection itself, as no admitted
    // call surrounds it. The second must therefore run only once for each child the first counted,
    // or heldNow would misjudge whether a connection runs.
    environment.openVpnHold = {
        [this, clientUserId](const std::function<bool()> &make) {
            return makeAdmitted(clientUserId, "OpenVPN start", [this, &make] {
                const bool runs = make();
                openVpnChildren += runs ? 1 : 0;
                return runs;
            });
        },
        [this] {
            --openVpnChildren;
            protection.settle();
        } };
    auto pipe = std::make_unique<ProcessPipe>(ProcessPipe::Settings { number, clientUserId, workers.clientImagePath,
                                                                      workers.peerIdentity, workers.limits,
                                                                      std::move(environment), workers.heldBytes });
    // Opened before it is connected and put in the map: a pipe that fails here is destroyed on
    // return and never counts towards the limits.
    if (QString error; !pipe->open(path, &error)) {
        qDebug().noquote() << QStringLiteral("Unable to start the server: %1.").arg(error);
        return -1;
    }
    // Queued: a pipe does not go inside its own signal.
    connect(pipe.get(), &ProcessPipe::released, this, [this, number] { release(number); }, Qt::QueuedConnection);
    // What was claimed until the child ended is looked at, later: a claim
    // made meanwhile is a newer tunnel's.
    connect(
        pipe.get(), &ProcessPipe::childEnded, this,
        [this] {
            // Read inside the pipe's own signal, which is why this connection is direct. If the
            // serial is 7 now and a new tunnel claims 8 before the queued call runs, only claims
            // up to 7 are looked at.
            const quint64 endedAt = claimSerial.load();
            QMetaObject::invokeMethod(this, [this, endedAt] { takeBackWhatEndedTunnelsLeft(endedAt); },
                                      Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    processes.emplace(number, std::move(pipe));
    return number;
}

// A pipe counts until release erases it, which happens in a later event than its released signal.
int IpcServer::processesOf(quint32 userId) const
{
    return int(std::count_if(processes.cbegin(), processes.cend(),
                             [userId](const auto &entry) { return entry.second->ownerUserId() == userId; }));
}

void IpcServer::release(int number)
{
    processes.erase(number);
    confirmedStoppedProcesses.remove(number);
}

// Logs the reason of a refusal. Callers keep the returned admission in a local until their work
// and its flags are done.
ProtectionOwner::Admission IpcServer::admits(quint32 userId, const char *name, ProtectionOwner::Use use)
{
    QString refusal;
    ProtectionOwner::Admission admitted = protection.admit(userId, use, &refusal);
    if (!admitted)
        qWarning().noquote() << name << ": refused," << refusal;
    return admitted;
}

// The common frame of the protected calls: it returns refused, without running call, when the
// service is stopping or the user is not admitted. The admission outlives call, so the flags that
// call sets are in place when the protection is settled. A call that changes what is held must
// therefore update its flag before it returns.
template<typename Result, typename Call>
Result IpcServer::onProtection(quint32 userId, const char *name, Result refused, Call &&call, ProtectionOwner::Use use)
{
    if (shuttingDown)
        return refused;
    // Settled once the call is over, still admitted.
    const ProtectionOwner::Admission admitted = admits(userId, name, use);
    if (!admitted)
        return refused;
    return call();
}

// Answers whether make was let run, not what make returned: false means that the service is
// stopping or the user was refused.
bool IpcServer::makeAdmitted(quint32 userId, const char *name, const std::function<bool()> &make)
{
    return onProtection<bool>(userId, name, false, [&make] {
        make();
        return true;
    });
}

// The same pair as a process's openVpnHold but without a count, because heldNow asks the workers
// directly whether IKEv2 connections are held.
ProtectionHold IpcServer::ikev2Hold(quint32 clientUserId)
{
    return { [this, clientUserId](const std::function<bool()> &make) {
                return makeAdmitted(clientUserId, "connectIkev2", make);
            },
             [this] { protection.settle(); } };
}

// The kill switch's state is read back after the call even when the call reports failure, so the
// flag follows what the network worker says is in force and not the call's result.
template<typename Call>
bool IpcServer::onKillSwitch(quint32 userId, const char *name, Call &&call)
{
    return onProtection<bool>(userId, name, false, [&] {
        const bool done = call();
        noteKillSwitch();
        return done;
    });
}

// The service's log is served while it stops, too: its last lines matter.
void IpcServer::onServiceLog(quint32 userId, const char *name, const std::function<void()> &call)
{
    if (!workers.log)
        return;
    const ProtectionOwner::Admission admitted = admits(userId, name);
    if (admitted)
        call();
}

// heldNow reads only this flag and never asks the network worker about the kill switch, so its
// answer is as fresh as the last call of this method.
void IpcServer::noteKillSwitch()
{
    killSwitchOutlivesTheService =
            workers.network->isKillSwitchHeld() || workers.network->isStrictKillSwitchEnabled();
}

// Gives three answers: whether anything is held, whether a kill switch would outlive the service,
// and whether a connection runs. With only routes saved they are true, false, false; with only the
// core running they are true, false, true.
ProtectionOwner::Held IpcServer::heldNow() const
{
    // Read once, so that the first two answers agree even if the flag changes meanwhile.
    const bool outlives = killSwitchOutlivesTheService;
    const bool ikev2 = workers.ikev2ConnectionsHeld && workers.ikev2ConnectionsHeld();
    const bool connectionRuns = coreRunning || openVpnChildren > 0 || ikev2;
    return { outlives || connectionRuns || routesSaved || ipv6Blocked || networkCheckRunning || logOpen
                     || adapterLeased,
             outlives, connectionRuns };
}

bool IpcServer::isHeldBlockAnotherUsers(quint32 clientUserId) const
{
    return protection.isBlockAnotherUsers(clientUserId);
}

// The order matters: what served the user's clients is ended first, so that clientsLeft finds the
// flags already lowered.
void IpcServer::lastClientLeft(quint32 clientUserId)
{
    endWhatServedTheClients(clientUserId);
    protection.clientsLeft(clientUserId);
}

void IpcServer::endWhatServedTheClients(quint32 clientUserId)
{
    // Only the owner's: it neither takes a free protection nor touches another's.
    const ProtectionOwner::Admission admitted = protection.admit(clientUserId, ProtectionOwner::Use::OwnersOwn);
    if (!admitted)
        return;
    // The exchange reads and clears the flag in one step, so two overlapping callers cannot both
    // find the check running.
    if (networkCheckRunning.exchange(false))
        workers.network->stopNetworkCheck();
    if (workers.log && logOpen.exchange(false))
        workers.log->close();
    // The service's stop keeps the block and clears the routes itself.
    if (!shuttingDown) {
        // The result is not looked at: noteKillSwitch reads back what is still in force, so a
        // block that could not be lifted keeps counting as held.
        workers.network->disableKillSwitch();
        noteKillSwitch();
        // Routes into a tunnel no client carries any more: nobody else
        // takes them back. The block above holds without them.
        if (routesSaved && workers.network->clearSavedRoutes())
            routesSaved = false;
    }
}

void IpcServer::takeBackWhatEndedTunnelsLeft(quint64 claimedUpTo)
{
    // The stop takes back everything itself, in its order.
    if (shuttingDown)
        return;
    // The worker comes last in the condition, so it is asked only about a claim that is old enough
    // and whose link the claiming user no longer has. If the worker fails, the claim stays and can
    // be taken back later. The resolvers below are judged the same way but on their own, so one
    // failure does not hold up the other.
    if (tunnelAddressClaim && tunnelAddressClaim->serial <= claimedUpTo
        && !isCallersLink(tunnelAddressClaim->link, tunnelAddressClaim->userId)
        && workers.network->deleteTun(tunnelAddressClaim->link))
        tunnelAddressClaim.reset();
    if (resolversClaim && resolversClaim->serial <= claimedUpTo
        && !isCallersLink(resolversClaim->link, resolversClaim->userId)
        && workers.network->restoreResolvers())
        resolversClaim.reset();
}

// Adding at least one route raises the flag; adding none leaves it as it was, since earlier routes
// may still be saved. A refused call answers 0, the same as one that added nothing.
int IpcServer::routeAddList(const QString &gw, const QStringList &ips, quint32 clientUserId)
{
    return onProtection<int>(clientUserId, "routeAddList", 0, [&] {
        const int added = workers.network->routeAddList(gw, ips);
        routesSaved = routesSaved || added > 0;
        return added;
    });
}

bool IpcServer::clearSavedRoutes(quint32 clientUserId)
{
    return onProtection<bool>(clientUserId, "clearSavedRoutes", false, [this] {
        const bool cleared = workers.network->clearSavedRoutes();
        // Lowered only on success: after a failed clearing the routes still count as held.
        routesSaved = routesSaved && !cleared;
        return cleared;
    });
}

bool IpcServer::routeDeleteList(const QString &gw, const QStringList &ip, quint32 clientUserId)
{
    // Leaves routesSaved alone, because the routes deleted here need not be all the saved ones.
    return onProtection<bool>(clientUserId, "routeDeleteList", false,
                              [&] { return workers.network->routeDeleteList(gw, ip) != 0; });
}

// Needs no admission and records nothing. While the service stops, shutdownFlushDns takes its
// place.
bool IpcServer::flushDns()
{
    return !shuttingDown && workers.network->flushDns();
}

void IpcServer::resetIpStack()
{
    if (!shuttingDown)
        workers.network->resetIpStack();
}

// Sets the flag in both directions: a reply that validates without an owner lowers it, even if an
// adapter was leased before.
void IpcServer::noteAdapter(const QVariantMap &answer)
{
    adapterLeased = validateOwnedAdapterReply(answer).hasOwner;
}

bool IpcServer::checkAndInstallDriver(quint32 clientUserId)
{
    if (!workers.ownedTap)
        return false;
    return onProtection<bool>(clientUserId, "checkAndInstallDriver", false, [this] {
        const bool ready = workers.ownedTap->ensureOwnedTapAdapter();
        // A ready adapter has its owner's lease.
        adapterLeased = adapterLeased || ready;
        return ready;
    });
}

QStringList IpcServer::getTapList(quint32 clientUserId)
{
    if (!workers.ownedTap)
        return {};
    // Served while the service stops, as it always was: it changes nothing.
    const ProtectionOwner::Admission admitted = admits(clientUserId, "getTapList", ProtectionOwner::Use::Read);
    return admitted ? workers.ownedTap->ownedTapAdapterList() : QStringList();
}

// Shared by the releases by GUID and by lease. The flag falls only when the release succeeds, so
// an adapter that was not released keeps counting as held. The null check comes first because both
// release functions use the control without checking it.
bool IpcServer::releaseAdapter(quint32 userId, const char *name, const std::function<bool()> &release)
{
    if (!workers.ownedTap)
        return false;
    return onProtection<bool>(userId, name, false, [&] {
        const bool released = release();
        adapterLeased = adapterLeased && !released;
        return released;
    });
}

bool IpcServer::releaseOwnedOpenVpnAdapter(const QString &expectedGuid, quint32 clientUserId)
{
    return releaseAdapter(clientUserId, "releaseOwnedOpenVpnAdapter",
                          [&] { return workers.ownedTap->releaseOwnedTapAdapterByGuid(expectedGuid); });
}

QVariantMap IpcServer::ownedOpenVpnAdapterState(quint32 clientUserId)
{
    if (!workers.ownedTap)
        return {};
    // Admitted as a read, and adapterLeased is left unchanged by the answer, unlike in
    // prepareOwnedOpenVpnAdapter.
    return onProtection<QVariantMap>(
            clientUserId, "ownedOpenVpnAdapterState", {}, [this] { return workers.ownedTap->queryOwnedTapAdapter(); },
            ProtectionOwner::Use::Read);
}

QVariantMap IpcServer::prepareOwnedOpenVpnAdapter(quint32 clientUserId)
{
    if (!workers.ownedTap)
        return {};
    return onProtection<QVariantMap>(clientUserId, "prepareOwnedOpenVpnAdapter", {}, [this] {
        const QVariantMap answer = workers.ownedTap->prepareOwnedTapAdapter();
        noteAdapter(answer);
        return answer;
    });
}

bool IpcServer::releaseOwnedOpenVpnAdapterLease(const QString &leaseId, quint32 clientUserId)
{
    return releaseAdapter(clientUserId, "releaseOwnedOpenVpnAdapterLease",
                          [&] { return workers.ownedTap->releaseOwnedTapAdapterByLease(leaseId); });
}

void IpcServer::cleanUp(quint32 clientUserId)
{
    onServiceLog(clientUserId, "cleanUp", [this] {
        workers.log->close();
        workers.log->cleanUp();
        logOpen = false;
    });
}

void IpcServer::setLogsEnabled(bool enabled, quint32 clientUserId)
{
    onServiceLog(clientUserId, "setLogsEnabled", [this, enabled] {
        if (enabled)
            workers.log->open();
        else
            workers.log->close();
        // An open log counts among the things held, so the flag changes before the admission ends.
        logOpen = enabled;
    });
}

void IpcServer::clearLogs(quint32 clientUserId)
{
    onServiceLog(clientUserId, "clearLogs", [this] { workers.log->clear(); });
}

// This and the next three forms carry no user id, so there is no one to check a link or a claim
// against, and they always fail.
bool IpcServer::createTun(const QString &, const QString &)
{
    return false;
}

bool IpcServer::deleteTun(const QString &)
{
    return false;
}

bool IpcServer::updateResolvers(const QString &, const QList<QHostAddress> &)
{
    return false;
}

bool IpcServer::restoreResolvers()
{
    return false;
}

bool IpcServer::createTun(const QString &dev, const QString &subnet, quint32 clientUserId)
{
    if (shuttingDown)
        return false;
    // Only the link the service made for this user's tun2socks gets an
    // address: any other (the loopback, the uplink, a link made before,
    // another user's tunnel) is not this caller's to address.
    if (!isServiceTunnelLink(dev, clientUserId)) {
        qWarning() << "createTun: refusing a link that is not the caller's tunnel of the service";
        return false;
    }
    // Claimed before the worker runs: a half-made set-up is the caller's to take back.
    tunnelAddressClaim = LinkClaim { clientUserId, dev, ++claimSerial };
    return workers.network->createTun(dev, subnet);
}

bool IpcServer::deleteTun(const QString &dev, quint32 clientUserId)
{
    if (shuttingDown)
        return false;
    // Nothing is claimed, so there is nothing to take back: repeating a successful call succeeds
    // again.
    if (!tunnelAddressClaim)
        return true;
    // mayChange passes any claim of the caller's own, whatever its link, so the name is compared
    // as well: a user whose claim is on tun2 is refused when it names tun3.
    const bool otherLinkOfTheCallers = tunnelAddressClaim->userId == clientUserId && tunnelAddressClaim->link != dev;
    if (!mayChange(*tunnelAddressClaim, clientUserId) || otherLinkOfTheCallers) {
        qWarning() << "deleteTun: refusing to take back a tunnel address the caller did not set on that link";
        return false;
    }
    // The claim is dropped only after the worker succeeded, so a failed removal can be tried
    // again.
    if (!workers.network->deleteTun(dev))
        return false;
    tunnelAddressClaim.reset();
    return true;
}

bool IpcServer::updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers, quint32 clientUserId)
{
    if (shuttingDown)
        return false;
    // A caller may replace its own resolvers or ones left over from an ended tunnel; another
    // user's stand for as long as that user has the link they were set on.
    if (resolversClaim && !mayChange(*resolversClaim, clientUserId)) {
        qWarning() << "updateResolvers: refusing while another user's resolvers are set";
        return false;
    }
    if (!isCallersLink(ifname, clientUserId)) {
        qWarning() << "updateResolvers: refusing a link that is not the caller's own";
        return false;
    }
    // The worker keeps what it recorded even when the change fails: so does
    // the claim, whose restore then clears it.
    resolversClaim = LinkClaim { clientUserId, ifname, ++claimSerial };
    return workers.network->updateResolvers(ifname, resolvers);
}

bool IpcServer::restoreResolvers(quint32 clientUserId)
{
    if (shuttingDown)
        return false;
    // Without a claim the worker is still asked, unlike in deleteTun, which then answers true at
    // once.
    if (resolversClaim && !mayChange(*resolversClaim, clientUserId)) {
        qWarning() << "restoreResolvers: refusing to give back another user's resolvers";
        return false;
    }
    if (!workers.network->restoreResolvers())
        return false;
    resolversClaim.reset();
    return true;
}

// For a claim of user 1000, user 1001 gets true only once no pipe of user 1000 holds the claimed
// link; user 1000 gets true at any time.
bool IpcServer::mayChange(const LinkClaim &claim, quint32 userId) const
{
    // A claim whose tunnel has ended is left over: anyone may take it back.
    return claim.userId == userId || !isCallersLink(claim.link, claim.userId);
}

// Owner and link must match in the same pipe, so a link held by another user's process does not
// count for this user. Released pipes are gone from the map and vouch for nothing.
bool IpcServer::isServiceTunnelLink(const QString &name, quint32 userId) const
{
    return std::any_of(processes.cbegin(), processes.cend(), [&name, userId](const auto &entry) {
        return entry.second->ownerUserId() == userId && entry.second->holdsTunLink(name);
    });
}

// Asks the pipes for holdsLink, where isServiceTunnelLink asks for holdsTunLink. This is also the
// test of whether a claim is still alive, so a change here affects mayChange and
// takeBackWhatEndedTunnelsLeft as well as updateResolvers.
bool IpcServer::isCallersLink(const QString &name, quint32 userId) const
{
    return std::any_of(processes.cbegin(), processes.cend(), [&name, userId](const auto &entry) {
        return entry.second->ownerUserId() == userId && entry.second->holdsLink(name);
    });
}

bool IpcServer::StartRoutingIpv6(quint32 clientUserId)
{
    return onProtection<bool>(clientUserId, "StartRoutingIpv6", false, [this] {
        const bool lifted = workers.network->startRoutingIpv6();
        // Starting the routing lifts the block and StopRoutingIpv6 sets it, so the two move the
        // flag in opposite directions, each only on success. With the block set and a failed lift,
        // true and not false stays true.
        ipv6Blocked = ipv6Blocked && !lifted;
        return lifted;
    });
}

bool IpcServer::StopRoutingIpv6(quint32 clientUserId)
{
    return onProtection<bool>(clientUserId, "StopRoutingIpv6", false, [this] {
        const bool blocked = workers.network->stopRoutingIpv6();
        ipv6Blocked = ipv6Blocked || blocked;
        return blocked;
    });
}

bool IpcServer::disableKillSwitch(quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "disableKillSwitch", [this] { return workers.network->disableKillSwitch(); });
}

bool IpcServer::releaseKillSwitch(quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "releaseKillSwitch", [this] { return workers.network->releaseKillSwitch(); });
}

bool IpcServer::isKillSwitchHeld()
{
    return workers.network->isKillSwitchHeld();
}

// A block that is kept from this user reads as not held, so false does not prove that there is no
// block; the form without a user id tells that.
bool IpcServer::isKillSwitchHeld(quint32 clientUserId)
{
    return isKillSwitchHeld() && !protection.isKeptFrom(clientUserId);
}

bool IpcServer::disableAllTraffic(quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "disableAllTraffic", [this] { return workers.network->disableAllTraffic(); });
}

bool IpcServer::refreshKillSwitch(bool enabled, quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "refreshKillSwitch",
                        [this, enabled] { return workers.network->refreshKillSwitch(enabled); });
}

bool IpcServer::addKillSwitchAllowedRange(const QStringList &ranges, quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "addKillSwitchAllowedRange",
                        [&] { return workers.network->addKillSwitchAllowedRange(ranges); });
}

bool IpcServer::resetKillSwitchAllowedRange(const QStringList &ranges, quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "resetKillSwitchAllowedRange",
                        [&] { return workers.network->resetKillSwitchAllowedRange(ranges); });
}

bool IpcServer::enablePeerTraffic(const QJsonObject &configStr, quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "enablePeerTraffic", [&] { return workers.network->enablePeerTraffic(configStr); });
}

bool IpcServer::enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex, quint32 clientUserId)
{
    return onKillSwitch(clientUserId, "enableKillSwitch",
                        [&] { return workers.network->enableKillSwitch(excludeAddr, vpnAdapterIndex); });
}

bool IpcServer::xrayStart(const QString &config, quint32 clientUserId, quint64 clientConnection)
{
    // Refused too when its turn comes after the stop began, so that the
    // stop's own stop of the core never misses it.
    return onProtection<bool>(clientUserId, "xrayStart", false, [&] {
        // The function passed in reads shuttingDown each time it is asked, so the start can notice
        // a stop that begins while it is still at work. The connection is passed along so that
        // clientConnectionEnded can later stop the core by it.
        const bool started =
                workers.xray->startXray(config, [this] { return shuttingDown.load(); }, clientConnection);
        // A start that failed leaves no core, whatever ran before it.
        coreRunning = started;
        return started;
    });
}

bool IpcServer::xrayStop(quint32 clientUserId)
{
    return onProtection<bool>(clientUserId, "xrayStop", false, [this] {
        const bool stopped = workers.xray->stopXray();
        // A failed stop leaves the flag as it was, so the core goes on counting as a running
        // connection.
        coreRunning = coreRunning && !stopped;
        return stopped;
    });
}

// The flag is lowered only through the function passed in, not after the call, because the
// connection that ended need not be the one whose core runs.
void IpcServer::clientConnectionEnded(quint64 clientConnection)
{
    // The protection is settled with the next call or the user's last client's end.
    workers.xray->stopXrayOf(clientConnection, [this] { coreRunning = false; });
}

// The worker's start yields no result that is used here, so true means that the request was
// admitted and passed on, not that the check found anything.
bool IpcServer::startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address,
                                  quint32 clientUserId)
{
    return onProtection<bool>(clientUserId, "startNetworkCheck", false, [&] {
        workers.network->startNetworkCheck(serverIpv4Gateway, deviceIpv4Address);
        networkCheckRunning = true;
        return true;
    });
}

bool IpcServer::stopNetworkCheck(quint32 clientUserId)
{
    return onProtection<bool>(clientUserId, "stopNetworkCheck", false, [this] {
        workers.network->stopNetworkCheck();
        networkCheckRunning = false;
        return true;
    });
}

// Begins the stop and returns without waiting for the processes; allPrivilegedProcessesStopped
// tells when they are done. Only the first call counts, so its callback is the one that stays.
void IpcServer::beginShutdown(std::function<void()> onProcessEvent)
{
    if (shuttingDown)
        return;
    // Raised before the pipes are told to stop, so that a request that checks it from here on
    // starts no new process or protected work. The shutdown steps below also answer false until it
    // is set.
    shuttingDown = true;
    shutdownCallback = std::move(onProcessEvent);
    for (const auto &[number, pipe] : processes) {
        // Each pipe gets a function that reaches the one stored callback through this server, so
        // the server must still exist whenever a pipe calls it; an empty callback is allowed.
        pipe->beginStopping([this] {
            if (shutdownCallback)
                shutdownCallback();
        });
    }
    workers.network->stopNetworkCheck();
}

// Like the steps after it, this works without an admission: the service acts for itself here,
// whoever owns the protection.
bool IpcServer::shutdownStopXray()
{
    return shuttingDown && workers.xray->stopXray();
}

bool IpcServer::shutdownRestoreResolvers()
{
    if (!shuttingDown || !workers.network->restoreResolvers())
        return false;
    // Reached only when the worker succeeded; after a failure the claim stays for another attempt.
    resolversClaim.reset();
    return true;
}

bool IpcServer::shutdownFlushDns()
{
    return shuttingDown && workers.network->flushDns();
}

// Can be asked again and again until it answers true. Confirmed numbers are remembered and not
// asked again, and an unconfirmed pipe does not end the loop: with pipes 3, 4 and 5 and only 4
// still running, this answers false, and the next call asks only 4. With no processes it answers
// true at once.
bool IpcServer::allPrivilegedProcessesStopped()
{
    if (!shuttingDown)
        return false;
    bool allStopped = true;
    for (const auto &[number, pipe] : processes) {
        if (confirmedStoppedProcesses.contains(number))
            continue;
        if (pipe->confirmStopped())
            confirmedStoppedProcesses.insert(number);
        else
            allStopped = false;
    }
    return allStopped;
}

bool IpcServer::shutdownReleaseOwnedAdapter()
{
    // The tool's own bounds are for a client that waits; the stop has a
    // service manager's time-out to keep.
    constexpr int kReleaseWithinMs = 3000;
    // Without an adapter control there is nothing to release, which counts as success.
    return shuttingDown && (!workers.ownedTap || workers.ownedTap->releaseHeldOwnedTapAdapter(kReleaseWithinMs));
}

bool IpcServer::shutdownClearSavedRoutes()
{
    if (!shuttingDown)
        return false;
    // The rule for the tunnel's address goes with them: its link has ended.
    if (tunnelAddressClaim) {
        // Whoever made the claim, it is taken back here. A failure returns before the routes are
        // cleared, and a repeated call starts again with the address; once that is gone, a repeat
        // goes straight to the routes.
        if (!workers.network->deleteTun(tunnelAddressClaim->link))
            return false;
        tunnelAddressClaim.reset();
    }
    return workers.network->clearSavedRoutes();
}

bool IpcServer::shutdownStartRoutingIpv6()
{
    return shuttingDown && workers.network->startRoutingIpv6();
}

bool IpcServer::shutdownDisableKillSwitch()
{
    if (!shuttingDown || !workers.network->disableKillSwitch())
        return false;
    // Done only after the disabling succeeded; when that fails, the step answers false and this
    // call is not made.
    workers.network->leaveKillSwitchPastTheService();
    return true;
}

} // namespace corvel
