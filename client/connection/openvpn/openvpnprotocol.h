#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>
#include <memory>

#include "client/connection/openvpn/lifecyclelog.h"
#include "client/connection/openvpn/managementserver.h"
#include "client/connection/openvpn/serveraddressmemory.h"
#include "client/connection/openvpn/serversilencewatch.h"
#include "client/connection/openvpn/tunnelproof.h"
#include "client/connection/probes/probeendpoints.h"
#include "client/connection/protocol/vpnprotocol.h"
#include "common/ownedadapter/ownedadapterstate.h"

class IpcInterfaceReplica;
class IpcProcessInterfaceReplica;

namespace corvel {

class KySystemTunnelProbe;
class RouteTable;

// OpenVPN over the TAP adapter that the service owns and lends us under a
// lease. Every step asked of the service is undone in a fixed order with
// confirmation; a stop that cannot confirm them all keeps the teardown
// pending and refuses the next prepare, rather than leave the machine with
// an adapter, routes, an IPv6 block or a kill switch that nobody lifts.
class OpenVpnProtocol : public VpnProtocol
{
    Q_OBJECT
public:
    // How long the worker thread blocks for the service; tests shorten them.
    struct Waits
    {
        int adapterMs = 150000;       // prepare, query or release the owned adapter
        int processExitMs = 2000;     // OpenVPN's own exit after "signal SIGTERM"
        int processStopMs = 4000;     // the service ends the process and confirms
        int serviceReplyMs = 5000;    // each route, DNS, IPv6 and kill-switch reply
        int destructionPauseMs = 200; // lets the service finish before the object goes
    };

    static constexpr int kReadinessIntervalMs = 100;
    // The service's number for the OpenVPN program beside it.
    static constexpr int kOpenVpnProgramId = 1;
    static constexpr int kProbeStallMs = 20000;
    static QString lifecycleFileName() { return QStringLiteral("ky-udp-native-lifecycle.jsonl"); }
    static constexpr char kLifecycleSchema[] = "ky.windows.udp-native-lifecycle.v1";

    // What every protocol made afterwards in this process starts with: the
    // probe's endpoints and options, and the lifecycle file's folder (empty:
    // the application data folder). The product keeps the defaults; a
    // connection driven end to end names the test's own.
    struct Defaults
    {
        KyProbeEndpoints endpoints;
        KyProbeOptions options;
        QString lifecycleFolder;
        int timeoutMs = 0; // 0: the base's time-out
    };
    static Defaults defaults();
    static void setDefaults(const Defaults &defaults);
    // The IPv4 addresses a server's name resolves to now, or did last, from
    // the one memory every OpenVPN connection of the client dials from.
    static QStringList serverAddressesOf(const QString &host);

    explicit OpenVpnProtocol(const QJsonObject &configuration, QObject *parent = nullptr);
    ~OpenVpnProtocol() override;

    ErrorCode prepare() override;
    ErrorCode start() override;
    void stop() override;
    bool isTeardownPending() const override { return m_shutdownPending; }
    bool isStopping() const override { return m_stopping; }
    bool stopsAfterFailedStart() const override { return true; }
    bool flushesDnsItself() const override { return true; }
    // The only profile shape the service runs carries "redirect-gateway def1".
    bool addsHalfDefaultRoutes() const override { return true; }

    void setWaits(const Waits &waits) { m_waits = waits; }
    // The tables the tunnel is proven in; the system's by default.
    void setRouteTable(const RouteTable *table) { m_routeTable = table; }
    // Where the system tunnel probe goes and what it trusts; the product's endpoints by default.
    void setProbeSettings(const KyProbeEndpoints &endpoints, const KyProbeOptions &options)
    {
        m_probeEndpoints = endpoints;
        m_probeOptions = options;
    }
    // The clock the watch for a silent server reads; a steady one by default.
    void setSilenceClock(ServerSilenceWatch::Clock clock) { m_silenceWatch = ServerSilenceWatch(std::move(clock)); }
    // Where the servers' names are resolved and remembered; the client's one memory by default.
    void setServerAddressMemory(std::shared_ptr<ServerAddressMemory> memory) { m_serverAddresses = std::move(memory); }
    // Under the smart mode the tunnel is Connected once proven; the Xray half probes.
    void setSmartUnderlayMode(bool enabled) { m_smartUnderlay = enabled; }
    // The 15 arguments OpenVPN is launched with, on the owned TUN link.
    static QStringList launchArguments(const QString &configFilePath, const QString &managementSocketPath,
                                       const QString &adapterLink);
    // The folder of the lifecycle file; the application data folder by default.
    void setLifecycleFolder(const QString &folder) { m_lifecycleLog = LifecycleLog(folder, lifecycleFileName()); }
    QString lifecycleFilePath() const { return m_lifecycleLog.filePath(); }

    QString configFilePath() const { return m_configFilePath; }
    // Where the management channel of the current start listens; empty before.
    QString managementSocketPath() const { return m_managementSocketPath; }
    QString profileDnsServer() const { return m_profileDnsServer; }
    QString adapterLink() const { return m_adapterLink; }
    QString leaseId() const { return m_leaseId; }
    bool isAdapterPrepared() const { return m_adapterPrepared; }
    bool isOwnershipUnknown() const { return m_ownershipUnknown; }
    quint64 generation() const { return m_generation; }
    QString tunnelLocalAddress() const { return m_tunnelLocalAddress; }
    bool isManagementConnected() const { return m_managementConnected; }
    bool isRoutingPrepared() const { return m_routingPrepared; }
    bool isReadinessTimerActive() const { return m_readinessTimer.isActive(); }

public slots:
    void onReadyReadDataFromManagementServer();
    // An attempt that did not come up (or back) in time fails: see endItself().
    void onTimeout() override;

protected:
    // What the launch holds in the service, undone by the cleanup.
    void adoptPrivilegedProcess(const QSharedPointer<IpcProcessInterfaceReplica> &process, bool startIssued);
    void markFirewallApplied() { m_firewallApplied = true; }
    // An adapter the service lent under this lease, as a prepare records it.
    void adoptPreparedAdapter(const QString &leaseId, const QString &link);
    void markIpv6RoutingStopped() { m_ipv6RoutingStopped = true; }
    ManagementServer &managementServer() { return m_managementServer; }

    // The management interface's log and byte-count lines.
    void updateRouteGatewayFromLog(const QString &line);
    void readByteCountLine(const QString &line);
    void writeLifecycleEvent(const QString &event);

    // One readiness tick: run by the 100 ms timer and, on the next turn, by
    // the management reader; always from an event of its own.
    void tryProvenTunnelReady();
    void scheduleReadinessCheck();
    TunnelProof proveTunnel() const;
    // True when the address is routed into the proven tunnel and the proof still holds.
    bool routesIntoTunnel(const QHostAddress &address, quint64 generation, const TunnelProof &proof) const;

private:
    // Reports the error and ends the attempt with it: a stop, then Error.
    void giveUp(ErrorCode error);
    // Ends an attempt nobody asked to stop (a give-up, the time-out, OpenVPN
    // gone): a stop, then Error with the cause, never a bare Disconnected.
    void endItself(ErrorCode error);
    void readConfiguration();
    ErrorCode handOverLiteralRemotes();
    bool writeConfigFile(const QString &profile);
    ErrorCode allowServerThroughKillSwitch(IpcInterfaceReplica &replica);
    bool prepareRouting(IpcInterfaceReplica &replica, int adapterIndex);
    void startReachabilityProbe(quint64 generation, const TunnelProof &proof);
    void onReachabilityProbeFinished(KySystemTunnelProbe *probe, bool passed, quint64 generation,
                                     const TunnelProof &proof);
    void enableByteCount();
    // The server has not been heard within the keep-alive: OpenVPN restarts
    // the connection at once instead of after the server's own, longer one.
    void restartSilentConnection();
    void setConnectedIfCurrent(quint64 generation);
    // -1: the reading of this batch ends; 1: the line is done; 0: read on.
    int readStateLine(const QString &line);
    const RouteTable &routeTable() const;
    void readPushReply(const QString &line);
    void connectProcessSignals(quint64 generation);
    void admitStartedOpenVpn(quint64 generation);
    void clearTunnelAddresses();
    void cancelReachabilityProbe();
    ErrorCode prepareOwnedAdapter(IpcInterfaceReplica &replica);
    void cancelPrepare();
    // The stop proper, shared by stop() and the destructor.
    void stopWithCleanup();
    bool cleanupAndConfirm();
    bool endPrivilegedProcess();
    bool releaseOwnedResources(IpcInterfaceReplica &replica);
    bool releaseOwnedAdapter(IpcInterfaceReplica &replica);
    bool holdsServiceState() const;

    ManagementServer m_managementServer;
    QString m_managementSocketPath;
    QString m_configFilePath;
    QJsonObject m_configuration;
    // Holds the profile with the client's private key: readable by its owner
    // only, removed with the object.
    QTemporaryFile m_configFile;
    QString m_adapterLink;
    bool m_profileRunnable = false;
    QString m_profileDnsServer;
    std::shared_ptr<ServerAddressMemory> m_serverAddresses;
    // The servers' addresses OpenVPN was handed, each once: exactly those
    // the kill switch lets through.
    QStringList m_handedAddresses;
    // The one of them OpenVPN reported connected to.
    QString m_connectedServer;

    quint64 m_generation = 0;
    bool m_managementConnected = false;
    bool m_firewallApplied = false;
    bool m_ipv6RoutingStopped = false;
    // The service made the tunnel's resolver the machine's.
    bool m_resolversApplied = false;
    bool m_ownedAdapter = false;
    QString m_leaseId;
    bool m_preparing = false;
    bool m_cancelled = false;
    bool m_ownershipUnknown = false;
    bool m_adapterPrepared = false;
    bool m_processStartIssued = false;
    bool m_shutdownPending = false;
    bool m_stopping = false;
    bool m_routingPrepared = false;
    bool m_readinessCheckRunning = false;
    bool m_smartUnderlay = false;
    QSharedPointer<IpcProcessInterfaceReplica> m_privilegedProcess;

    QString m_tunnelLocalAddress;
    QString m_stateLocalAddress;
    QString m_pushedGateway;
    bool m_pushedSubnetTopology = false;
    // The ping interval the server pushed, in seconds; 0 when none.
    int m_pushedPingSeconds = 0;
    ServerSilenceWatch m_silenceWatch;
    QTimer m_readinessTimer;
    QPointer<KySystemTunnelProbe> m_systemTunnelProbe;
    const RouteTable *m_routeTable = nullptr;
    KyProbeEndpoints m_probeEndpoints;
    KyProbeOptions m_probeOptions;

    Waits m_waits;
    LifecycleLog m_lifecycleLog;
};

} // namespace corvel
