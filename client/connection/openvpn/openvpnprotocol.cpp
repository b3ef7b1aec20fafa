#include "client/connection/openvpn/openvpnprotocol.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "client/config/configurators/openvpnudpprofile.h"
#include "client/connection/openvpn/openvpnlines.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"

namespace corvel {

namespace {

// Clears a guard flag on every way out of the scope that set it.
class FlagGuard
{
public:
    explicit FlagGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
};

bool isActiveState(Vpn::ConnectionState state)
{
    return state == Vpn::Preparing || state == Vpn::Connecting || state == Vpn::Connected
        || state == Vpn::Reconnecting;
}

// A reply counts only when it came in time, without error, as the bool true.
bool confirmed(QRemoteObjectPendingCall call, int waitMs)
{
    if (!call.waitForFinished(waitMs) || call.error() != QRemoteObjectPendingCall::NoError)
        return false;
    const QVariant value = call.returnValue();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

OpenVpnProtocol::OpenVpnProtocol(const QJsonObject &configuration, QObject *parent)
    : VpnProtocol(configuration, parent),
      m_lifecycleLog(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), lifecycleFileName())
{
    readConfiguration();
}

void OpenVpnProtocol::readConfiguration()
{
    const QString dataKey = QStringLiteral("openvpn_config_data");
    if (!rawConfiguration().contains(dataKey))
        return;
    m_configuration = rawConfiguration();
    const QString profile = m_configuration.value(dataKey).toObject().value(QStringLiteral("config")).toString();

    OpenVpnUdpProfile summary;
    if (parseUdpProfile(profile, &summary))
        m_profileDnsServer = summary.dnsServer;

    // A refused profile is still written: the launch refuses it later for
    // want of a DNS server, with the error the user is shown.
    if (!m_configFile.open()) {
        qWarning() << "Cannot create the OpenVPN configuration file";
        return;
    }
    const QByteArray text = profile.toUtf8();
    if (m_configFile.write(text) != text.size() || !m_configFile.flush())
        qWarning() << "Cannot write the OpenVPN configuration file";
    m_configFile.close();
    m_configFilePath = m_configFile.fileName();
    qDebug().noquote() << "Set config data" << m_configFilePath;
}

OpenVpnProtocol::~OpenVpnProtocol()
{
    if (!m_stopping) {
        if (m_preparing)
            cancelPrepare();
        else
            stopWithCleanup();
    }
    // The service may still be finishing what the cleanup asked of it.
    QThread::msleep(m_waits.destructionPauseMs);
    m_privilegedProcess.reset();
}

ErrorCode OpenVpnProtocol::prepare()
{
    if (m_preparing || m_stopping || m_shutdownPending || !cleanupAndConfirm())
        return ErrorCode::CorvelServiceConnectionFailed;

    m_preparing = true;
    m_ownershipUnknown = true;
    m_cancelled = false;
    m_adapterPrepared = false;
    const quint64 generation = m_generation;
    writeLifecycleEvent(QStringLiteral("prepare-begin"));
    setConnectionState(Vpn::Preparing);

    // The wait inside runs a local event loop: a stop may come meanwhile.
    ErrorCode result = ErrorCode::CorvelServiceConnectionFailed;
    if (const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface())
        result = prepareOwnedAdapter(*replica);

    m_preparing = false;
    writeLifecycleEvent(QStringLiteral("prepare-complete"));
    if (!m_cancelled && generation == m_generation)
        return result;

    // Cancelled while waiting: the full stop releases whatever the service
    // reported, once this call has returned.
    m_adapterPrepared = false;
    QTimer::singleShot(0, this, [this] { stop(); });
    return ErrorCode::CorvelServiceConnectionFailed;
}

ErrorCode OpenVpnProtocol::prepareOwnedAdapter(IpcInterfaceReplica &replica)
{
    QRemoteObjectPendingCall reply = replica.prepareOwnedOpenVpnAdapter();
    if (!reply.waitForFinished(m_waits.adapterMs) || reply.error() != QRemoteObjectPendingCall::NoError)
        return ErrorCode::CorvelServiceConnectionFailed;

    const QVariantMap answer = reply.returnValue().toMap();
    const OwnedOpenVpnAdapterState state = parseOwnedAdapterState(answer);
    if (!state.valid)
        return ErrorCode::CorvelServiceConnectionFailed;

    m_leaseId = state.leaseId;
    m_adapterGuid = state.guid;
    m_ownedAdapter = state.hasOwner;
    m_ownershipUnknown = false;

    const QVariant succeeded = answer.value(QStringLiteral("prepareSucceeded"));
    m_adapterPrepared = state.ready && succeeded.typeId() == QMetaType::Bool && succeeded.toBool();
    return m_adapterPrepared ? ErrorCode::NoError : ErrorCode::OpenVpnTapAdapterError;
}

ErrorCode OpenVpnProtocol::start()
{
    if (m_stopping || m_shutdownPending || m_preparing)
        return ErrorCode::CorvelServiceConnectionFailed;
    if (!m_adapterPrepared) {
        const ErrorCode prepared = prepare();
        if (prepared != ErrorCode::NoError)
            return prepared;
    }
    // The launch over the prepared adapter is not in this build: say so
    // instead of pretending to connect.
    setLastError(ErrorCode::OpenVpnUnknownError);
    return lastError();
}

void OpenVpnProtocol::stop()
{
    if (m_stopping)
        return;
    if (m_preparing) {
        cancelPrepare();
        return;
    }
    stopWithCleanup();
}

void OpenVpnProtocol::cancelPrepare()
{
    ++m_generation;
    m_cancelled = true;
    m_shutdownPending = true;
    writeLifecycleEvent(QStringLiteral("cancel-during-prepare"));
    setConnectionState(Vpn::Disconnecting);
}

void OpenVpnProtocol::stopWithCleanup()
{
    const FlagGuard stopping(m_stopping);
    const bool wasActive = isActiveState(connectionState()) || m_shutdownPending;
    const bool needsCleanup = holdsServiceState() || m_privilegedProcess;
    m_shutdownPending = needsCleanup;
    if (wasActive || needsCleanup)
        setConnectionState(Vpn::Disconnecting);

    if (cleanupAndConfirm()) {
        m_shutdownPending = false;
        writeLifecycleEvent(QStringLiteral("cleanup-confirmed"));
        if (wasActive || connectionState() == Vpn::Disconnecting)
            setConnectionState(Vpn::Disconnected);
    } else {
        m_shutdownPending = true;
        writeLifecycleEvent(QStringLiteral("cleanup-unconfirmed"));
        emit protocolError(ErrorCode::CorvelServiceConnectionFailed);
    }
}

bool OpenVpnProtocol::holdsServiceState() const
{
    return m_ownedAdapter || m_ownershipUnknown || m_firewallApplied || m_ipv6RoutingStopped;
}

bool OpenVpnProtocol::cleanupAndConfirm()
{
    // Every timer, signal and deferred call begun before now does nothing.
    ++m_generation;
    m_managementConnected = false;
    stopTimeoutTimer();
    m_routingPrepared = false;
    if (m_preparing)
        return false;

    if (m_privilegedProcess && !endPrivilegedProcess())
        return false;
    m_processStartIssued = false;
    m_managementServer.stop();

    if (!holdsServiceState())
        return true;
    const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface();
    return replica && releaseOwnedResources(*replica);
}

// Asks OpenVPN to exit, then has the service end it and confirm; the replica
// stays held for the next try unless the end is confirmed.
bool OpenVpnProtocol::endPrivilegedProcess()
{
    if (m_privilegedProcess->isReplicaValid()) {
        if (m_managementServer.writeCommand(QStringLiteral("signal SIGTERM")) > 0)
            QRemoteObjectPendingCall(m_privilegedProcess->waitForFinished(1500)).waitForFinished(m_waits.processExitMs);
        if (!confirmed(m_privilegedProcess->stopAndConfirm(), m_waits.processStopMs))
            return false;
    } else if (m_processStartIssued) {
        return false;
    }
    m_privilegedProcess.reset();
    return true;
}

bool OpenVpnProtocol::releaseOwnedResources(IpcInterfaceReplica &replica)
{
    if (!releaseOwnedAdapter(replica))
        return false;
    if (m_firewallApplied && !confirmed(replica.clearSavedRoutes(), m_waits.serviceReplyMs))
        return false;
    if (!confirmed(replica.flushDns(), m_waits.serviceReplyMs))
        return false;
    if (m_ipv6RoutingStopped) {
        if (!confirmed(replica.StartRoutingIpv6(), m_waits.serviceReplyMs))
            return false;
        m_ipv6RoutingStopped = false;
    }
    if (m_firewallApplied) {
        if (!confirmed(replica.disableKillSwitch(), m_waits.serviceReplyMs))
            return false;
        m_firewallApplied = false;
    }
    return true;
}

// The client gives the adapter back by its lease only, never by GUID: a
// lease cannot take an adapter from a later owner.
bool OpenVpnProtocol::releaseOwnedAdapter(IpcInterfaceReplica &replica)
{
    if (m_ownershipUnknown) {
        QRemoteObjectPendingCall reply = replica.ownedOpenVpnAdapterState();
        if (!reply.waitForFinished(m_waits.adapterMs) || reply.error() != QRemoteObjectPendingCall::NoError)
            return false;
        const OwnedOpenVpnAdapterState state = parseOwnedAdapterState(reply.returnValue().toMap());
        if (!state.valid)
            return false;
        m_leaseId = state.leaseId;
        m_adapterGuid = state.guid;
        m_ownedAdapter = state.hasOwner;
        m_ownershipUnknown = false;
    }
    if (m_ownedAdapter) {
        if (!confirmed(replica.releaseOwnedOpenVpnAdapterLease(m_leaseId), m_waits.adapterMs))
            return false;
        m_ownedAdapter = false;
        m_adapterGuid.clear();
        m_leaseId.clear();
        m_adapterPrepared = false;
    }
    return true;
}

void OpenVpnProtocol::adoptPrivilegedProcess(const QSharedPointer<IpcProcessInterfaceReplica> &process,
                                             bool startIssued)
{
    m_privilegedProcess = process;
    m_processStartIssued = startIssued;
}

void OpenVpnProtocol::updateRouteGatewayFromLog(const QString &line)
{
    const bool linuxForm = line.contains(QLatin1String("net_route_v4_best_gw"));
    const std::optional<QString> gateway = routeGatewayFromLogLine(line);
    if (gateway)
        m_routeGateway = *gateway;
    else if (!linuxForm)
        return;
    qDebug().noquote() << "Set VPN route gateway" << m_routeGateway;
}

void OpenVpnProtocol::readByteCountLine(const QString &line)
{
    if (const std::optional<ByteCount> count = parseByteCountLine(line))
        setBytesChanged(count->received, count->sent);
}

void OpenVpnProtocol::writeLifecycleEvent(const QString &event)
{
    m_lifecycleLog.append(QJsonObject {
            { QStringLiteral("schema"), QLatin1String(kLifecycleSchema) },
            { QStringLiteral("event"), event },
            { QStringLiteral("observedAtUtc"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) },
            { QStringLiteral("generation"), double(m_generation) },
            { QStringLiteral("preparing"), m_preparing },
            { QStringLiteral("cancelled"), m_cancelled },
            { QStringLiteral("ownershipUnknown"), m_ownershipUnknown },
            { QStringLiteral("ownedAdapter"), m_ownedAdapter },
            { QStringLiteral("processStartIssued"), m_processStartIssued },
            { QStringLiteral("shutdownPending"), m_shutdownPending },
    });
}

} // namespace corvel
