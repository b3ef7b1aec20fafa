#include "client/connection/xrayprotocol/xrayprotocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QRemoteObjectPendingCall>
#include <QTimer>
#include <QUrl>

#include "client/config/sharelinks/inboundauth.h"
#include "client/connection/probes/systemtunnelprobe.h"
#include "client/connection/xray/contractsnapshot.h"
#include "client/connection/xray/legacypatches.h"
#include "client/connection/xray/routingpolicy.h"
#include "client/connection/xray/trafficmode.h"
#include "client/connection/xray/vlessendpointresolver.h"
#include "client/connection/xrayprotocol/farsidequestion.h"
#include "common/core/protocolprops.h"
#include "common/core/startupconstants.h"
#include "common/enginedocument/engineconfig.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/killswitchrecord.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/utils/networkutilities.h"
#include "common/vless/vlesspeer.h"

namespace corvel {

namespace {

constexpr int kProgramTun2Socks = 3;

const QString &deviceName()
{
    return xray_defaults::tunnelInterfaceName;
}

XrayProtocol::Options &processDefaults()
{
    static XrayProtocol::Options options;
    return options;
}

// "socks5://user:password@127.0.0.1:port" with the user information
// percent-encoded, so no character of the account can move the URL's parts.
QString proxyUrl(const QString &user, const QString &password, quint16 port)
{
    const auto encode = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return QStringLiteral("socks5://%1:%2@%3:%4")
        .arg(encode(user), encode(password), xray_defaults::localAddress, QString::number(port));
}

// The way a text variant reads as a flag: empty, "0" and "false" are off.
bool textReadsTrue(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("0") && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

QStringList tunnelRoutes(bool underlay)
{
    QStringList routes = { QStringLiteral("1.0.0.0/8"),  QStringLiteral("2.0.0.0/7"),  QStringLiteral("4.0.0.0/6"),
                           QStringLiteral("8.0.0.0/5"),  QStringLiteral("16.0.0.0/4"), QStringLiteral("32.0.0.0/3"),
                           QStringLiteral("64.0.0.0/2"), QStringLiteral("128.0.0.0/1") };
    if (underlay) {
        routes.removeAll(QStringLiteral("128.0.0.0/1"));
        routes << QStringLiteral("128.0.0.0/2") << QStringLiteral("192.0.0.0/2");
    }
    return routes;
}

KyConnectivityProbe *startProductProbe(const XrayProtocol::Options &options, QObject *parent,
                                       const XrayProtocol::DataPlaneRequest &request,
                                       KyConnectivityProbe::Completion completion)
{
    // With site split tunnelling too: a check through the core's inbound
    // would pass while the tunnel link carries nothing.
    auto *probe = new KySystemTunnelProbe(parent, options.endpoints.systemTunnelTargets(),
                                          XrayProtocol::kTransportStallMs, options.probeOptions);
    probe->start(request.tunnelAddress, request.resolvers, request.routePredicate, std::move(completion));
    return probe;
}

} // namespace

XrayProtocol::Options XrayProtocol::defaultOptions()
{
    return processDefaults();
}

void XrayProtocol::setDefaultOptions(const Options &options)
{
    processDefaults() = options;
}

XrayProtocol::XrayProtocol(const QJsonObject &configuration, QObject *parent)
    : VpnProtocol(configuration, parent), m_timeline(QString()), m_contractRecord(QString())
{
    setOptions(defaultOptions());
    readConfiguration();
    connect(&m_liveness, &TunnelLivenessWatch::serverLost, this, &XrayProtocol::onServerLost);
}

XrayProtocol::XrayProtocol(const QJsonObject &configuration, const SmartUnderlayContext &context, QObject *parent)
    : XrayProtocol(configuration, parent)
{
    m_underlay = true;
    m_underlayContext = context;
}

void XrayProtocol::setOptions(const Options &options)
{
    m_options = options;
    m_liveness.setOptions(options.liveness);
    m_recordsFolder = options.recordsFolder.isEmpty() ? xrayRecordsFolder() : options.recordsFolder;
    m_timeline = XrayStartTimeline(m_recordsFolder);
    m_contractRecord = XrayContractRecord(m_recordsFolder);
}

QStringList XrayProtocol::tun2socksArguments(const QString &user, const QString &password, quint16 port)
{
    return { QStringLiteral("-device"), QStringLiteral("tun://%1").arg(deviceName()), QStringLiteral("-proxy"),
             proxyUrl(user, password, port) };
}

void XrayProtocol::readConfiguration()
{
    const QJsonObject &configuration = rawConfiguration();
    m_splitTunnelType = configuration.value(QLatin1String("splitTunnelType")).toInt(0);
    // The texts come from the server's record or the settings, which a user
    // may edit by hand: an address no resolver can have is never sent (the
    // service's gate takes a null one for a forged call and ends the
    // connection), and the start says which text it is. No second text is
    // no second resolver.
    const QString dns1 = configuration.value(QLatin1String("dns1")).toString();
    QStringList texts { dns1 };
    if (dns1 != singleResolverDns()) {
        const QString dns2 = configuration.value(QLatin1String("dns2")).toString();
        if (!dns2.isEmpty())
            texts.append(dns2);
    }
    m_resolvers.clear();
    m_resolverRefusal.clear();
    for (const QString &text : std::as_const(texts)) {
        if (isUsableIpv4Literal(text))
            m_resolvers.append(QHostAddress(text));
        else if (m_resolverRefusal.isEmpty())
            m_resolverRefusal = QStringLiteral("the DNS server \"%1\" is not an address a DNS server can have")
                                    .arg(text.left(64));
    }

    QJsonObject wrapper = configuration.value(ProtocolProps::protoConfigDataKey(Proto::Xray)).toObject();
    if (wrapper.isEmpty())
        wrapper = configuration.value(ProtocolProps::protoConfigDataKey(Proto::SSXray)).toObject();
    if (wrapper.isEmpty())
        qWarning() << "Xray config wrapper is empty";
    m_xrayConfig = QJsonDocument::fromJson(wrapper.value(QLatin1String("config")).toString().toUtf8()).object();
    if (m_xrayConfig.isEmpty())
        qWarning() << "Xray config string is not a valid JSON object";

    m_routeGateway = NetworkUtilities::defaultGatewayAndInterface().first;
    m_localAddress = tunnelAddress();
    m_vpnGateway = tunnelAddress();
    m_outputScanner.reset(deviceName());
}

ErrorCode XrayProtocol::start()
{
    if (m_teardownPending || m_stopping || m_coreRequested || m_resolver)
        return ErrorCode::CorvelServiceConnectionFailed;
    if (!m_resolverRefusal.isEmpty()) {
        qWarning().noquote() << "The Xray connection does not start:" << m_resolverRefusal;
        recordStartFailure(QStringLiteral("dns_refused"), ErrorCode::UnusableDnsServer);
        return ErrorCode::UnusableDnsServer;
    }
    if (m_underlay)
        return continueStart();

    if (!m_unresolvedXrayConfig.isEmpty())
        m_xrayConfig = m_unresolvedXrayConfig;
    VlessPeer peer;
    if (findUniqueVlessIpv4Peer(m_xrayConfig, &peer))
        return continueStart();
    if (!findUniqueVlessPeer(m_xrayConfig, &peer))
        return ErrorCode::InternalError;

    if (m_unresolvedXrayConfig.isEmpty())
        m_unresolvedXrayConfig = m_xrayConfig;
    m_cancelled = false;
    const quint64 attempt = ++m_attempt;
    auto *resolver = new KyVlessEndpointResolver(this);
    m_resolver = resolver;
    const bool started = resolver->start(
        m_xrayConfig,
        [this, attempt, resolver](const QJsonObject &resolved) {
            if (m_resolver != resolver || isStale(attempt))
                return;
            const QSharedPointer<VpnProtocol> hold = sharedFromThis();
            m_resolver = nullptr;
            resolver->deleteLater();
            m_xrayConfig = resolved;
            const ErrorCode result = continueStart();
            if (result != ErrorCode::NoError)
                failAfterStop(result);
        },
        [this, attempt, resolver] {
            if (m_resolver != resolver || isStale(attempt))
                return;
            m_resolver = nullptr;
            resolver->deleteLater();
            setLastError(ErrorCode::InternalError);
        });
    if (!started) {
        m_resolver = nullptr;
        delete resolver;
        return ErrorCode::InternalError;
    }
    setConnectionState(Vpn::Connecting);
    return ErrorCode::NoError;
}

ErrorCode XrayProtocol::continueStart()
{
    qDebug() << "XrayProtocol::start()";
    if (m_teardownPending || m_stopping || m_coreRequested)
        return ErrorCode::CorvelServiceConnectionFailed;

    m_timeline.restart();
    m_cancelled = false;
    ++m_attempt;
    m_busyRetryCount = 0;

    if (const ErrorCode routing = prepareRouting(); routing != ErrorCode::NoError)
        return routing;
    // The engine's timers are the client's, whatever the server's file set:
    // a close reaches the application as soon as the far end closed.
    m_xrayConfig.insert(QStringLiteral("policy"), enginePolicy());

    if (m_underlay) {
        m_peerAddress = m_underlayContext.serverAddress;
    } else {
        VlessPeer peer;
        if (!findUniqueVlessIpv4Peer(m_xrayConfig, &peer))
            return ErrorCode::InternalError;
        m_peerAddress = peer.address;
    }

    try {
        const InboundAuth auth = EnsureInboundAuth(m_xrayConfig);
        // Without a SOCKS inbound of ours tun2socks would be pointed at a port
        // where anybody else's proxy may listen.
        if (auth.user.isEmpty()) {
            qCritical() << "Xray configuration has no local SOCKS inbound";
            return ErrorCode::InternalError;
        }
        m_socksUser = auth.user;
        m_socksPassword = auth.password;
        m_socksPort = static_cast<quint16>(auth.port);
    } catch (const std::exception &) {
        qCritical() << "EnsureInboundAuth failed";
        return ErrorCode::InternalError;
    }
    recordPhase(QStringLiteral("routing_rules_ready"));

    QString configText = QString::fromUtf8(QJsonDocument(m_xrayConfig).toJson(QJsonDocument::Compact));
    if (m_xrayConfig.isEmpty() || configText.isEmpty()) {
        qCritical() << "Xray config is empty";
        return ErrorCode::XrayExecutableCrashed;
    }

    QJsonObject patched = m_xrayConfig;
    const QString fingerprint = QStringLiteral("chrome");
    const bool fingerprintPatched = patchLegacyFingerprint(patched, fingerprint);
    const bool listenPatched = patchLegacyInboundListen(patched, tunnelAddress(), xray_defaults::localAddress);
    if (fingerprintPatched || listenPatched)
        configText = QString::fromUtf8(QJsonDocument(patched).toJson(QJsonDocument::Compact));
    if (fingerprintPatched)
        qDebug() << "XrayProtocol: patched legacy fingerprint to" << fingerprint;
    if (listenPatched)
        qDebug() << "XrayProtocol: patched legacy inbound listen address to 127.0.0.1";

    buildContractSnapshot(m_contractRecord, QJsonDocument::fromJson(configText.toUtf8()).object(),
                          rawConfiguration().value(QLatin1String("hostName")).toString(), m_timeline.startedAtUtc(),
                          m_timeline.startedMonotonicMs());

    if (!IpcClient::validInterface())
        return ErrorCode::CorvelServiceConnectionFailed;
    return startCore(m_attempt, configText);
}

ErrorCode XrayProtocol::prepareRouting()
{
    if (!m_underlay) {
        bool built = false;
        if (m_options.rulesFilePath.isEmpty()) {
            built = buildTrafficPolicy(m_xrayConfig);
        } else if (const std::optional<QByteArray> rules = readRoutingRulesFile(m_options.rulesFilePath)) {
            built = buildTrafficPolicy(*rules, readTrafficModePreference(), m_xrayConfig);
        }
        if (!built) {
            qCritical() << "KY routing: invalid configuration or rules";
            return ErrorCode::InternalError;
        }
        return ErrorCode::NoError;
    }

    const SmartUnderlayContext &context = m_underlayContext;
    const XrayNetworkView &network = m_options.network;
    if (!context.isValid()
        || !network.interfaceHasAddress(context.tapInterfaceIndex, context.tapInterfaceName, context.tapAddress)
        || !network.interfaceHasAddress(context.physicalInterfaceIndex, context.physicalInterfaceName,
                                        context.physicalAddress))
        return ErrorCode::InternalError;
    const QString rulesPath = m_options.rulesFilePath.isEmpty()
        ? QCoreApplication::applicationDirPath() + u'/' + kRoutingRulesFileName
        : m_options.rulesFilePath;
    const std::optional<QByteArray> rules = readRoutingRulesFile(rulesPath);
    if (!rules)
        return ErrorCode::InternalError;
    if (!buildSmartUnderlayPolicy(*rules, kSmartTrafficMode, context,
                                  m_xrayConfig.value(QLatin1String("inbounds")).toArray(), m_xrayConfig)) {
        qCritical() << "KY routing: invalid configuration or rules";
        return ErrorCode::InternalError;
    }
    return ErrorCode::NoError;
}

bool XrayProtocol::replyConfirmed(QRemoteObjectPendingCall call, int waitMs) const
{
    if (!call.waitForFinished(waitMs) || call.error() != QRemoteObjectPendingCall::NoError)
        return false;
    const QVariant value = call.returnValue();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void XrayProtocol::recordStartFailure(const QString &phase, ErrorCode code)
{
    corvel::recordStartFailure(m_timeline, m_contractRecord, phase, static_cast<int>(code));
}

ErrorCode XrayProtocol::startCore(quint64 attempt, const QString &configText)
{
    if (isStale(attempt))
        return ErrorCode::CorvelServiceConnectionFailed;
    const QSharedPointer<IpcProcessInterfaceReplica> process = IpcClient::CreatePrivilegedProcess();
    if (!process || !process->waitForSource(IpcClient::waits().serviceMs) || !process->isReplicaValid()
        || isStale(attempt))
        return ErrorCode::CorvelServiceConnectionFailed;
    m_processReplica = process;
    recordPhase(QStringLiteral("ipc_ready"));
    m_coreRequested = true;

    const QSharedPointer<IpcInterfaceReplica> service = IpcClient::validInterface();
    if (!service)
        return ErrorCode::CorvelServiceConnectionFailed;
    // The core's sockets pass a kill switch's block (strict mode, or one held
    // since an earlier tunnel ended) only towards the server let through.
    if (!replyConfirmed(service->addKillSwitchAllowedRange({ m_peerAddress }), m_options.waits.replyMs))
        return failStep(QStringLiteral("traffic_guard_failed"), "The kill switch did not let the server through");
    if (isStale(attempt))
        return ErrorCode::CorvelServiceConnectionFailed;
    QRemoteObjectPendingCall call = service->xrayStart(configText);
    const bool answered = call.waitForFinished(m_options.waits.replyMs) && call.error() == QRemoteObjectPendingCall::NoError;
    if (isStale(attempt))
        return ErrorCode::CorvelServiceConnectionFailed;
    if (!answered || !call.returnValue().toBool()) {
        const QString phase = answered ? QStringLiteral("core_start_rejected") : QStringLiteral("core_start_timeout");
        recordStartFailure(phase, ErrorCode::XrayExecutableCrashed);
        qCritical() << "Failed to start xray";
        return ErrorCode::XrayExecutableCrashed;
    }
    if (m_cancelled)
        return ErrorCode::CorvelServiceConnectionFailed;
    recordPhase(QStringLiteral("core_ready"));
    return startTun2Socks();
}

ErrorCode XrayProtocol::startTun2Socks()
{
    if (m_cancelled)
        return ErrorCode::CorvelServiceConnectionFailed;
    const quint64 before = m_attempt;
    QSharedPointer<IpcProcessInterfaceReplica> process = m_processReplica;
    if (!process)
        process = IpcClient::CreatePrivilegedProcess();
    if (!process || !process->waitForSource(IpcClient::waits().serviceMs) || !process->isReplicaValid()
        || isStale(before))
        return ErrorCode::CorvelServiceConnectionFailed;
    m_processReplica = process;

    process->setProgram(kProgramTun2Socks);
    process->setArguments(tun2socksArguments(m_socksUser, m_socksPassword, m_socksPort));

    m_outputScanner.reset(deviceName());
    m_countReader.reset();
    m_liveness.noteCarried({});
    m_stackReadySeen = false;
    const quint64 attempt = ++m_attempt;
    for (const QMetaObject::Connection &connection : std::as_const(m_processConnections))
        disconnect(connection);
    // Each signal is handled on the next turn of the event loop: a reply
    // cannot arrive while the replica is still delivering the signal.
    const auto later = [this](std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); };
    m_processConnections = {
        connect(process.get(), &IpcProcessInterfaceReplica::readyReadStandardError, this,
                [this, attempt, later] {
                    later([this, attempt] { onTun2SocksOutput(attempt, Tun2SocksOutputScanner::StandardError); });
                }),
        connect(process.get(), &IpcProcessInterfaceReplica::finished, this,
                [this, attempt, later](int exitCode, QProcess::ExitStatus status) {
                    later([this, attempt, exitCode, status] { onTun2SocksFinished(attempt, exitCode, status); });
                }),
        // A start the service refuses never runs, so it never finishes either.
        connect(process.get(), &IpcProcessInterfaceReplica::errorOccurred, this,
                [this, attempt, later](QProcess::ProcessError error) {
                    if (error == QProcess::FailedToStart)
                        later([this, attempt] { onTun2SocksRefused(attempt); });
                }),
    };
    // Read for the life of the launch: past its readiness it reports the
    // bytes it carries, which the liveness watch judges the server by.
    m_processConnections.append(
        connect(process.get(), &IpcProcessInterfaceReplica::readyReadStandardOutput, this, [this, attempt, later] {
            later([this, attempt] { onTun2SocksOutput(attempt, Tun2SocksOutputScanner::StandardOutput); });
        }));

    process->start();
    recordPhase(QStringLiteral("tunnel_launched"));
    return ErrorCode::NoError;
}

void XrayProtocol::onTun2SocksOutput(quint64 attempt, int stream)
{
    if (isStale(attempt) || !m_processReplica)
        return;
    const QSharedPointer<VpnProtocol> hold = sharedFromThis();
    const QSharedPointer<IpcProcessInterfaceReplica> process = m_processReplica;
    QRemoteObjectPendingReply<QByteArray> reply = stream == Tun2SocksOutputScanner::StandardError
        ? process->readAllStandardError()
        : process->readAllStandardOutput();
    if (!reply.waitForFinished(m_options.waits.replyMs) || reply.error() != QRemoteObjectPendingCall::NoError) {
        qWarning() << "Failed to read output from tun2socks";
        return;
    }
    if (isStale(attempt))
        return;
    const QByteArray output = reply.returnValue();
    m_outputScanner.feed(output, stream);
    if (stream == Tun2SocksOutputScanner::StandardOutput) {
        if (const std::optional<CarriedBytes> totals = m_countReader.feed(output))
            m_liveness.noteCarried(*totals);
    }
    if (!output.contains("[TCP]") && !output.contains("[UDP]") && !output.contains("[COUNT]"))
        qDebug() << "[tun2socks] status output received";
    if (m_stackReadySeen || !m_outputScanner.stackReady())
        return;

    m_stackReadySeen = true;
    recordPhase(QStringLiteral("stack_ready"));
    const auto readiness = std::make_shared<KyStartupReadiness>();
    recordPhase(QStringLiteral("routing_begin"));

    const QSharedPointer<IpcInterfaceReplica> service = IpcClient::validInterface();
    const ErrorCode result = service ? setupTunnelRouting(*service, attempt, readiness)
                                     : ErrorCode::CorvelServiceConnectionFailed;
    if (isStale(attempt)) {
        readiness->abandoned = true;
        return;
    }
    if (result != ErrorCode::NoError) {
        readiness->abandoned = true;
        failAfterStop(result);
        return;
    }
    recordPhase(QStringLiteral("routing_ready"));
    if (!readiness->abandoned)
        readiness->routingReady = true;
    startDataPlaneCheck(attempt, readiness);
}

ErrorCode XrayProtocol::failStep(const QString &phase, const char *message)
{
    qCritical() << message;
    recordStartFailure(phase, ErrorCode::InternalError);
    return ErrorCode::InternalError;
}

ErrorCode XrayProtocol::setupTunnelRouting(IpcInterfaceReplica &replica, quint64 attempt,
                                           const std::shared_ptr<KyStartupReadiness> &)
{
    constexpr ErrorCode kStale = ErrorCode::CorvelServiceConnectionFailed;
    const int waitMs = m_options.waits.replyMs;
    const XrayNetworkView &network = m_options.network;
    if (isStale(attempt))
        return kStale;
    const int inetAdapterIndex = network.bestRouteInterfaceIndex(QHostAddress(m_peerAddress));

    if (!replyConfirmed(replica.createTun(deviceName(), tunnelAddress()), waitMs))
        return failStep(QStringLiteral("adapter_failed"), "Failed to assign IP address for TUN");
    if (isStale(attempt))
        return kStale;
    recordPhase(QStringLiteral("adapter_ready"));

    const int vpnAdapterIndex = network.uniqueAdapterIndex(deviceName(), m_localAddress);
    if (vpnAdapterIndex <= 0)
        return failStep(QStringLiteral("adapter_failed"), "Owned VPN adapter is unavailable or ambiguous");
    if (inetAdapterIndex <= 0 || inetAdapterIndex == vpnAdapterIndex)
        return failStep(QStringLiteral("peer_routes_failed"), "Independent peer uplink is unavailable");

    if (!replyConfirmed(replica.updateResolvers(deviceName(), m_resolvers), waitMs))
        return failStep(QStringLiteral("dns_failed"), "Failed to set DNS resolvers for TUN");
    if (isStale(attempt))
        return kStale;

    if (textReadsTrue(rawConfiguration().value(QLatin1String("killSwitchOption")).toString())) {
        if (!replyConfirmed(replica.enableKillSwitch(killswitch_record::killSwitch(rawConfiguration()), vpnAdapterIndex),
                            waitMs))
            return failStep(QStringLiteral("traffic_guard_failed"), "Failed to enable killswitch");
        if (isStale(attempt))
            return kStale;
    }

    {
        // Site split tunnelling routes only the resolvers now (the sites follow
        // once Connected), so that the check's look-ups go through the tunnel.
        QStringList routes;
        if (m_splitTunnelType == 0) {
            recordPhase(QStringLiteral("traffic_guard_ready"));
            routes = tunnelRoutes(m_underlay);
        } else {
            for (const QHostAddress &resolver : std::as_const(m_resolvers))
                routes << resolver.toString();
        }
        QRemoteObjectPendingCall call = replica.routeAddList(m_vpnGateway, routes);
        const bool added = call.waitForFinished(waitMs) && call.error() == QRemoteObjectPendingCall::NoError
            && call.returnValue().typeId() == QMetaType::Int && call.returnValue().toInt() == routes.size();
        if (!added)
            return failStep(QStringLiteral("ipv4_routes_failed"), "Failed to set routes for TUN");
        if (isStale(attempt))
            return kStale;
    }

    QRemoteObjectPendingCall ipv6 = replica.StopRoutingIpv6();
    recordPhase(QStringLiteral("ipv4_routes_ready"));
    if (!replyConfirmed(ipv6, waitMs))
        return failStep(QStringLiteral("ipv6_guard_failed"), "Failed to disable IPv6 routing");
    if (isStale(attempt))
        return kStale;
    recordPhase(QStringLiteral("ipv6_guard_ready"));

    QJsonObject peer = rawConfiguration();
    peer.insert(QLatin1String("inetAdapterIndex"), inetAdapterIndex);
    peer.insert(QLatin1String("vpnAdapterIndex"), vpnAdapterIndex);
    peer.insert(QLatin1String("vpnGateway"), m_vpnGateway);
    peer.insert(QLatin1String("vpnServer"), m_peerAddress);
    if (!replyConfirmed(replica.enablePeerTraffic(killswitch_record::peerTraffic(peer)), waitMs))
        return failStep(QStringLiteral("peer_routes_failed"), "Failed to enable peer traffic");
    recordPhase(QStringLiteral("peer_routes_ready"));
    if (isStale(attempt))
        return kStale;

    if (!replyConfirmed(replica.flushDns(), waitMs)) {
        recordStartFailure(QStringLiteral("dns_failed"), ErrorCode::InternalError);
        return ErrorCode::InternalError;
    }
    if (isStale(attempt))
        return kStale;
    recordPhase(QStringLiteral("dns_ready"));
    return ErrorCode::NoError;
}

void XrayProtocol::startDataPlaneCheck(quint64 attempt, const std::shared_ptr<KyStartupReadiness> &readiness)
{
    DataPlaneRequest request;
    request.splitTunnelType = m_splitTunnelType;
    request.socksPort = m_socksPort;
    request.socksUser = m_socksUser;
    request.socksPassword = m_socksPassword;
    request.tunnelAddress = QHostAddress(m_localAddress);
    request.resolvers = m_resolvers;
    const XrayNetworkView network = m_options.network;
    const QString localAddress = m_localAddress;
    const int vpnAdapterIndex = network.uniqueAdapterIndex(deviceName(), localAddress);
    const QPointer<XrayProtocol> self(this);
    const QList<QHostAddress> resolvers = m_resolvers;
    // The check's connections leave from the tunnel's address, so their route
    // is the one from that address; its look-ups leave from no address of
    // their own, so theirs is the plain one.
    request.routePredicate = [self, attempt, network, localAddress, vpnAdapterIndex,
                              resolvers](const QHostAddress &address) {
        if (!self || self->isStale(attempt) || vpnAdapterIndex <= 0
            || network.uniqueAdapterIndex(deviceName(), localAddress) != vpnAdapterIndex)
            return false;
        if (resolvers.contains(address))
            return network.bestRouteInterfaceIndex(address) == vpnAdapterIndex;
        return network.bestRouteInterfaceIndexFrom(QHostAddress(localAddress), address) == vpnAdapterIndex;
    };

    recordPhase(QStringLiteral("https_begin"));
    // Handled on the next turn: the probe is still inside its own call, and
    // the protocol may go once the answer is handled.
    const auto completion = [self, attempt, readiness](bool ok) {
        if (!self)
            return;
        QTimer::singleShot(0, self.data(), [self, attempt, readiness, ok] {
            if (self)
                self->onDataPlaneChecked(attempt, readiness, ok);
        });
    };
    m_probe = m_options.probeStarter ? m_options.probeStarter(this, request, completion)
                                     : startProductProbe(m_options, this, request, completion);
}

void XrayProtocol::onDataPlaneChecked(quint64 attempt, const std::shared_ptr<KyStartupReadiness> &readiness, bool ok)
{
    const QSharedPointer<VpnProtocol> hold = sharedFromThis();
    if (m_probe)
        m_probe->deleteLater();
    if (isStale(attempt))
        return;
    m_probe = nullptr;
    recordPhase(ok ? QStringLiteral("https_ready") : QStringLiteral("https_failed"));
    if (!readiness->abandoned && !readiness->dataPlaneChecked) {
        readiness->dataPlaneChecked = true;
        readiness->dataPlaneOk = ok;
    }
    if (isStale(attempt) || readiness->abandoned || readiness->settled || !readiness->routingReady
        || !readiness->dataPlaneChecked)
        return;
    readiness->settled = true;
    if (readiness->dataPlaneOk) {
        recordPhase(QStringLiteral("connected"));
        setConnectionState(Vpn::Connected);
        if (!isStale(attempt))
            startLivenessWatch();
        return;
    }
    recordStartFailure(QStringLiteral("data_plane_unavailable"), ErrorCode::KyDataPlaneUnavailable);
    failAfterStop(ErrorCode::KyDataPlaneUnavailable);
}

void XrayProtocol::startLivenessWatch()
{
    // The smart mode's half has no server of its own: its OpenVPN half watches the server.
    if (m_underlay)
        return;
    FarSideRoute route { m_socksPort, m_socksUser, m_socksPassword, FarSideRoute::resolversOf(m_xrayConfig, m_resolvers) };
    // The resolvers take turns, so one that is down alone ends nothing.
    auto turn = std::make_shared<qsizetype>(0);
    m_liveness.setQuestion([route, turn](QObject *owner, std::function<void(bool)> done) {
        const QHostAddress resolver = route.resolvers.value((*turn)++ % qMax<qsizetype>(1, route.resolvers.size()));
        new FarSideNameQuestion(route, resolver, std::move(done), owner);
    });
    m_liveness.start();
}

void XrayProtocol::onServerLost()
{
    if (m_stopping || m_cancelled || connectionState() != Vpn::Connected)
        return;
    const QSharedPointer<VpnProtocol> hold = sharedFromThis();
    qCritical() << "The VLESS server stopped answering, the connection is lost";
    failAfterStop(ErrorCode::KyDataPlaneUnavailable);
}

void XrayProtocol::failAfterStop(ErrorCode error)
{
    stop();
    setLastError(error);
}

} // namespace corvel
