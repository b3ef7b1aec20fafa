#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

#include "client/connection/probes/connectivityprobe.h"
#include "client/connection/probes/probeendpoints.h"
#include "client/connection/protocol/vpnprotocol.h"
#include "client/connection/xray/smartunderlaycontext.h"
#include "client/connection/xray/xrayrecords.h"
#include "client/connection/xrayprotocol/tun2socksoutputscanner.h"
#include "client/connection/xrayprotocol/xraynetworkview.h"
#include "client/connection/xrayprotocol/tun2sockscountreader.h"
#include "client/connection/xrayprotocol/tunnelliveness.h"

class IpcInterfaceReplica;
class IpcProcessInterfaceReplica;
class QRemoteObjectPendingCall;

namespace corvel {

class KyVlessEndpointResolver;

// What one tun2socks launch has reached once its stack is up; shared by every
// continuation of that launch.
struct KyStartupReadiness
{
    bool routingReady = false;
    bool dataPlaneChecked = false;
    bool dataPlaneOk = false;
    bool abandoned = false;
    bool settled = false;
};

// The tunnel protocol of the Xray containers. The service runs the proxy core
// and tun2socks; the protocol asks it step by step to put the tunnel in
// place, and reports Connected only once HTTPS really passes through it. A
// failure anywhere, and every stop, takes down in a fixed order what was set
// up, each stage confirmed; a teardown that cannot be confirmed keeps the
// state at Disconnecting and refuses the next start.
class XrayProtocol : public VpnProtocol
{
    Q_OBJECT
public:
    // How long the worker thread blocks or pauses; tests shorten them.
    struct Waits
    {
        int replyMs = 30000;      // each reply of the start, and each output read
        int stageMs = 3000;       // each confirmed stage of the stop
        int busyRetryMs = 400;    // before tun2socks is launched again on a busy device
        int passPauseMs = 150;    // between two passes of the stop
        int stopBudgetMs = 6000;  // no further pass once a stop has taken this long
    };

    // What the data-plane check is asked: through the SOCKS inbound with site
    // split tunnelling, through the system's tunnel without.
    struct DataPlaneRequest
    {
        int splitTunnelType = 0;
        quint16 socksPort = 0;
        QString socksUser;
        QString socksPassword;
        QHostAddress tunnelAddress;
        QList<QHostAddress> resolvers;
        std::function<bool(const QHostAddress &)> routePredicate;
    };
    // Creates the probe with the given parent, starts it and returns it.
    using ProbeStarter =
        std::function<KyConnectivityProbe *(QObject *parent, const DataPlaneRequest &, KyConnectivityProbe::Completion)>;

    struct Options
    {
        Waits waits;
        XrayNetworkView network = XrayNetworkView::system();
        ProbeStarter probeStarter; // empty: the product's probes
        KyProbeEndpoints endpoints;
        KyProbeOptions probeOptions;
        QString recordsFolder;     // empty: the application's data folder
        QString rulesFilePath;     // empty: the rules file beside the program
        TunnelLivenessWatch::Options liveness;
    };

    static constexpr int kMaxBusyRetries = 5;
    static constexpr int kMaxStopPasses = 3;
    static constexpr int kConnectivityTimeoutMs = 6000;
    static constexpr int kTransportStallMs = 20000;
    static QString tunnelAddress() { return QStringLiteral("10.33.0.2"); }
    static QString singleResolverDns() { return QStringLiteral("172.29.172.254"); }

    // What every protocol made from now on starts with: the product's
    // defaults, or a harness's.
    static Options defaultOptions();
    static void setDefaultOptions(const Options &options);

    explicit XrayProtocol(const QJsonObject &configuration, QObject *parent = nullptr);
    // The Xray half of the smart mode, bound to the owned adapter and the uplink.
    XrayProtocol(const QJsonObject &configuration, const SmartUnderlayContext &context, QObject *parent = nullptr);
    ~XrayProtocol() override;

    void setOptions(const Options &options);

    ErrorCode start() override;
    void stop() override;
    // The service that ran tun2socks died, and tun2socks' own line with it:
    // its end cannot be confirmed, so the stop does not wait for it.
    void stopAfterServiceLoss() override;
    bool isTeardownPending() const override { return m_teardownPending; }
    bool isStopping() const override { return m_stopping; }
    bool stopsAfterFailedStart() const override { return true; }
    bool flushesDnsItself() const override { return true; }

    // Read by tests and diagnostics.
    const QList<QHostAddress> &resolvers() const { return m_resolvers; }
    QString peerAddress() const { return m_peerAddress; }
    QString socksUser() const { return m_socksUser; }
    QString socksPassword() const { return m_socksPassword; }
    quint16 socksPort() const { return m_socksPort; }
    bool isWatchingServer() const { return m_liveness.isWatching(); }
    // What tun2socks last reported of the bytes it carried.
    CarriedBytes carriedBytes() const { return m_liveness.carried(); }
    const QJsonObject &xrayConfig() const { return m_xrayConfig; }
    const Tun2SocksOutputScanner &outputScanner() const { return m_outputScanner; }
    int busyRetryCount() const { return m_busyRetryCount; }
    QString recordsFolder() const { return m_recordsFolder; }

    // The tun2socks arguments of a launch: the device and the proxy URL,
    // whose user information is percent-encoded.
    static QStringList tun2socksArguments(const QString &user, const QString &password, quint16 port);

private:
    using Continuation = std::function<void()>;

    void readConfiguration();
    bool isStale(quint64 attempt) const { return m_cancelled || attempt != m_attempt; }
    ErrorCode continueStart();
    ErrorCode prepareRouting();
    ErrorCode startCore(quint64 attempt, const QString &configText);
    ErrorCode startTun2Socks();
    void onTun2SocksOutput(quint64 attempt, int stream);
    ErrorCode setupTunnelRouting(IpcInterfaceReplica &replica, quint64 attempt,
                                 const std::shared_ptr<KyStartupReadiness> &readiness);
    ErrorCode failStep(const QString &phase, const char *message);
    void startDataPlaneCheck(quint64 attempt, const std::shared_ptr<KyStartupReadiness> &readiness);
    void onDataPlaneChecked(quint64 attempt, const std::shared_ptr<KyStartupReadiness> &readiness, bool ok);
    void onTun2SocksFinished(quint64 attempt, int exitCode, int exitStatus);
    void onTun2SocksRefused(quint64 attempt);
    void failAfterStop(ErrorCode error);
    void startLivenessWatch();
    void onServerLost();

    bool replyConfirmed(QRemoteObjectPendingCall call, int waitMs) const;
    bool runStopStage(int stage, IpcInterfaceReplica *replica);
    // Lets go of tun2socks' line to the service, and of what it reports.
    void releaseTun2Socks();
    bool confirmShutdownStage(QRemoteObjectPendingCall call, const QString &stage);
    void recordPhase(const QString &phase) { m_timeline.recordPhase(phase); }
    void recordStartFailure(const QString &phase, ErrorCode code);

    Options m_options;
    QString m_recordsFolder;
    QJsonObject m_xrayConfig;
    QJsonObject m_unresolvedXrayConfig;
    QPointer<KyVlessEndpointResolver> m_resolver;
    bool m_underlay = false;
    SmartUnderlayContext m_underlayContext;
    int m_splitTunnelType = 0;
    QList<QHostAddress> m_resolvers;
    // Why the configuration's resolver texts cannot be sent; empty when they can.
    QString m_resolverRefusal;
    QString m_peerAddress;
    TunnelLivenessWatch m_liveness;
    Tun2SocksCountReader m_countReader;
    QString m_socksUser;
    QString m_socksPassword;
    quint16 m_socksPort = 0;
    QSharedPointer<IpcProcessInterfaceReplica> m_processReplica;
    QList<QMetaObject::Connection> m_processConnections;
    Tun2SocksOutputScanner m_outputScanner;
    int m_busyRetryCount = 0;
    bool m_stackReadySeen = false;
    QPointer<KyConnectivityProbe> m_probe;
    XrayStartTimeline m_timeline;
    XrayContractRecord m_contractRecord;
    bool m_coreRequested = false;
    bool m_teardownPending = false;
    bool m_stopping = false;
    bool m_serviceLost = false;
    bool m_cancelled = false;
    quint64 m_attempt = 0;
};

} // namespace corvel
