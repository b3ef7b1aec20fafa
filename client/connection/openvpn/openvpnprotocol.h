#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QTemporaryFile>

#include "client/connection/openvpn/lifecyclelog.h"
#include "client/connection/openvpn/managementserver.h"
#include "client/connection/vpnprotocol.h"
#include "common/ownedadapter/ownedadapterstate.h"

class IpcInterfaceReplica;
class IpcProcessInterfaceReplica;

namespace corvel {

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

    static constexpr quint16 kDefaultManagementPort = 57775;
    static QString lifecycleFileName() { return QStringLiteral("ky-udp-native-lifecycle.jsonl"); }
    static constexpr char kLifecycleSchema[] = "ky.windows.udp-native-lifecycle.v1";

    explicit OpenVpnProtocol(const QJsonObject &configuration, QObject *parent = nullptr);
    ~OpenVpnProtocol() override;

    ErrorCode prepare() override;
    ErrorCode start() override;
    void stop() override;
    bool isTeardownPending() const override { return m_shutdownPending; }
    bool stopsAfterFailedStart() const override { return true; }

    void setWaits(const Waits &waits) { m_waits = waits; }
    // The folder of the lifecycle file; the application data folder by default.
    void setLifecycleFolder(const QString &folder) { m_lifecycleLog = LifecycleLog(folder, lifecycleFileName()); }
    QString lifecycleFilePath() const { return m_lifecycleLog.filePath(); }

    QString configFilePath() const { return m_configFilePath; }
    QString profileDnsServer() const { return m_profileDnsServer; }
    QString adapterGuid() const { return m_adapterGuid; }
    QString leaseId() const { return m_leaseId; }
    bool isAdapterPrepared() const { return m_adapterPrepared; }
    bool isOwnershipUnknown() const { return m_ownershipUnknown; }
    quint64 generation() const { return m_generation; }

protected:
    // What the launch holds in the service, undone by the cleanup.
    void adoptPrivilegedProcess(const QSharedPointer<IpcProcessInterfaceReplica> &process, bool startIssued);
    void markFirewallApplied() { m_firewallApplied = true; }
    void markIpv6RoutingStopped() { m_ipv6RoutingStopped = true; }
    ManagementServer &managementServer() { return m_managementServer; }

    // The management interface's log and byte-count lines.
    void updateRouteGatewayFromLog(const QString &line);
    void readByteCountLine(const QString &line);
    void writeLifecycleEvent(const QString &event);

private:
    void readConfiguration();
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
    QString m_configFilePath;
    QJsonObject m_configuration;
    // Holds the profile with the client's private key: readable by its owner
    // only, removed with the object.
    QTemporaryFile m_configFile;
    QString m_adapterGuid;
    QString m_profileDnsServer;

    quint64 m_generation = 0;
    bool m_managementConnected = false;
    bool m_firewallApplied = false;
    bool m_ipv6RoutingStopped = false;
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
    QSharedPointer<IpcProcessInterfaceReplica> m_privilegedProcess;

    Waits m_waits;
    LifecycleLog m_lifecycleLog;
};

} // namespace corvel
