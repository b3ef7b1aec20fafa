#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "common/ipc/rep_ipc_interface_source.h"
#include "service/ipc/clientlimits.h"
#include "service/ipc/processpipe.h"
#include "service/privileged/ipcserverprocess.h"

namespace corvel {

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
};

// The service's side of the client interface: each call checks that the
// service is not stopping and hands over to a worker, returning its result
// unchanged. It also creates the privileged processes, each on a pipe of its
// own, served on a thread of its own, that admits only the client program of
// the user that created it, and offers the steps the service's stop runs.
class IpcServer : public IpcInterfaceSource
{
public:
    explicit IpcServer(IpcServerWorkers workers, QObject *parent = nullptr);
    ~IpcServer() override;

    // A new privileged process for a client of that user: its number (from 1,
    // never reused), or -1 (also when the user holds as many as it may). A
    // pipe that no client of that user connects to in time is released, and
    // so is one whose child ended and whose clients left.
    int createPrivilegedProcess(quint32 clientUserId);
    // Over the pipe the caller's identity is unknown here: refused. Each
    // client connection reaches the dispatcher through a front that passes
    // its peer's user.
    int createPrivilegedProcess() override;

    // The address for the tunnel link that the service made for a tun2socks
    // child of that user's, and for no other link; false otherwise.
    bool createTun(const QString &dev, const QString &subnet, quint32 clientUserId);
    // Without the caller's user: refused, as above.
    bool createTun(const QString &dev, const QString &subnet) override;

    int routeAddList(const QString &gw, const QStringList &ips) override;
    bool clearSavedRoutes() override;
    bool routeDeleteList(const QString &gw, const QStringList &ip) override;
    bool flushDns() override;
    void resetIpStack() override;
    bool checkAndInstallDriver() override;
    QStringList getTapList() override;
    bool releaseOwnedOpenVpnAdapter(const QString &expectedGuid) override;
    QVariantMap ownedOpenVpnAdapterState() override;
    QVariantMap prepareOwnedOpenVpnAdapter() override;
    bool releaseOwnedOpenVpnAdapterLease(const QString &leaseId) override;
    void cleanUp() override;
    void setLogsEnabled(bool enabled) override;
    void clearLogs() override;
    bool deleteTun(const QString &dev) override;
    bool StartRoutingIpv6() override;
    bool StopRoutingIpv6() override;
    bool disableKillSwitch() override;
    bool disableAllTraffic() override;
    bool refreshKillSwitch(bool enabled) override;
    bool addKillSwitchAllowedRange(const QStringList &ranges) override;
    bool resetKillSwitchAllowedRange(const QStringList &ranges) override;
    bool enablePeerTraffic(const QJsonObject &configStr) override;
    bool enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex) override;
    bool updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers) override;
    bool restoreResolvers() override;
    bool xrayStart(const QString &config) override;
    bool xrayStop() override;
    bool startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address) override;
    bool stopNetworkCheck() override;

    // One-way switch into stopping: processes refuse to start and report
    // their end to onProcessEvent; the ping loop stops. A second call does nothing.
    void beginShutdown(std::function<void()> onProcessEvent);
    bool isShuttingDown() const { return shuttingDown; }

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
    bool shutdownClearSavedRoutes();
    bool shutdownStartRoutingIpv6();
    bool shutdownDisableKillSwitch();

    // Children confirmed stopped since the stop began.
    int confirmedStoppedCount() const { return int(confirmedStoppedProcesses.size()); }
    // The processes held now, by number.
    QList<int> processNumbers() const;
    static QString processPipeName(int number);

private:
    int processesOf(quint32 userId) const;
    // The link the service made for a running tun2socks child of that user's.
    bool isServiceTunnelLink(const QString &name, quint32 userId) const;
    // What a process's pipe works with: the certificate import runs on this
    // object's thread, where the IKE daemon is kept.
    PrivilegedProcessEnvironment processEnvironment();
    void release(int number);

    IpcServerWorkers workers;
    int processCounter = 0;
    std::map<int, std::unique_ptr<ProcessPipe>> processes;
    bool shuttingDown = false;
    QSet<int> confirmedStoppedProcesses;
    std::function<void()> shutdownCallback;
};

} // namespace corvel
