#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "common/ipc/rep_ipc_interface_source.h"
#include "service/ipc/callbudget.h"
#include "service/ipc/clientlimits.h"
#include "service/ipc/processpipe.h"
#include "service/ipc/protectionowner.h"
#include "service/ipc/userturns.h"
#include "service/privileged/ipcserverprocess.h"

namespace corvel {

class DispatcherTurn;
class HeldBytesBudget;
class NetworkControl;
class OwnedTapAdapterControl;
class PeerIdentity;
class ServiceLogControl;
class Xray;

// The workers the dispatcher hands its calls to; it owns none of them.
struct IpcServerWorkers
{
    NetworkControl *network = nullptr;
    OwnedTapAdapterControl *ownedTap = nullptr;
    ServiceLogControl *log = nullptr;
    // The process's proxy-core runner when left empty.
    Xray *xray = nullptr;
    const PeerIdentity *peerIdentity = nullptr;
    // The client program a process pipe admits.
    QString clientImagePath;
    // Its adapter list is taken from ownedTap when left empty.
    PrivilegedProcessEnvironment processEnvironment;
    ClientLimits limits;
    // What the connections hold of their clients' messages, the main
    // socket's and the process pipes' together; one by the limits when left
    // empty.
    std::shared_ptr<HeldBytesBudget> heldBytes;
    // Where the owner of the machine-wide protection is kept; the service's
    // machine settings when left empty.
    std::optional<ProtectionOwner::Storage> protectionStorage;
    // Who is at the machine, for who may take the protection; logind's
    // records (LogindSessions) when left empty.
    std::optional<ProtectionOwner::Sessions> sessions;
    // Any thread: whether an IKEv2 connection is held, whoever holds it;
    // none when left empty.
    std::function<bool()> ikev2ConnectionsHeld;
    // The turn the dispatcher's thread holds while it handles an event; a
    // short call then runs on its connection's thread in that turn. Without
    // one, every call of the dispatcher's runs on its thread.
    DispatcherTurn *dispatcherTurn = nullptr;
};

// The service's side of the client interface: each call checks that the
// service is not stopping and hands over to a worker, returning its result
// unchanged. It also creates the privileged processes, each on a pipe of its
// own, served on a thread of its own, that admits only the client program of
// the user that created it, and offers the steps the service's stop runs.
//
// It lives on the service's main thread, where every call runs but those
// marked "any thread": the calls that wait on something outside the service
// (the proxy core, the owned adapter tool) run on the caller's own thread,
// so that a wait holds no one else; and the short calls that make no object
// or timer of the main thread run on the caller's thread in the main
// thread's turn (DispatcherTurn), as if on the main thread. The links a call names must be the
// caller's own: the service's tunnel of the caller's tun2socks, or the owned
// adapter while the caller's OpenVPN runs on it. The machine-wide protection
// (kill switch, strict mode, proxy core, saved routes, IPv6 block, the
// network check, the service's log, OpenVPN children, IKEv2 connections and
// the owned adapter with its lease) belongs to one user at a time: another
// user's call on it, or a read of its lease, is refused in words and reaches
// no worker (ProtectionOwner). Every call that names no caller is refused:
// each client connection's front passes its user.
class IpcServer : public IpcInterfaceSource
{
public:
    explicit IpcServer(IpcServerWorkers workers, QObject *parent = nullptr);
    ~IpcServer() override;

    // A new privileged process for a client of that user: its number (from 1,
    // never reused), or -1 (also when the user holds as many as it may). A
    // pipe that no client of that user connects to in time is released, and
    // so is one whose clients left: a child still running then is ended.
    int createPrivilegedProcess(quint32 clientUserId);
    // Over the pipe the caller's identity is unknown here: refused. Each
    // client connection reaches the dispatcher through a front that passes
    // its peer's user.
    int createPrivilegedProcess() override;

    // The address for the tunnel link that the service made for a tun2socks
    // child of that user's, and for no other link; false otherwise.
    bool createTun(const QString &dev, const QString &subnet, quint32 clientUserId);
    // Takes back what createTun set up; true when nothing is set up. False,
    // changing nothing, when the caller set it up on another link, or
    // another user did, on a tunnel that still runs.
    bool deleteTun(const QString &dev, quint32 clientUserId);
    // The resolvers of a link of the caller's own; false for any other link,
    // and while another user's resolvers are set on a tunnel that still runs.
    bool updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers, quint32 clientUserId);
    // Gives back the resolvers; false, changing nothing, while another
    // user's are set on a tunnel that still runs.
    bool restoreResolvers(quint32 clientUserId);
    // Without the caller's user: refused, as above.
    bool createTun(const QString &dev, const QString &subnet) override;
    bool deleteTun(const QString &dev) override;
    bool updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers) override;
    bool restoreResolvers() override;

    // Any thread: each runs the owned adapter tool and waits for its answer.
    // The adapter and its lease are the protection's: another user's call,
    // also a read of its GUID or lease, is refused.
    bool checkAndInstallDriver(quint32 clientUserId);
    QStringList getTapList(quint32 clientUserId);
    bool releaseOwnedOpenVpnAdapter(const QString &expectedGuid, quint32 clientUserId);
    QVariantMap ownedOpenVpnAdapterState(quint32 clientUserId);
    QVariantMap prepareOwnedOpenVpnAdapter(quint32 clientUserId);
    bool releaseOwnedOpenVpnAdapterLease(const QString &leaseId, quint32 clientUserId);
    // Without the caller's user: refused.
    bool checkAndInstallDriver() override { return false; }
    QStringList getTapList() override { return {}; }
    bool releaseOwnedOpenVpnAdapter(const QString &) override { return false; }
    QVariantMap ownedOpenVpnAdapterState() override { return {}; }
    QVariantMap prepareOwnedOpenVpnAdapter() override { return {}; }
    bool releaseOwnedOpenVpnAdapterLease(const QString &) override { return false; }

    // Any thread: a start waits for the core to be ready; a stop, or a newer
    // start, ends a start under way at once. The core started is the client
    // connection's that asked (0: none in particular) and ends with it.
    bool xrayStart(const QString &config, quint32 clientUserId, quint64 clientConnection = 0);
    bool xrayStop(quint32 clientUserId);
    // Any thread, the connection's own, once its client is gone and none of
    // its calls is under way: the proxy core it asked for, while still its,
    // stops. Nobody is left to stop it.
    void clientConnectionEnded(quint64 clientConnection);

    int routeAddList(const QString &gw, const QStringList &ips, quint32 clientUserId);
    bool clearSavedRoutes(quint32 clientUserId);
    bool routeDeleteList(const QString &gw, const QStringList &ip, quint32 clientUserId);
    bool flushDns() override;
    void resetIpStack() override;
    void cleanUp(quint32 clientUserId);
    void setLogsEnabled(bool enabled, quint32 clientUserId);
    void clearLogs(quint32 clientUserId);
    bool StartRoutingIpv6(quint32 clientUserId);
    bool StopRoutingIpv6(quint32 clientUserId);
    bool disableKillSwitch(quint32 clientUserId);
    bool releaseKillSwitch(quint32 clientUserId);
    bool isKillSwitchHeld() override;
    // The same, as that user's window is told: a held block that another
    // user keeps from the caller whoever is at the machine
    // (ProtectionOwner::isKeptFrom) is not told, since the caller's connect
    // or disconnect would not lift it.
    bool isKillSwitchHeld(quint32 clientUserId);
    // Whether the block that outlives the service was set by a user other
    // than the caller's (ProtectionOwner::isBlockAnotherUsers).
    bool isHeldBlockAnotherUsers(quint32 clientUserId) const;
    bool disableAllTraffic(quint32 clientUserId);
    bool refreshKillSwitch(bool enabled, quint32 clientUserId);
    bool addKillSwitchAllowedRange(const QStringList &ranges, quint32 clientUserId);
    bool resetKillSwitchAllowedRange(const QStringList &ranges, quint32 clientUserId);
    bool enablePeerTraffic(const QJsonObject &configStr, quint32 clientUserId);
    bool enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex, quint32 clientUserId);
    bool startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address, quint32 clientUserId);
    bool stopNetworkCheck(quint32 clientUserId);
    // Without the caller's user: refused, as above.
    bool xrayStart(const QString &) override { return false; }
    bool xrayStop() override { return false; }
    int routeAddList(const QString &, const QStringList &) override { return 0; }
    bool clearSavedRoutes() override { return false; }
    bool routeDeleteList(const QString &, const QStringList &) override { return false; }
    void cleanUp() override {}
    void setLogsEnabled(bool) override {}
    void clearLogs() override {}
    bool StartRoutingIpv6() override { return false; }
    bool StopRoutingIpv6() override { return false; }
    bool disableKillSwitch() override { return false; }
    bool releaseKillSwitch() override { return false; }
    bool disableAllTraffic() override { return false; }
    bool refreshKillSwitch(bool) override { return false; }
    bool addKillSwitchAllowedRange(const QStringList &) override { return false; }
    bool resetKillSwitchAllowedRange(const QStringList &) override { return false; }
    bool enablePeerTraffic(const QJsonObject &) override { return false; }
    bool enableKillSwitch(const QJsonObject &, int) override { return false; }
    bool startNetworkCheck(const QString &, const QString &) override { return false; }
    bool stopNetworkCheck() override { return false; }
    bool isHeldBlockAnotherUsers() override { return false; }

    // Who owns the machine-wide protection now, if anyone.
    std::optional<quint32> protectionOwner() const { return protection.owner(); }
    // Any thread: how an IKEv2 connection of that user meets the protection.
    ProtectionHold ikev2Hold(quint32 clientUserId);
    // The user's last client connection went: what only serves a client
    // (the network check, the log it opened, the routes it saved into its
    // tunnel) ends with it when that user owns the protection, which is free
    // again once nothing else is held.
    // So do the kill switch's exceptions for the connection, which no client
    // carries any more: a held block stays as the block-everything one (the
    // dead connection's server closed too) until the user's disconnect or a
    // new connection.
    void lastClientLeft(quint32 clientUserId);
    // What a tunnel that ended (its child gone with its link, its client
    // killed) had set on its link goes: the link's resolvers and the rule
    // for the tunnel's address. What is set on a link that still runs stays.
    // Only claims up to `claimedUpTo` (by default all) are looked at.
    void takeBackWhatEndedTunnelsLeft(quint64 claimedUpTo = std::numeric_limits<quint64>::max());

    // One-way switch into stopping: processes refuse to start and report
    // their end to onProcessEvent; the ping loop stops. A second call does nothing.
    void beginShutdown(std::function<void()> onProcessEvent);
    // Any thread.
    bool isShuttingDown() const { return shuttingDown; }

    // Any thread: the dispatcher's thread serves one call of a user at a
    // time; each waiting call of a kind, one per user at a time.
    UserTurns &userTurns() { return turns; }
    CallBudget &callBudget() { return budget; }
    DispatcherTurn *dispatcherTurn() const { return workers.dispatcherTurn; }

    // Steps of the service's stop: false without doing anything before beginShutdown.
    bool shutdownStopXray();
    bool shutdownRestoreResolvers();
    bool shutdownFlushDns();
    // Ends every child still running, each on its pipe's thread; true once
    // each is confirmed stopped. A child being ended makes the answer false
    // until a later call, and its end is reported to the callback of
    // beginShutdown.
    bool allPrivilegedProcessesStopped();
    // Gives the owned adapter back, whoever holds it, within a few seconds;
    // true when none is held.
    bool shutdownReleaseOwnedAdapter();
    // The saved routes, and the rule for a tunnel's address.
    bool shutdownClearSavedRoutes();
    bool shutdownStartRoutingIpv6();
    bool shutdownDisableKillSwitch();

    // Children confirmed stopped since the stop began.
    int confirmedStoppedCount() const { return int(confirmedStoppedProcesses.size()); }
    // The processes held now, by number.
    QList<int> processNumbers() const;
    // What every connection's messages draw from, the main socket's included.
    const std::shared_ptr<HeldBytesBudget> &heldBytes() const { return workers.heldBytes; }
    static QString processPipeName(int number);

private:
    // Who changed a link's set-up, and which link, until it is taken back.
    struct LinkClaim
    {
        quint32 userId = 0;
        QString link;
        // Its place in the order of claims: a tunnel that ended takes back
        // only what was claimed before its end, never a newer tunnel's set-up
        // whose own child does not run yet.
        quint64 serial = 0;
    };

    int processesOf(quint32 userId) const;
    // The link the service made for a running tun2socks child of that user's.
    bool isServiceTunnelLink(const QString &name, quint32 userId) const;
    // That, or the owned adapter while that user's OpenVPN runs on it.
    bool isCallersLink(const QString &name, quint32 userId) const;
    // Whether that user may change what the claim covers: it is the user's
    // own, or another's whose tunnel has ended.
    bool mayChange(const LinkClaim &claim, quint32 userId) const;
    void release(int number);
    // A call on the machine-wide protection: refused (answering `refused`)
    // while it is another user's; afterwards its owner is settled.
    template<typename Result, typename Call>
    Result onProtection(quint32 userId, const char *name, Result refused, Call &&call,
                        ProtectionOwner::Use use = ProtectionOwner::Use::Change);
    void onServiceLog(quint32 userId, const char *name, const std::function<void()> &call);
    // Whether the protection admits the user's call (ProtectionOwner); a
    // refusal is logged with its reason.
    ProtectionOwner::Admission admits(quint32 userId, const char *name,
                                      ProtectionOwner::Use use = ProtectionOwner::Use::Change);
    // lastClientLeft's ends, admitted for the owner only.
    void endWhatServedTheClients(quint32 clientUserId);
    // Runs make, admitted, for something that holds the protection while it lasts.
    bool makeAdmitted(quint32 userId, const char *name, const std::function<bool()> &make);
    // Any thread: what of the protection is in place now.
    ProtectionOwner::Held heldNow() const;
    // Notes whether the owned adapter is leased after an answer of the tool.
    void noteAdapter(const QVariantMap &answer);
    // A release of the owned adapter, admitted; the lease goes with it.
    bool releaseAdapter(quint32 userId, const char *name, const std::function<bool()> &release);
    // The same, for a kill-switch call: afterwards what it left is noted.
    template<typename Call>
    bool onKillSwitch(quint32 userId, const char *name, Call &&call);
    // Main thread: what the kill switch holds now.
    void noteKillSwitch();

    IpcServerWorkers workers;
    int processCounter = 0;
    std::map<int, std::unique_ptr<ProcessPipe>> processes;
    std::atomic<bool> shuttingDown { false };
    UserTurns turns;
    CallBudget budget;
    std::atomic<quint64> claimSerial { 0 };
    std::optional<LinkClaim> tunnelAddressClaim;
    std::optional<LinkClaim> resolversClaim;
    // What of the protection is in place: the kill switch's block that
    // outlives the service (strict mode, a held block), the core, the
    // saved routes, the IPv6 block, the network check, the log a client
    // opened, the owned adapter's lease, OpenVPN children (IKEv2
    // connections are counted where they are held).
    std::atomic<bool> killSwitchOutlivesTheService { false };
    std::atomic<bool> coreRunning { false };
    std::atomic<bool> routesSaved { false };
    std::atomic<bool> ipv6Blocked { false };
    std::atomic<bool> networkCheckRunning { false };
    std::atomic<bool> logOpen { false };
    std::atomic<bool> adapterLeased { false };
    std::atomic<int> openVpnChildren { 0 };
    ProtectionOwner protection;
    QSet<int> confirmedStoppedProcesses;
    std::function<void()> shutdownCallback;
};

} // namespace corvel
