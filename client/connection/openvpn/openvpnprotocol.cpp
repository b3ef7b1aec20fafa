/*
 * Runs one OpenVPN connection from the client: the service prepares an adapter and launches
 * OpenVPN, which then connects back to a management socket held here. Lines from that socket drive
 * the rest: a connected state starts the readiness checks, which prove the tunnel in the route
 * tables, have the service set firewall and resolvers, probe reachability and only then report
 * Connected. What the service still holds is tracked in flags, and a stop gives it back step by
 * step, staying pending until each step is confirmed. Waits let other events in, so deferred work
 * compares m_generation, which each cleanup raises, before acting.
 */
#include "client/connection/openvpn/openvpnprotocol.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRemoteObjectPendingCallWatcher>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "client/connection/openvpn/literalremoteprofile.h"
#include "client/connection/openvpn/managementsocketfolder.h"
#include "client/connection/openvpn/openvpnlines.h"
#include "client/connection/probes/systemtunnelprobe.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/killswitchrecord.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "common/openvpn/openvpnserveraddresses.h"
#include "common/openvpn/runnableopenvpnprofile.h"
#include "common/utils/networkutilities.h"
#include "platform/network/routetable.h"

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

// Disconnecting is left out on purpose: stopWithCleanup() tests for that state separately, to
// finish a stop that an earlier try could not confirm.
bool isActiveState(Vpn::ConnectionState state)
{
    return state == Vpn::Preparing || state == Vpn::Connecting || state == Vpn::Connected
        || state == Vpn::Reconnecting;
}

// A reply counts only when it came in time, without error, as the bool true.
bool confirmed(QRemoteObjectPendingCall call, int waitMs)
{
    // waitForFinished() returns false on a time-out, so a late reply counts as unconfirmed even if
    // the service did the work. Callers therefore keep their flag set and ask again at the next
    // cleanup.
    if (!call.waitForFinished(waitMs) || call.error() != QRemoteObjectPendingCall::NoError)
        return false;
    // The type is tested first because QVariant would also convert the number 1 or the text "true"
    // to true, and neither is a confirmation.
    const QVariant value = call.returnValue();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Restores a flag to the value it had when the scope began.
class FlagRestorer
{
public:
    // m_previous reads the flag in the initialiser list, before the body overwrites it; assigning
    // in the other order would restore the new value.
    FlagRestorer(bool &flag, bool value) : m_flag(flag), m_previous(flag) { m_flag = value; }
    ~FlagRestorer() { m_flag = m_previous; }
    FlagRestorer(const FlagRestorer &) = delete;
    FlagRestorer &operator=(const FlagRestorer &) = delete;

private:
    bool &m_flag;
    bool m_previous;
};

// A JSON bool as it is; any other value as a text converts to bool.
bool optionIsSet(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // As text, "false", "0" and an empty string convert to false and other text to true. A missing
    // key yields an empty string and so counts as off, while the number 1 becomes "1" and counts
    // as on.
    return QVariant(value.toVariant().toString()).toBool();
}

template <typename Enum>
QString enumName(Enum value)
{
    // valueToKey() gives a null pointer for a value the enum does not list, which becomes an empty
    // string in the log line.
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

// Returned by reference so that setDefaults() can overwrite the one instance that the constructor
// reads.
OpenVpnProtocol::Defaults &processDefaults()
{
    static OpenVpnProtocol::Defaults defaults;
    return defaults;
}

// The client's one memory of its servers' addresses, for every protocol it makes.
const std::shared_ptr<ServerAddressMemory> &processServerAddresses()
{
    static const std::shared_ptr<ServerAddressMemory> memory = std::make_shared<ServerAddressMemory>();
    return memory;
}

} // namespace

OpenVpnProtocol::Defaults OpenVpnProtocol::defaults()
{
    return processDefaults();
}

// The constructor picks up the time-out, log folder and probe settings while it runs, so they have
// to be set before the protocol they are meant for is made.
void OpenVpnProtocol::setDefaults(const Defaults &defaults)
{
    processDefaults() = defaults;
}

// Asks the same memory that handOverLiteralRemotes() uses, so a caller sees the addresses a
// connection would be given.
QStringList OpenVpnProtocol::serverAddressesOf(const QString &host)
{
    return processServerAddresses()->addressesOf(host);
}

OpenVpnProtocol::OpenVpnProtocol(const QJsonObject &configuration, QObject *parent)
    : VpnProtocol(configuration, parent),
      m_serverAddresses(processServerAddresses()),
      m_probeEndpoints(processDefaults().endpoints),
      m_probeOptions(processDefaults().options),
      m_lifecycleLog(processDefaults().lifecycleFolder.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : processDefaults().lifecycleFolder,
                     lifecycleFileName())
{
    // Zero or a negative value leaves the interval of the base class in place.
    if (processDefaults().timeoutMs > 0)
        setTimeoutInterval(processDefaults().timeoutMs);
    readConfiguration();
    // The timer is only configured here; readStateLine() starts it once OpenVPN reports a
    // connection.
    m_readinessTimer.setInterval(kReadinessIntervalMs);
    // Queued: the check waits for the service inside, and its owner may let
    // go of the protocol meanwhile; it then goes from an event of its own,
    // never from under the timer that called it.
    connect(&m_readinessTimer, &QTimer::timeout, this, &OpenVpnProtocol::tryProvenTunnelReady, Qt::QueuedConnection);
    connect(&m_managementServer, &ManagementServer::readyRead, this,
            &OpenVpnProtocol::onReadyReadDataFromManagementServer);
}

// Without the data key nothing is read and no file is made. Otherwise the profile is judged and
// written once here, and start() later overwrites the file with the version that holds literal
// addresses.
void OpenVpnProtocol::readConfiguration()
{
    const QString dataKey = QStringLiteral("openvpn_config_data");
    if (!rawConfiguration().contains(dataKey))
        return;
    // This copy is extended later: tryProvenTunnelReady() adds adapter indexes, gateway and server
    // to it before the firewall records are built from it.
    m_configuration = rawConfiguration();
    const QString profile = m_configuration.value(dataKey).toObject().value(QStringLiteral("config")).toString();

    // The service runs only the profiles this check admits; its first DNS
    // server is the one the tunnel's resolver and probe use.
    const RunnableOpenVpnProfile verdict = checkRunnableOpenVpnProfile(profile);
    m_profileRunnable = verdict.accepted();
    // value(0) gives an empty string when the profile names no DNS server, and start() then turns
    // the profile down as not supported.
    m_profileDnsServer = verdict.dnsServers.value(0);

    // A refused profile is still written: the launch refuses it later with
    // the error the user is shown.
    if (!m_configFile.open()) {
        qWarning() << "Cannot create the OpenVPN configuration file";
        return;
    }
    if (!writeConfigFile(profile))
        qWarning() << "Cannot write the OpenVPN configuration file";
    m_configFilePath = m_configFile.fileName();
    qDebug().noquote() << "Set config data" << m_configFilePath;
}

// While a prepare is waiting only the cancel marks are set; otherwise the whole cleanup runs here
// and blocks until the service has answered or the waits run out.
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
    // Dropped only after the pause: an unconfirmed cleanup leaves the replica held, and it stays
    // alive while the service finishes.
    m_privilegedProcess.reset();
}

// Gets an adapter from the service and records its lease. Leftovers of an earlier attempt must be
// confirmed as released first, or the request is refused.
ErrorCode OpenVpnProtocol::prepare()
{
    // The cleanup comes last in the condition, so it does not run while a prepare, a stop or an
    // unconfirmed shutdown is in progress.
    if (m_preparing || m_stopping || m_shutdownPending || !cleanupAndConfirm())
        return ErrorCode::CorvelServiceConnectionFailed;

    m_preparing = true;
    // Set before the request goes out: if the reply is lost the service may still have given an
    // adapter, and releaseOwnedAdapter() then asks for the real state instead of assuming there is
    // none.
    m_ownershipUnknown = true;
    m_cancelled = false;
    m_adapterPrepared = false;
    // Taken after cleanupAndConfirm(), which raises the number itself; read any earlier, it would
    // make each prepare look cancelled.
    const quint64 generation = m_generation;
    writeLifecycleEvent(QStringLiteral("prepare-begin"));
    setConnectionState(Vpn::Preparing);

    // The wait inside runs a local event loop: a stop may come meanwhile.
    ErrorCode result = ErrorCode::CorvelServiceConnectionFailed;
    if (const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface())
        result = prepareOwnedAdapter(*replica);

    // Cleared before the deferred stop can run, since stop() would otherwise only mark another
    // cancel and release nothing.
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

// A missing or unreadable reply leaves m_ownershipUnknown set and is a service error. A valid
// reply that reports no ready adapter is an adapter error, with the ownership known.
ErrorCode OpenVpnProtocol::prepareOwnedAdapter(IpcInterfaceReplica &replica)
{
    QRemoteObjectPendingCall reply = replica.prepareOwnedOpenVpnAdapter();
    if (!reply.waitForFinished(m_waits.adapterMs) || reply.error() != QRemoteObjectPendingCall::NoError)
        return ErrorCode::CorvelServiceConnectionFailed;

    const QVariantMap answer = reply.returnValue().toMap();
    const OwnedOpenVpnAdapterState state = parseOwnedAdapterState(answer);
    if (!state.valid)
        return ErrorCode::CorvelServiceConnectionFailed;

    // Lease and ownership are recorded before success is judged, so an adapter that was assigned
    // but did not become ready is still given back at cleanup.
    m_leaseId = state.leaseId;
    m_adapterLink = state.link;
    m_ownedAdapter = state.hasOwner;
    m_ownershipUnknown = false;

    const QVariant succeeded = answer.value(QStringLiteral("prepareSucceeded"));
    m_adapterPrepared = state.ready && succeeded.typeId() == QMetaType::Bool && succeeded.toBool();
    return m_adapterPrepared ? ErrorCode::NoError : ErrorCode::OpenVpnTapAdapterError;
}

// Checks what the launch needs, opens the management channel and has the service start OpenVPN.
// NoError means only that the start was issued: Connected follows later from the management lines,
// and the time-out ends an attempt that does not get there.
ErrorCode OpenVpnProtocol::start()
{
    if (m_stopping || m_shutdownPending || m_preparing)
        return ErrorCode::CorvelServiceConnectionFailed;
    if (!m_adapterPrepared) {
        const ErrorCode prepared = prepare();
        if (prepared != ErrorCode::NoError)
            return prepared;
    }
    writeLifecycleEvent(QStringLiteral("start-begin"));
    // Read after prepare(), whose cleanup raises the number.
    const quint64 generation = m_generation;
    clearTunnelAddresses();

    if (!m_profileRunnable || !isUsableIpv4Address(m_profileDnsServer)) {
        setLastError(ErrorCode::OpenVpnProfileNotSupported);
        return lastError();
    }
    // A firewall flag still set belongs to an attempt whose cleanup was not confirmed; starting on
    // top of it would mix the two.
    if (m_adapterLink.isEmpty() || m_firewallApplied)
        return ErrorCode::OpenVpnTapAdapterError;
    if (m_configFilePath.isEmpty() || !QFile::exists(m_configFilePath)) {
        setLastError(ErrorCode::OpenVpnConfigMissing);
        return lastError();
    }

    // Comes before the kill switch request because it fills m_handedAddresses, the list that
    // request sends.
    if (const ErrorCode handed = handOverLiteralRemotes(); handed != ErrorCode::NoError)
        return handed;
    if (const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface()) {
        const ErrorCode allowed = allowServerThroughKillSwitch(*replica);
        if (allowed != ErrorCode::NoError)
            return allowed;
    } else {
        qWarning() << "IpcClient::withInterface(): Service is not running";
    }
    // Waiting for the service may have let a stop in; going on would launch OpenVPN for an attempt
    // that has already been cleaned up.
    if (generation != m_generation)
        return ErrorCode::CorvelServiceConnectionFailed;

    // Looked up while the default route is still the physical one, before OpenVPN changes any
    // routes. Finding none is only a warning, and m_routeGateway then keeps the value it had.
    const QString physicalGateway = NetworkUtilities::defaultGatewayAndInterface(routeTable()).first;
    if (physicalGateway.isEmpty()) {
        qWarning() << "Unable to detect physical default gateway";
    } else {
        m_routeGateway = physicalGateway;
        qDebug().noquote() << "Set VPN route gateway" << m_routeGateway;
    }

    // A user without a private runtime folder has no place for the channel
    // that other local users cannot reach: OpenVPN is not started then.
    m_managementSocketPath = newManagementSocketPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (m_managementSocketPath.isEmpty()) {
        qWarning() << "No private runtime folder for the OpenVPN management channel";
        setLastError(ErrorCode::OpenVpnManagementServerError);
        return lastError();
    }
    // Has to listen before the launch: with --management-client OpenVPN is the side that connects,
    // so the socket must already be there.
    if (!m_managementServer.start(m_managementSocketPath)) {
        setLastError(ErrorCode::OpenVpnManagementServerError);
        return lastError();
    }
    setConnectionState(Vpn::Connecting);

    m_privilegedProcess = IpcClient::CreatePrivilegedProcess();
    if (!m_privilegedProcess) {
        setLastError(ErrorCode::CorvelServiceConnectionFailed);
        return ErrorCode::CorvelServiceConnectionFailed;
    }
    m_privilegedProcess->setProgram(kOpenVpnProgramId);
    m_privilegedProcess->setArguments(launchArguments(m_configFilePath, m_managementSocketPath, m_adapterLink));
    qDebug() << "OpenVPN launch arguments prepared";
    connectProcessSignals(generation);

    if (generation != m_generation)
        return ErrorCode::CorvelServiceConnectionFailed;
    // Set before start() is called. Should the replica become invalid afterwards,
    // endPrivilegedProcess() then knows that a process may be running and does not report it as
    // ended.
    m_processStartIssued = true;
    startTimeoutTimer();
    writeLifecycleEvent(QStringLiteral("process-start-issued"));
    m_privilegedProcess->start();
    admitStartedOpenVpn(generation);
    return ErrorCode::NoError;
}

// The options follow --config so that a single-valued one set there as well takes the value given
// here. The link name need not begin with "tun", hence the separate device type, and a route delay
// of 0 has routes added without a pause after connecting.
QStringList OpenVpnProtocol::launchArguments(const QString &configFilePath, const QString &managementSocketPath,
                                             const QString &adapterLink)
{
    return { QStringLiteral("--config"),         configFilePath,
             QStringLiteral("--management"),     managementSocketPath,
             QStringLiteral("unix"),             QStringLiteral("--management-client"),
             QStringLiteral("--dev"),            adapterLink,
             QStringLiteral("--dev-type"),       QStringLiteral("tun"),
             QStringLiteral("--disable-dco"),    QStringLiteral("--verb"),
             QStringLiteral("3"),                QStringLiteral("--route-delay"),
             QStringLiteral("0") };
}

// The two logging handlers use the process as their context and touch nothing of this object. Only
// the finished handler acts on the protocol, and it carries the generation so that an exit brought
// about by a cleanup is ignored.
void OpenVpnProtocol::connectProcessSignals(quint64 generation)
{
    IpcProcessInterfaceReplica *process = m_privilegedProcess.data();
    connect(process, &IpcProcessInterfaceReplica::errorOccurred, process, [](QProcess::ProcessError error) {
        qDebug().noquote() << "PrivilegedProcess errorOccurred" << enumName(error);
    }, Qt::DirectConnection);
    connect(process, &IpcProcessInterfaceReplica::stateChanged, process, [](QProcess::ProcessState state) {
        qDebug().noquote() << "PrivilegedProcess stateChanged" << enumName(state);
    }, Qt::DirectConnection);
    connect(process, &IpcProcessInterfaceReplica::finished, this, [this, generation] {
        if (generation != m_generation)
            return;
        // Put off by one turn because endItself() drops the process replica, which is still
        // emitting this signal.
        QTimer::singleShot(0, this, [this, generation] {
            // Checked a second time: a stop may have begun between the signal and this call.
            if (generation != m_generation || m_stopping)
                return;
            writeLifecycleEvent(QStringLiteral("openvpn-exited"));
            endItself(ErrorCode::OpenVpnUnknownError);
        });
    });
}

// The management channel lets in only the OpenVPN the service started: the
// service names its process once the start is done (it answers in order).
// Without an answer nobody is let in, and the attempt's time-out ends it.
void OpenVpnProtocol::admitStartedOpenVpn(quint64 generation)
{
    auto *watcher = new QRemoteObjectPendingCallWatcher(m_privilegedProcess->processId(), this);
    connect(watcher, &QRemoteObjectPendingCallWatcher::finished, this,
            [this, generation](QRemoteObjectPendingCallWatcher *reply) {
        reply->deleteLater();
        if (generation != m_generation)
            return;
        // A failed call becomes an empty QVariant, so the type test below turns down errors and
        // wrong types alike; zero and negative numbers are refused too.
        const QVariant processId = reply->error() == QRemoteObjectPendingCall::NoError ? reply->returnValue() : QVariant();
        if (processId.typeId() != QMetaType::LongLong || processId.toLongLong() <= 0) {
            qWarning() << "OpenVPN process not named by the service, nobody let in";
            return;
        }
        m_managementServer.admitOnly(processId.toLongLong());
    });
}

// OpenVPN is handed the profile with each server's name replaced by the
// IPv4 addresses the client resolved, or remembers from its last answer: it
// then dials exactly what the kill switch lets through and needs no lookup
// of its own, which a held block would stop. A name without any ends the
// attempt here.
ErrorCode OpenVpnProtocol::handOverLiteralRemotes()
{
    const QString profile = m_configuration.value(QStringLiteral("openvpn_config_data"))
                                .toObject()
                                .value(QStringLiteral("config"))
                                .toString();
    QHash<QString, QStringList> addresses;
    // Hosts that are already literal addresses need no entry, and a name is asked for once: with
    // the same name listed for ports 1194 and 443, the second entry is skipped.
    for (const OpenVpnServer &server : checkRunnableOpenVpnProfile(profile).servers) {
        if (!QHostAddress(server.host).isNull() || addresses.contains(server.host))
            continue;
        const QStringList known = m_serverAddresses->addressesOf(server.host);
        if (known.isEmpty()) {
            qWarning() << "An OpenVPN server name resolves to no IPv4 address: the connection is not started";
            setLastError(ErrorCode::ServerCheckFailed);
            return lastError();
        }
        addresses.insert(server.host, known);
    }
    const QString handed = profileWithLiteralRemotes(profile, addresses);
    // Judged again because the replacement makes a new text, and the service's rules must hold for
    // the text that is really run, not only for the original profile.
    const RunnableOpenVpnProfile verdict = checkRunnableOpenVpnProfile(handed);
    if (!verdict.accepted()) {
        qWarning() << "The OpenVPN profile with its servers' addresses is not one the service runs";
        setLastError(ErrorCode::OpenVpnProfileNotSupported);
        return lastError();
    }
    if (!writeConfigFile(handed)) {
        setLastError(ErrorCode::OpenVpnConfigMissing);
        return lastError();
    }
    // Literal addresses only: nothing is looked up.
    m_handedAddresses = resolveOpenVpnServerAddresses(verdict.servers).ipv4;
    return ErrorCode::NoError;
}

// The file made for this protocol, written over whole, then closed.
bool OpenVpnProtocol::writeConfigFile(const QString &profile)
{
    const QByteArray text = profile.toUtf8();
    // The length is compared in UTF-8 bytes, since write() returns bytes. Emptying the file first
    // matters when the new text is shorter: 700 bytes over an old 900 could leave the last 200 of
    // the old profile at the end. The flush brings out a write error before the file is closed.
    const bool written = (m_configFile.isOpen() || m_configFile.open()) && m_configFile.resize(0)
                         && m_configFile.write(text) == text.size() && m_configFile.flush();
    m_configFile.close();
    return written;
}

// The service takes IPv4 ranges only: the addresses OpenVPN was handed.
ErrorCode OpenVpnProtocol::allowServerThroughKillSwitch(IpcInterfaceReplica &replica)
{
    QRemoteObjectPendingCall reply = replica.addKillSwitchAllowedRange(m_handedAddresses);
    if (!reply.waitForFinished(1000))
        return ErrorCode::CorvelServiceConnectionFailed;
    const QVariant value = reply.returnValue();
    return value.typeId() == QMetaType::Bool && value.toBool() ? ErrorCode::NoError
                                                               : ErrorCode::CorvelServiceConnectionFailed;
}

// These values are cleared together because they are checked against each other: after a reconnect
// the server may assign a new address, and an old one left here would look like a contradiction
// and end the attempt.
void OpenVpnProtocol::clearTunnelAddresses()
{
    m_tunnelLocalAddress.clear();
    m_pushedGateway.clear();
    m_pushedSubnetTopology = false;
    m_stateLocalAddress.clear();
    m_connectedServer.clear();
}

// Route decisions in this class go through this accessor, so a table set in m_routeTable replaces
// the system's for the proof, the uplink search and the probe alike.
const RouteTable &OpenVpnProtocol::routeTable() const
{
    return m_routeTable ? *m_routeTable : RouteTable::system();
}

// Takes lines until one comes back empty. A line can match several of the tests below, so they are
// not exclusive, except for state lines that readStateLine() has dealt with completely.
void OpenVpnProtocol::onReadyReadDataFromManagementServer()
{
    for (QString line = m_managementServer.readLine().simplified(); !line.isEmpty();
         line = m_managementServer.readLine().simplified()) {
        // One console line per state OpenVPN reports, in OpenVPN's words;
        // its log lines carry values and stay out of the console.
        if (const QString event = stateLineEvent(line); !event.isEmpty())
            qInfo().noquote() << event;

        if (line.contains(QLatin1String(">INFO:OpenVPN Management Interface"))) {
            // Both subscriptions are needed: state lines move the connection forward, while the
            // push reply and the gateway lines read below arrive as log output.
            m_managementServer.writeCommand(QStringLiteral("state on"));
            m_managementServer.writeCommand(QStringLiteral("log on"));
        } else if (line.startsWith(QLatin1String(">STATE"))) {
            const int outcome = readStateLine(line);
            // The attempt has been given up, so the lines after this one are not acted on in this
            // call.
            if (outcome < 0)
                return;
            if (outcome > 0)
                continue;
        }

        if (line.contains(QLatin1String("ROUTE_GATEWAY")) || line.contains(QLatin1String("net_route_v4_best_gw")))
            updateRouteGatewayFromLog(line);
        if (line.contains(QLatin1String("PUSH: Received control message")))
            readPushReply(line);
        if (line.contains(QLatin1String("FATAL"))) {
            const bool adaptersInUse =
                    line.contains(QLatin1String("tap-windows6 adapters on this system are currently in use or disabled"));
            emit protocolError(adaptersInUse ? ErrorCode::OpenVpnAdaptersInUseError : ErrorCode::OpenVpnUnknownError);
            return;
        }
        if (line.startsWith(QLatin1String(">BYTECOUNT:")))
            readByteCountLine(line);
    }
}

// Returns 1 when the line is dealt with, 0 when the caller should go on testing it, and -1 when it
// ended the attempt.
int OpenVpnProtocol::readStateLine(const QString &line)
{
    static const QHash<QString, QString> nativeEvents {
        { QStringLiteral("WAIT"), QStringLiteral("native-wait") },
        { QStringLiteral("AUTH"), QStringLiteral("native-auth") },
        { QStringLiteral("GET_CONFIG"), QStringLiteral("native-get-config") },
        { QStringLiteral("ASSIGN_IP"), QStringLiteral("native-assign-ip") },
        { QStringLiteral("ADD_ROUTES"), QStringLiteral("native-add-routes") },
    };
    // Skips the seven characters of ">STATE:". For ">STATE:100,WAIT,," the parts are "100", "WAIT"
    // and two empty ones, so part 1 is the state name and "native-wait" is logged. States outside
    // the table give an empty string and no event.
    const QStringList parts = line.mid(7).split(QLatin1Char(','));
    const QString event = nativeEvents.value(parts.value(1));
    if (!event.isEmpty())
        writeLifecycleEvent(event);

    if (line.contains(QLatin1String("CONNECTED,SUCCESS"))) {
        const QString address = stateConnectedLocalAddress(line);
        // The address is required, and when the push reply came first it must be the same one.
        // readPushReply() makes the mirrored check for the other order.
        if (address.isEmpty() || (!m_tunnelLocalAddress.isEmpty() && m_tunnelLocalAddress != address)) {
            giveUp(ErrorCode::OpenVpnUnknownError);
            return -1;
        }
        m_stateLocalAddress = address;
        m_tunnelLocalAddress = address;
        // The server's address as OpenVPN reports it, when it is one it was handed.
        const QString server = stateConnectedServerAddress(line);
        // A server outside the list is replaced by the first handed address, because the firewall
        // records are built from this value.
        m_connectedServer = m_handedAddresses.contains(server) ? server : m_handedAddresses.value(0);
        m_managementConnected = true;
        writeLifecycleEvent(QStringLiteral("management-connected"));
        // The routes may not be in the tables yet when this state arrives, so the timer repeats
        // the check; the single check queued next spares a full interval when they are.
        m_readinessTimer.start();
        scheduleReadinessCheck();
        return 1;
    }
    if (line.contains(QLatin1String("EXITING,SIGTER"))) {
        setConnectionState(Vpn::Disconnecting);
        return 1;
    }
    if (line.contains(QLatin1String("RECONNECTING"))) {
        // OpenVPN reconnects within the same process, so the generation stays and the adapter and
        // firewall flags are kept. Only the proof and routing are taken back, to be made again for
        // the new tunnel, and the restarted time-out limits how long that may take.
        m_silenceWatch.stop();
        m_managementConnected = false;
        m_routingPrepared = false;
        m_readinessTimer.stop();
        cancelReachabilityProbe();
        clearTunnelAddresses();
        startTimeoutTimer();
        setConnectionState(Vpn::Reconnecting);
        return 1;
    }
    return 0;
}

// Takes address, gateway and topology from the server's push reply. A reply that cannot be read,
// or one naming another address than the connected state did, ends the attempt.
void OpenVpnProtocol::readPushReply(const QString &line)
{
    // 0 stands for a reply without a ping interval; enableByteCount() passes the number on to set
    // the limit for silence.
    m_pushedPingSeconds = pushedPingSeconds(line).value_or(0);
    const std::optional<PushedTunnelSettings> pushed = parsePushReply(line);
    if (!pushed || (!m_stateLocalAddress.isEmpty() && m_stateLocalAddress != pushed->localAddress)) {
        giveUp(ErrorCode::OpenVpnUnknownError);
        return;
    }
    m_tunnelLocalAddress = pushed->localAddress;
    m_pushedGateway = pushed->gateway;
    m_pushedSubnetTopology = pushed->subnetTopology;
    // If the connected state was reported first, the check queued then lacked these values, so
    // another is queued now.
    if (m_managementConnected)
        scheduleReadinessCheck();
}

// Runs on the next turn of the event loop, outside the loop that is reading management lines, as
// the check can wait for the service.
void OpenVpnProtocol::scheduleReadinessCheck()
{
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            tryProvenTunnelReady();
    });
}

// Reads the tables afresh at each call. Callers keep one result and compare later ones with it,
// which shows whether adapter or routes changed during a wait.
TunnelProof OpenVpnProtocol::proveTunnel() const
{
    return proveTunnelInTables(routeTable(),
                               { m_adapterLink, m_tunnelLocalAddress, m_profileDnsServer, m_pushedGateway });
}

// Goes from proven routes to routing and then to the probe. Conditions not met yet simply return,
// and the running timer tries again until the attempt's time-out; only a refused routing step
// gives up.
void OpenVpnProtocol::tryProvenTunnelReady()
{
    // The waits below let timer ticks in, so a check already running or a probe under way must
    // keep a second pass from starting.
    if (!m_managementConnected || m_readinessCheckRunning || m_systemTunnelProbe
        || connectionState() == Vpn::Connected)
        return;
    const TunnelProof proof = proveTunnel();
    if (!proof.isProven())
        return;
    const DefaultUplink uplink = NetworkUtilities::findDefaultUplink(routeTable());
    // Index 0 means no uplink was found. One that is not hardware, or is the tunnel's own adapter,
    // cannot carry the connection to the server and is not accepted.
    if (uplink.interfaceIndex == 0 || !uplink.hardware || int(uplink.interfaceIndex) == proof.vpnAdapterIndex)
        return;

    // The routing below waits for the service in local event loops: should
    // the owner let go meanwhile, the protocol goes once this check is done.
    const QSharedPointer<VpnProtocol> hold = sharedFromThis();
    // Declared after the hold, hence destroyed before it: the flag is restored while the object is
    // certain to exist.
    const FlagRestorer running(m_readinessCheckRunning, true);
    const quint64 generation = m_generation;
    writeLifecycleEvent(QStringLiteral("windows-proof-ready"));
    m_localAddress = m_tunnelLocalAddress;
    m_vpnGateway = proof.vpnGateway;

    // These entries must be in place before prepareRouting(), which builds the kill switch and
    // peer traffic records from this configuration.
    m_configuration.insert(QStringLiteral("inetAdapterIndex"), int(uplink.interfaceIndex));
    m_configuration.insert(QStringLiteral("vpnAdapterIndex"), proof.vpnAdapterIndex);
    m_configuration.insert(QStringLiteral("vpnGateway"), proof.vpnGateway);
    // The server OpenVPN connected to, without a lookup a held block would stop.
    m_configuration.insert(QStringLiteral("vpnServer"), m_connectedServer);

    bool routed = false;
    if (const QSharedPointer<IpcInterfaceReplica> replica = IpcClient::validInterface())
        routed = prepareRouting(*replica, proof.vpnAdapterIndex);

    // A stop or a reconnect during the waits makes the result stale; a failure caused by either
    // must not be reported as a routing error.
    if (generation != m_generation || !m_managementConnected)
        return;
    if (!routed) {
        m_readinessTimer.stop();
        giveUp(ErrorCode::OpenVpnUnknownError);
        return;
    }
    writeLifecycleEvent(QStringLiteral("routing-prepared"));
    // The service has just changed the system's network settings, so the proof is taken again. If
    // it differs, the timer is still running and the next tick starts over; m_routingPrepared then
    // spares the service calls.
    if (!(proveTunnel() == proof))
        return;

    m_readinessTimer.stop();
    stopTimeoutTimer();
    // This mode is reported as connected on the strength of the route proof, with no reachability
    // probe.
    if (m_smartUnderlay) {
        writeLifecycleEvent(QStringLiteral("smart-underlay-ready"));
        enableByteCount();
        emit tunnelAddressesUpdated(m_vpnGateway, m_localAddress);
        setConnectedIfCurrent(generation);
        return;
    }
    startReachabilityProbe(generation, proof);
}

// Applies kill switch, IPv6 stop, peer traffic and resolvers in that order, and ends at the first
// step that is not confirmed. What was applied until then stays flagged for the cleanup to undo.
bool OpenVpnProtocol::prepareRouting(IpcInterfaceReplica &replica, int adapterIndex)
{
    const quint64 generation = m_generation;
    // Evaluated after the waits, since a confirmed reply is of no use once a stop or reconnect has
    // come in between.
    const auto current = [this, generation] { return generation == m_generation && m_managementConnected; };
    if (!current())
        return false;
    if (m_routingPrepared)
        return true;

    if (optionIsSet(m_configuration.value(QStringLiteral("killSwitchOption")))) {
        // Each flag here is set before its request: a call that timed out may still have taken
        // effect, and the cleanup undoes only what is flagged.
        m_firewallApplied = true;
        if (!confirmed(replica.enableKillSwitch(killswitch_record::killSwitch(m_configuration), adapterIndex),
                       m_waits.serviceReplyMs)
            || !current())
            return false;
    }
    m_ipv6RoutingStopped = true;
    if (!confirmed(replica.StopRoutingIpv6(), m_waits.serviceReplyMs) || !current())
        return false;
    // Needed with the kill switch option off as well, because the peer traffic rules are undone by
    // the same cleanup steps that this flag controls.
    m_firewallApplied = true;
    if (!confirmed(replica.enablePeerTraffic(killswitch_record::peerTraffic(m_configuration)), m_waits.serviceReplyMs)
        || !current())
        return false;
    // Names resolve through the tunnel's resolver while connected: with the
    // kill switch on, the uplink's resolver is out of reach. Over an Xray
    // underlay the underlay has set the resolvers already.
    if (!m_smartUnderlay) {
        // The service is given the adapter by name, so the index is looked up again; no row means
        // the adapter has gone since the proof.
        const std::optional<NetworkInterfaceRow> adapter = routeTable().interfaceRow(quint32(adapterIndex));
        if (!adapter)
            return false;
        m_resolversApplied = true;
        if (!confirmed(replica.updateResolvers(adapter->name, { QHostAddress(m_profileDnsServer) }),
                       m_waits.serviceReplyMs))
            return false;
    }
    m_routingPrepared = current();
    return m_routingPrepared;
}

// Asked by the probe for an address: a target reached over the uplink would answer without the
// tunnel working, so its best route has to lead to the tunnel adapter and the proof has to be
// unchanged.
bool OpenVpnProtocol::routesIntoTunnel(const QHostAddress &address, quint64 generation,
                                       const TunnelProof &proof) const
{
    return generation == m_generation && m_managementConnected
        && NetworkUtilities::bestRouteInterfaceIndex(address, routeTable()) == proof.vpnAdapterIndex
        && proveTunnel() == proof;
}

void OpenVpnProtocol::startReachabilityProbe(quint64 generation, const TunnelProof &proof)
{
    auto *probe = new KySystemTunnelProbe(this, m_probeEndpoints.systemTunnelTargets(), kProbeStallMs, m_probeOptions);
    // Recorded before start(), because the finish handler accepts a result only from the probe
    // stored here.
    m_systemTunnelProbe = probe;
    writeLifecycleEvent(QStringLiteral("reachability-probe-start"));
    // The callbacks hold a weak pointer, so a result that arrives after the protocol is gone is
    // dropped.
    QPointer<OpenVpnProtocol> self(this);
    probe->start(QHostAddress(m_localAddress), { QHostAddress(m_profileDnsServer) },
                 [self, generation, proof](const QHostAddress &address) {
                     return self && self->routesIntoTunnel(address, generation, proof);
                 },
                 [self, probe, generation, proof](bool passed) {
                     if (self)
                         self->onReachabilityProbeFinished(probe, passed, generation, proof);
                 });
}

void OpenVpnProtocol::onReachabilityProbeFinished(KySystemTunnelProbe *probe, bool passed, quint64 generation,
                                                  const TunnelProof &proof)
{
    // Deferred deletion, since this runs inside a callback of the probe itself.
    probe->deleteLater();
    if (generation != m_generation || !m_managementConnected || m_systemTunnelProbe != probe)
        return;
    m_systemTunnelProbe.clear();
    writeLifecycleEvent(passed ? QStringLiteral("reachability-probe-passed")
                               : QStringLiteral("reachability-probe-failed"));
    // A passed probe is not enough: if the routes changed while it ran, its result belongs to
    // another path and the attempt is given up.
    if (passed && proveTunnel() == proof) {
        enableByteCount();
        emit tunnelAddressesUpdated(m_vpnGateway, m_localAddress);
        setConnectedIfCurrent(generation);
        return;
    }
    giveUp(ErrorCode::KyDataPlaneUnavailable);
}

// Reports the error at once and ends the attempt on the next turn. Callers are in the middle of
// reading the management socket or inside a probe callback, where the cleanup would remove what
// they are still using.
void OpenVpnProtocol::giveUp(ErrorCode error)
{
    emit protocolError(error);
    // Nothing else ends this attempt (OpenVPN itself goes on): the tunnel
    // would stay up, the state at Connecting and the error unseen. So the
    // protocol stops itself on the next turn and ends in Error with this
    // code, unless a stop came first.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, error] {
        if (generation == m_generation && !m_stopping)
            endItself(error);
    });
}

// Covers reconnects as well as the first connect, as RECONNECTING starts this timer again.
void OpenVpnProtocol::onTimeout()
{
    qDebug() << "Timeout";
    emit timeoutTimerEvent();
    if (m_stopping)
        return;
    writeLifecycleEvent(QStringLiteral("attempt-timeout"));
    endItself(ErrorCode::OpenVpnUnknownError);
}

void OpenVpnProtocol::endItself(ErrorCode error)
{
    // The stop comes first so that the error is the last thing reported; set before it, it would
    // be overwritten by the Disconnecting and Disconnected states.
    stop();
    // An unconfirmed stop has reported its own error and ends later.
    if (!m_shutdownPending)
        setLastError(error);
}

// The signal emitted just before this call runs its listeners directly, and one of them may have
// stopped the protocol; without the test a stopped connection would be shown as Connected.
void OpenVpnProtocol::setConnectedIfCurrent(quint64 generation)
{
    if (generation == m_generation && m_managementConnected)
        setConnectionState(Vpn::Connected);
}

// Called just before Connected is reported. From here on each byte count line goes to the silence
// watch, which decides whether the connection must restart.
void OpenVpnProtocol::enableByteCount()
{
    m_managementServer.writeCommand(QStringLiteral("bytecount 1"));
    // The totals come each second from here on: they show whether the
    // server still sends its pings.
    m_silenceWatch.start(ServerSilenceWatch::limitMsFor(m_pushedPingSeconds));
}

void OpenVpnProtocol::restartSilentConnection()
{
    qWarning() << "The server was not heard within the keep-alive, the connection restarts";
    writeLifecycleEvent(QStringLiteral("server-silent"));
    // SIGUSR1 makes OpenVPN restart the connection without leaving its process. It then reports
    // RECONNECTING, and readStateLine() resets the proof and the timers from there.
    m_managementServer.writeCommand(QStringLiteral("signal SIGUSR1"));
}

void OpenVpnProtocol::cancelReachabilityProbe()
{
    if (KySystemTunnelProbe *probe = m_systemTunnelProbe.data()) {
        // Cleared before cancel(), so that a finish callback made from within it no longer matches
        // the stored probe and cannot give up the attempt.
        m_systemTunnelProbe.clear();
        probe->cancel();
        probe->deleteLater();
    }
}

// A call made while a stop is waiting returns at once. During a prepare the stop is only noted,
// and prepare() queues the full one when its wait ends.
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

// Only leaves marks, because prepare() is still waiting further up the call stack. The raised
// generation tells it that it was cancelled, and m_shutdownPending refuses a new start until the
// full stop has run.
void OpenVpnProtocol::cancelPrepare()
{
    ++m_generation;
    m_cancelled = true;
    m_shutdownPending = true;
    writeLifecycleEvent(QStringLiteral("cancel-during-prepare"));
    setConnectionState(Vpn::Disconnecting);
}

// Releases what is held and reports Disconnected only when that is confirmed. Otherwise
// m_shutdownPending stays set, which blocks prepare() and start() until a later stop() succeeds.
void OpenVpnProtocol::stopWithCleanup()
{
    const FlagGuard stopping(m_stopping);
    // Read before the state is changed below; a pending shutdown counts as active so that a
    // repeated stop still ends in Disconnected.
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

// The ownership flag counts even while unknown: a reply that was lost may hide an adapter that the
// service still keeps for this client.
bool OpenVpnProtocol::holdsServiceState() const
{
    return m_ownedAdapter || m_ownershipUnknown || m_firewallApplied || m_ipv6RoutingStopped || m_resolversApplied;
}

// Returns true only when nothing is left to release. It may be called again after a failure, since
// each step drops its flag only once confirmed.
bool OpenVpnProtocol::cleanupAndConfirm()
{
    // Every timer, signal and deferred call begun before now does nothing.
    ++m_generation;
    m_silenceWatch.stop();
    m_managementConnected = false;
    stopTimeoutTimer();
    m_readinessTimer.stop();
    cancelReachabilityProbe();
    m_routingPrepared = false;
    if (m_preparing)
        return false;

    // OpenVPN has to be gone before the adapter and firewall are released under it; without a
    // confirmed end nothing further is taken down.
    if (m_privilegedProcess && !endPrivilegedProcess())
        return false;
    m_processStartIssued = false;
    // Closed only now, because endPrivilegedProcess() sends SIGTERM over this channel.
    m_managementServer.stop();

    // With nothing held the cleanup succeeds without a service, so a protocol that was never
    // prepared can always be stopped.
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
        // The wait for a voluntary exit is worth its time only if the command was really written.
        // How it ends is not checked, as stopAndConfirm() settles the matter in any case.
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

// Undoes the steps in an order that leaves the kill switch for last. If only disableKillSwitch()
// went unconfirmed, a retry finds resolvers, adapter and IPv6 already cleared and repeats just the
// saved routes, the DNS flush and the kill switch.
bool OpenVpnProtocol::releaseOwnedResources(IpcInterfaceReplica &replica)
{
    // While the adapter is still there to be named.
    if (m_resolversApplied) {
        if (!confirmed(replica.restoreResolvers(), m_waits.serviceReplyMs))
            return false;
        m_resolversApplied = false;
    }
    if (!releaseOwnedAdapter(replica))
        return false;
    // The flag stays set here, as the kill switch step below still depends on it and is the one to
    // clear it.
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

// The client gives the adapter back by its lease only: a lease cannot take an
// adapter from a later owner.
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
        m_adapterLink = state.link;
        m_ownedAdapter = state.hasOwner;
        m_ownershipUnknown = false;
    }
    if (m_ownedAdapter) {
        if (!confirmed(replica.releaseOwnedOpenVpnAdapterLease(m_leaseId), m_waits.adapterMs))
            return false;
        // Lease and link are forgotten only after the confirmation, because a retry needs the same
        // lease id.
        m_ownedAdapter = false;
        m_adapterLink.clear();
        m_leaseId.clear();
        m_adapterPrepared = false;
    }
    return true;
}

// Takes over a process without connecting its signals or starting it. startIssued decides how a
// later stop treats an invalid replica: as perhaps still running, or as nothing to end.
void OpenVpnProtocol::adoptPrivilegedProcess(const QSharedPointer<IpcProcessInterfaceReplica> &process,
                                             bool startIssued)
{
    m_privilegedProcess = process;
    m_processStartIssued = startIssued;
}

// Leaves the same marks as a successful prepare(), so start() goes ahead without preparing again
// and the cleanup returns this lease.
void OpenVpnProtocol::adoptPreparedAdapter(const QString &leaseId, const QString &link)
{
    m_leaseId = leaseId;
    m_adapterLink = link;
    m_ownedAdapter = true;
    m_ownershipUnknown = false;
    m_adapterPrepared = true;
}

// A net_route_v4_best_gw line without a readable gateway keeps the current one and still logs it;
// a ROUTE_GATEWAY line without one is passed over silently.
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
    if (const std::optional<ByteCount> count = parseByteCountLine(line)) {
        setBytesChanged(count->received, count->sent);
        // Only the received total is judged: what the client sends says nothing about whether the
        // server is still there.
        if (m_silenceWatch.silentAfter(count->received))
            restartSilentConnection();
    }
}

// Records flags and the generation as they are at the moment of the call, so callers change the
// flags first. No addresses, server names or lease ids go in. The generation is stored as a
// double, the number type of JSON, which is exact up to 2 to the power of 53.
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
