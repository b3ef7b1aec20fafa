#include "client/connection/vpnconnection.h"

#include <QDebug>
#include <QHostInfo>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>

#include "client/connection/connectionservice.h"
#include "client/connection/ipcconnectionservice.h"
#include "client/connection/runtimeconfiguration.h"
#include "client/connection/sitelist.h"
#include "client/connection/protocol/vpnprotocol.h"
#include "common/core/containerprops.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "common/utils/networkutilities.h"

namespace corvel {

const QString VpnConnection::kAppSplitTunnellingUnavailable =
    QStringLiteral("Per-application split tunnelling is not available; all applications use the tunnel");

namespace {

void lookupIpv4Addresses(const QString &host, QObject *context, std::function<void(const QStringList &)> done)
{
    QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo &info) {
        QStringList addresses;
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                addresses << address.toString();
        }
        done(addresses);
    });
}

void callLater(int delayMs, QObject *context, std::function<void()> call)
{
    QTimer::singleShot(delayMs, context, std::move(call));
}

// The tunnel's default routes that site split tunnelling takes away; only
// routing just the sites through the tunnel takes its half-default routes too.
QStringList tunnelDefaultRoutes(const VpnProtocol &protocol, RouteMode mode)
{
    QStringList routes { QStringLiteral("0.0.0.0/0") };
    if (mode == RouteMode::VpnOnlyForwardSites && protocol.addsHalfDefaultRoutes())
        routes << QStringLiteral("0.0.0.0/1") << QStringLiteral("128.0.0.0/1");
    return routes;
}

QString stateKey(Vpn::ConnectionState state)
{
    return QString::fromLatin1(QMetaEnum::fromType<Vpn::ConnectionState>().valueToKey(state));
}

} // namespace

VpnConnection::VpnConnection(SecureServersRepository *serversRepository,
                             SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QObject(parent),
      m_serversRepository(serversRepository),
      m_appSettingsRepository(appSettingsRepository),
      m_service(std::make_shared<IpcConnectionService>()),
      m_protocolFactory(&VpnProtocol::factory),
      m_hostLookup(&lookupIpv4Addresses),
      m_delayedCall(&callLater)
{
}

VpnConnection::~VpnConnection() = default;

void VpnConnection::setService(std::shared_ptr<ConnectionService> service)
{
    m_service = std::move(service);
}

void VpnConnection::setProtocolFactory(ProtocolFactory factory)
{
    m_protocolFactory = std::move(factory);
}

void VpnConnection::setHostLookup(HostLookup lookup)
{
    m_hostLookup = std::move(lookup);
}

void VpnConnection::setDelayedCall(DelayedCall delayedCall)
{
    m_delayedCall = std::move(delayedCall);
}

void VpnConnection::setRepositories(SecureServersRepository *serversRepository,
                                    SecureAppSettingsRepository *appSettingsRepository)
{
    m_serversRepository = serversRepository;
    m_appSettingsRepository = appSettingsRepository;
}

// The service logs itself when it does not answer.
bool VpnConnection::serviceReachable() const
{
    if (!m_service) {
        qWarning() << "IpcClient::withInterface(): Service is not running";
        return false;
    }
    return m_service->isReachable();
}

bool VpnConnection::repositoriesReady() const
{
    return m_serversRepository && m_appSettingsRepository;
}

bool VpnConnection::intentHolds() const
{
    return m_currentIntent == 0 || m_currentIntent == m_latestIntent.load();
}

bool VpnConnection::attemptHolds(const Snapshot &snapshot) const
{
    return snapshot.attempt == m_attemptGeneration;
}

bool VpnConnection::protocolHolds(const Snapshot &snapshot) const
{
    return snapshot.protocol == m_protocolGeneration;
}

VpnConnection::Snapshot VpnConnection::snapshot() const
{
    return {m_attemptGeneration, m_protocolGeneration};
}

void VpnConnection::connectToVpnForIntent(const QString &serverId, DockerContainer container,
                                          const QJsonObject &vpnConfiguration, quint64 intent)
{
    if (intent != m_latestIntent.load())
        return;
    const quint64 previous = std::exchange(m_currentIntent, intent);
    connectToVpn(serverId, container, vpnConfiguration);
    m_currentIntent = previous;
}

void VpnConnection::disconnectByUserForIntent(quint64 intent)
{
    if (intent != m_latestIntent.load())
        return;
    const quint64 previous = std::exchange(m_currentIntent, intent);
    disconnectByUser();
    m_currentIntent = previous;
}

void VpnConnection::stopTunnelForIntent(quint64 intent)
{
    if (intent != m_latestIntent.load())
        return;
    const quint64 previous = std::exchange(m_currentIntent, intent);
    stopTunnel();
    m_currentIntent = previous;
}

void VpnConnection::connectToVpn(const QString &serverId, DockerContainer container, const QJsonObject &vpnConfiguration)
{
    if (!intentHolds())
        return;
    const quint64 attempt = ++m_attemptGeneration;
    const auto current = [this, attempt] { return intentHolds() && m_attemptGeneration == attempt; };

    if (const QSharedPointer<VpnProtocol> old = m_protocol) {
        // The window must not see the old tunnel's Disconnected: the new
        // attempt's Connecting follows at once.
        stopQuietly(*old);
        if (!current() || m_protocol != old)
            return;
        if (old->isTeardownPending() && !m_protocolOrphaned) {
            setConnectionState(Vpn::Disconnecting);
            emit vpnProtocolError(ErrorCode::CorvelServiceConnectionFailed);
            return;
        }
        // A dead service's tunnel can never have its teardown confirmed: the
        // service that answers now takes over what it left. It is kept,
        // never destroyed, and the new tunnel starts once no stop of it runs.
        if (m_protocolOrphaned) {
            retireOrphanedProtocol();
        } else {
            dropProtocol();
        }
    }

    if (m_retiredStopping) {
        // The last stop of a dead service's tunnel still runs: the new
        // tunnel starts once it ended, never beside it.
        qDebug() << "VpnConnection::connectToVpn: waiting for the stop of a dead service's tunnel";
        const quint64 intent = m_currentIntent;
        m_afterRetiredStop = [this, serverId, container, vpnConfiguration, intent] {
            if (intent == 0)
                connectToVpn(serverId, container, vpnConfiguration);
            else
                connectToVpnForIntent(serverId, container, vpnConfiguration, intent);
        };
        setConnectionState(Vpn::Connecting);
        return;
    }
    if (!repositoriesReady()) {
        qCritical() << "VpnConnection::connectToVpn: repositories not initialized";
        setConnectionState(Vpn::Error);
        return;
    }

    qDebug().noquote() << QStringLiteral("Trying to connect to VPN, server id is %1, container is %2, route mode is")
                              .arg(serverId, ContainerProps::containerToString(container))
                       << m_appSettingsRepository->routeMode();

    m_remoteAddress = NetworkUtilities::resolveHostAddress(vpnConfiguration.value(QLatin1String("hostName")).toString());

    if (!current())
        return;
    setConnectionState(Vpn::Connecting);
    if (!current())
        return;
    m_container = container;
    m_vpnConfiguration = vpnConfiguration;
    // The new tunnel's own block replaces whatever a disconnect left to lift.
    m_liftWhenServiceAnswers = false;
    m_liftRestoresIpv6 = false;
    appendKillSwitchConfig(m_vpnConfiguration, m_appSettingsRepository);
    appendSplitTunnelingConfig(m_vpnConfiguration, m_appSettingsRepository);
    // A connection the user makes without the kill switch would never come
    // up through a block held for an earlier one: choosing it ends the block.
    if (m_killSwitchHeld && !m_appSettingsRepository->isKillSwitchEnabled())
        releaseKillSwitchHold();
    // Applications cannot be steered here: the tunnel carries all of them,
    // and the user is told so rather than shown a setting that looks applied.
    if (!m_vpnConfiguration.value(QLatin1String("splitTunnelApps")).toArray().isEmpty())
        emit connectionNotice(kAppSplitTunnellingUnavailable);

    replaceProtocol(m_protocolFactory(container, m_vpnConfiguration));
    watchService();
    if (!m_protocol) {
        setConnectionState(Vpn::Error);
        return;
    }
    const Snapshot started = snapshot();
    const auto stillCurrent = [&] { return intentHolds() && attemptHolds(started) && protocolHolds(started); };
    const QSharedPointer<VpnProtocol> protocol = m_protocol;
    // Asking the service whether it answers waits in an event loop: a close
    // delivered meanwhile drops this protocol, and the attempt is over.
    createProtocolConnections();
    if (!stillCurrent())
        return;

    ErrorCode result = protocol->prepare();
    if (!stillCurrent())
        return;
    if (result != ErrorCode::NoError) {
        endAttemptAsFailed(started, result);
        return;
    }
    result = protocol->start();
    if (!stillCurrent())
        return;
    if (result != ErrorCode::NoError)
        endAttemptAsFailed(started, result);
}

void VpnConnection::endAttemptAsFailed(const Snapshot &snapshot, ErrorCode error)
{
    const QSharedPointer<VpnProtocol> protocol = m_protocol;
    if (protocol && protocol->stopsAfterFailedStart())
        protocol->stop();
    if (!intentHolds() || !attemptHolds(snapshot) || !protocolHolds(snapshot))
        return;
    setConnectionState(Vpn::Error);
    emit vpnProtocolError(error);
}

void VpnConnection::replaceProtocol(VpnProtocol *protocol)
{
    if (m_protocol)
        disconnect(m_protocol.data(), nullptr, this, nullptr);
    // reset(nullptr) would hand a null object to the protocol's
    // shared-from-this link, which Qt does not guard against.
    if (protocol)
        m_protocol.reset(protocol);
    else
        m_protocol.reset();
    ++m_protocolGeneration;
    m_protocolOrphaned = false;
    m_stopAsked = false;
    // A new tunnel is followed from the service's connection the watch
    // finds next.
    if (protocol)
        m_serviceConnection = 0;
    publishLastError();
}

void VpnConnection::publishLastError()
{
    if (m_protocolOrphaned)
        m_lastError.store(ErrorCode::CorvelServiceNotRunning);
    else
        m_lastError.store(m_protocol ? m_protocol->lastError() : ErrorCode::InternalError);
}

void VpnConnection::createProtocolConnections()
{
    const QWeakPointer<VpnProtocol> weak = m_protocol;
    const auto isCurrent = [this, weak] {
        const QSharedPointer<VpnProtocol> protocol = weak.toStrongRef();
        return protocol && protocol == m_protocol;
    };
    VpnProtocol *protocol = m_protocol.data();
    connect(protocol, &VpnProtocol::connectionStateChanged, this, [this, isCurrent](Vpn::ConnectionState state) {
        if (!isCurrent())
            return;
        // The error a protocol ends in is the one its Error state reports.
        if (state == Vpn::Error)
            publishLastError();
        setConnectionState(state);
    });
    connect(protocol, &VpnProtocol::protocolError, this, [this, isCurrent](ErrorCode error) {
        if (!isCurrent())
            return;
        publishLastError();
        emit vpnProtocolError(error);
    });
    connect(protocol, &VpnProtocol::bytesChanged, this, [this, isCurrent](qulonglong received, qulonglong sent) {
        if (isCurrent())
            onBytesChanged(received, sent);
    });

    if (serviceReachable())
        m_service->connectNetworkEvents(this, SLOT(reconnectToVpn()));
}

void VpnConnection::onBytesChanged(qulonglong receivedBytes, qulonglong sentBytes)
{
    emit bytesChanged(receivedBytes, sentBytes);
}

void VpnConnection::setConnectionState(Vpn::ConnectionState state)
{
    const quint64 generation = ++m_stateGeneration;
    const Snapshot before = snapshot();
    if (m_protocol && m_protocol->isTeardownPending() && (state == Vpn::Disconnected || state == Vpn::Error))
        state = Vpn::Disconnecting;

    onConnectionStateChanged(state);

    if (generation != m_stateGeneration || !attemptHolds(before) || !protocolHolds(before))
        return;
    // A reconnect stops the protocol on its way; its Disconnected is no news.
    if (state == Vpn::Disconnected && m_connectionState.load() == Vpn::Reconnecting)
        return;
    publishLastError();
    m_connectionState.store(state);
    emit connectionStateChanged(state);
}

void VpnConnection::onConnectionStateChanged(Vpn::ConnectionState state)
{
    const quint64 generation = m_stateGeneration;
    const Snapshot before = snapshot();
    if (!repositoriesReady()) {
        qCritical() << "VpnConnection::onConnectionStateChanged: repositories not initialized";
        return;
    }
    // A tunnel restoring itself runs under the kill switch's block: the
    // window learns that it holds, and says so meanwhile.
    if (state == Vpn::Reconnecting) {
        refreshKillSwitchHold();
        return;
    }
    if (state != Vpn::Disconnected && state != Vpn::Error && state != Vpn::Connected)
        return;
    if (!serviceReachable())
        return;
    const auto stillCurrent = [this, generation, before] {
        return generation == m_stateGeneration && attemptHolds(before) && protocolHolds(before);
    };
    if (state == Vpn::Connected)
        routeTunnel(stillCurrent);
    else
        clearServiceState(stillCurrent);
}

void VpnConnection::flushDnsAndLog()
{
    if (m_service->flushDns())
        qDebug() << "VpnConnection::onConnectionStateChanged: Successfully flushed DNS";
    else
        qWarning() << "VpnConnection::onConnectionStateChanged: Failed to flush DNS";
}

void VpnConnection::clearServiceState(const std::function<bool()> &stillCurrent)
{
    if (m_protocol && m_protocol->stopsAfterFailedStart())
        return;
    // A tunnel that ended without the user's disconnect leaves the kill
    // switch's block in place: the window says so.
    refreshKillSwitchHold();
    if (!stillCurrent())
        return;
    flushDnsAndLog();
    if (!stillCurrent())
        return;
    if (m_service->clearSavedRoutes())
        qDebug() << "VpnConnection::onConnectionStateChanged: Successfully cleared saved routes";
    else
        qWarning() << "VpnConnection::onConnectionStateChanged: Failed to clear saved routes";
}

void VpnConnection::routeTunnel(const std::function<bool()> &stillCurrent)
{
    const QSharedPointer<VpnProtocol> protocol = m_protocol;
    if (!protocol)
        return;
    if (!protocol->flushesDnsItself()) {
        flushDnsAndLog();
    }
    // The request's own container decides, not the default server's: a
    // connection to another server must get its own routes.
    if (!stillCurrent() || isWireGuardFamily(m_container))
        return;

    const QString vpnGateway = protocol->vpnGateway();
    m_service->routeAddList(vpnGateway, {m_vpnConfiguration.value(QLatin1String("dns1")).toString(),
                                         m_vpnConfiguration.value(QLatin1String("dns2")).toString()});
    if (!m_appSettingsRepository->isSitesSplitTunnelingEnabled())
        return;
    const RouteMode mode = m_appSettingsRepository->routeMode();
    m_service->routeDeleteList(vpnGateway, tunnelDefaultRoutes(*protocol, mode));

    switch (mode) {
    case RouteMode::VpnOnlyForwardSites: {
        const quint64 attempt = m_attemptGeneration;
        const QWeakPointer<VpnProtocol> weak = protocol;
        m_delayedCall(kForwardSitesRouteDelayMs, protocol.data(), [this, attempt, weak, vpnGateway] {
            if (attempt != m_attemptGeneration || m_connectionState.load() != Vpn::Connected)
                return;
            const QSharedPointer<VpnProtocol> still = weak.toStrongRef();
            if (still && still == m_protocol)
                addSitesRoutes(vpnGateway, RouteMode::VpnOnlyForwardSites);
        });
        break;
    }
    case RouteMode::VpnAllExceptSites:
        m_service->routeAddList(vpnGateway, {QStringLiteral("0.0.0.0/1")});
        m_service->routeAddList(vpnGateway, {QStringLiteral("128.0.0.0/1")});
        m_service->routeAddList(protocol->routeGateway(), {m_remoteAddress});
        addSitesRoutes(protocol->routeGateway(), RouteMode::VpnAllExceptSites);
        break;
    case RouteMode::VpnAllSites:
        break;
    }
}

void VpnConnection::addSitesRoutes(const QString &gateway, RouteMode mode)
{
    if (!m_appSettingsRepository) {
        qCritical() << "VpnConnection::addSitesRoutes: repositories not initialized";
        return;
    }
    if (!serviceReachable())
        return;
    const SiteList sites = SiteList::from(m_appSettingsRepository->vpnSites(mode));
    m_service->routeAddList(gateway, sites.addresses);

    const auto pending = std::make_shared<qsizetype>(sites.hosts.size());
    const auto changed = std::make_shared<bool>(false);
    const auto routed = std::make_shared<QStringList>(sites.addresses);
    const quint64 attempt = m_attemptGeneration;
    for (const QString &host : sites.hosts) {
        m_hostLookup(host, this, [=, this](const QStringList &found) {
            if (attempt != m_attemptGeneration || m_connectionState.load() != Vpn::Connected)
                return;
            QStringList addresses = found;
            addresses.removeDuplicates();
            qDebug().noquote() << "[SplitTunneling] addSitesRoutes resolved" << host << "->" << addresses.join(QLatin1Char(' '));
            QStringList fresh;
            for (const QString &address : std::as_const(addresses)) {
                if (routed->contains(address))
                    continue;
                m_service->routeAddList(gateway, {address});
                routed->append(address);
                fresh << address;
            }
            // Stored so that the next connect routes them at once.
            if (!fresh.isEmpty()) {
                m_appSettingsRepository->addVpnSite(mode, host, fresh);
                *changed = true;
            }
            if (--*pending <= 0 && *changed) {
                m_service->flushDnsLater(this, [](bool flushed) {
                    if (!flushed)
                        qWarning() << "VpnConnection::addSitesRoutes: Failed to flush DNS";
                });
            }
        });
    }
}

void VpnConnection::disconnectByUser()
{
    endTunnel(BlockAfterEnd::Lift);
}

void VpnConnection::stopTunnel()
{
    endTunnel(BlockAfterEnd::Keep);
}

void VpnConnection::endTunnel(BlockAfterEnd block)
{
    ++m_attemptGeneration;
    m_stopAsked = true;
    // No tunnel stops itself here: the one that went down could not undo
    // its IPv6 block (its service died, or the client before it).
    const bool noTunnelUndoes = !m_protocol || m_protocolOrphaned;
    const auto afterTheTunnel = [this, block, noTunnelUndoes] {
        // What the user asked for is the open network again, so the block the
        // kill switch held goes with the tunnel; any other end keeps it, and
        // the window learns that it holds.
        if (block == BlockAfterEnd::Lift) {
            // Nor could one whose service died while it stopped.
            liftBlock(noTunnelUndoes || m_protocolOrphaned);
        } else {
            refreshKillSwitchHold();
        }
    };
    if (!m_protocol) {
        afterTheTunnel();
        reportDisconnectedAfterRetiredStop();
        return;
    }
    const Snapshot started = snapshot();
    const QSharedPointer<VpnProtocol> protocol = m_protocol;
    const auto holds = [&] { return attemptHolds(started) && protocolHolds(started); };

    setConnectionState(Vpn::Disconnecting);
    if (holds()) {
        // A protocol reports its own end while it stops; "Disconnected" is
        // said below, once the block is lifted or kept, so that nobody who
        // acts on it meets the block still in place.
        stopQuietly(*protocol);
    }
    if (!holds())
        return;
    afterTheTunnel();
    if (!holds())
        return;
    if (protocol->isTeardownPending() && !m_protocolOrphaned) {
        // The protocol reports the end itself once its teardown is confirmed;
        // the unconfirmed stop's error, held back above, is said now.
        setConnectionState(Vpn::Disconnecting);
        emit vpnProtocolError(ErrorCode::CorvelServiceConnectionFailed);
    } else if (m_connectionState.load() == Vpn::Disconnected) {
        dropProtocol();
    } else {
        // A protocol whose service died waits for no confirmation: that
        // service can never give it, and the stop above asked the one that
        // answers now to clean up.
        if (m_protocolOrphaned) {
            retireOrphanedProtocol();
            reportDisconnectedAfterRetiredStop();
            return;
        }
        setConnectionState(Vpn::Disconnected);
        if (holds())
            dropProtocol();
    }
}

void VpnConnection::liftBlock(bool restoreIpv6)
{
    // A service away now keeps its block through its return: the user's
    // disconnect is carried out once it answers again.
    if (!serviceReachable()) {
        m_liftWhenServiceAnswers = true;
        m_liftRestoresIpv6 = m_liftRestoresIpv6 || restoreIpv6;
        watchService();
        return;
    }
    m_liftWhenServiceAnswers = false;
    releaseKillSwitchHold();
    if (std::exchange(m_liftRestoresIpv6, false) || restoreIpv6) {
        if (!m_service->restoreIpv6Routing())
            qWarning() << "VpnConnection::disconnectByUser: the service did not route IPv6 again";
    }
}

void VpnConnection::releaseKillSwitchHold()
{
    if (!serviceReachable())
        return;
    if (m_service->releaseKillSwitch())
        setKillSwitchHeld(false);
    else
        qWarning() << "VpnConnection::disconnectByUser: the service did not lift the kill switch's block";
}

void VpnConnection::refreshKillSwitchHold()
{
    if (!serviceReachable())
        return;
    const bool held = m_service->isKillSwitchHeld();
    setKillSwitchHeld(held);
    const bool anotherUsers = held && m_service->isHeldBlockAnotherUsers();
    if (std::exchange(m_heldBlockAnotherUsers, anotherUsers) != anotherUsers)
        emit heldBlockOwnerChanged(anotherUsers);
}

void VpnConnection::setKillSwitchHeld(bool held)
{
    if (held)
        watchService();
    if (std::exchange(m_killSwitchHeld, held) != held)
        emit killSwitchHeldChanged(held);
}

void VpnConnection::watchService()
{
    if (std::exchange(m_serviceWatched, true))
        return;
    m_delayedCall(kServiceWatchMs, this, [this] { checkService(); });
}

void VpnConnection::retireOrphanedProtocol()
{
    const QSharedPointer<VpnProtocol> protocol = m_protocol;
    m_retiredProtocols.append(protocol);
    dropProtocol();
    // Only a stop still under way (its waits let this call in) is waited for.
    if (!protocol->isTeardownPending() || !retiredStopRunning())
        return;
    m_retiredStopping = true;
    const auto ended = [this] {
        if (!retiredStopRunning())
            endRetiredStop();
    };
    connect(protocol.data(), &VpnProtocol::connectionStateChanged, this, ended, Qt::QueuedConnection);
    connect(protocol.data(), &VpnProtocol::protocolError, this, ended, Qt::QueuedConnection);
    m_delayedCall(kRetiredStopWaitMs, this, [this] { endRetiredStop(); });
}

// The last stop of a dead service's tunnel still ends what it can reach
// (OpenVPN over its management line): Disconnected once that stop ended.
void VpnConnection::reportDisconnectedAfterRetiredStop()
{
    if (!m_retiredStopping) {
        setConnectionState(Vpn::Disconnected);
        return;
    }
    setConnectionState(Vpn::Disconnecting);
    m_afterRetiredStop = [this] {
        if (!m_protocol)
            setConnectionState(Vpn::Disconnected);
    };
}

void VpnConnection::endRetiredStop()
{
    if (!std::exchange(m_retiredStopping, false))
        return;
    if (const std::function<void()> next = std::exchange(m_afterRetiredStop, nullptr))
        next();
}

void VpnConnection::followService()
{
    m_serviceAnswered = m_service && m_service->isReachable();
    if (m_serviceAnswered)
        refreshKillSwitchHold();
    watchService();
}

// Only while there is something to follow: a tunnel, a kept block that the
// window says holds, or a service that has not answered yet.
void VpnConnection::checkService()
{
    m_serviceWatched = false;
    if (!m_protocol && !m_killSwitchHeld && m_serviceAnswered && !m_liftWhenServiceAnswers) {
        // A later watch starts from the connection it finds.
        m_serviceConnection = 0;
        return;
    }
    const bool answers = m_service && m_service->isReachable();
    // A service stopped and started again between two looks answers over a
    // new connection: its tunnel processes ended with the old one.
    if (answers && serviceConnectionChanged() && m_serviceAnswered) {
        onServiceLost();
        m_serviceAnswered = false;
    }
    if (answers && m_liftWhenServiceAnswers)
        liftBlock(false);
    if (answers != std::exchange(m_serviceAnswered, answers)) {
        if (answers) {
            // The last stop of the old service's tunnel has nothing left to
            // wait for once it returned: the service that answers now keeps
            // what it left.
            if (!retiredStopRunning())
                endRetiredStop();
            refreshKillSwitchHold();
            emit serviceReturned();
        } else {
            onServiceLost();
        }
    }
    watchService();
}

void VpnConnection::stopQuietly(VpnProtocol &protocol)
{
    const bool wasBlocked = protocol.blockSignals(true);
    ++m_stopsRunning;
    if (m_protocolOrphaned)
        protocol.stopAfterServiceLoss();
    else
        protocol.stop();
    --m_stopsRunning;
    protocol.blockSignals(wasBlocked);
    // A stop left unconfirmed because no service answers any more: its
    // service died, and none can ever confirm it.
    if (protocol.isTeardownPending() && !m_protocolOrphaned && &protocol == m_protocol.data() && !serviceReachable())
        m_protocolOrphaned = true;
    // A dead service's tunnel retired meanwhile waited for this stop.
    if (!retiredStopRunning())
        endRetiredStop();
}

bool VpnConnection::retiredStopRunning() const
{
    return m_stopsRunning > 0 || std::any_of(m_retiredProtocols.cbegin(), m_retiredProtocols.cend(),
                                             [](const QSharedPointer<VpnProtocol> &protocol) {
                                                 return protocol->isStopping();
                                             });
}

bool VpnConnection::serviceConnectionChanged()
{
    const quint64 seen = m_service->serviceConnection();
    if (!seen)
        return false;
    const quint64 before = std::exchange(m_serviceConnection, seen);
    return before != 0 && before != seen;
}

// The service's tunnel processes end with it, and a service started again
// comes back blocking (it stores the hold before its filters go in): the
// tunnel is over, never shown as Connected, and the block is kept.
void VpnConnection::onServiceLost()
{
    if (!m_protocol)
        return;
    m_protocolOrphaned = true;
    const Vpn::ConnectionState state = m_connectionState.load();
    if (state == Vpn::Disconnected || state == Vpn::Error)
        return;
    if (state == Vpn::Disconnecting && m_stopAsked) {
        // A stop was asked and waits only for the service's word, which it
        // can never give now: the tunnel ended as asked, no loss. A stop
        // still running finishes this itself; whether a block stayed, the
        // service says once it answers. (A tunnel that goes down by itself
        // says Disconnecting too: that is a loss.)
        if (m_stopsRunning == 0) {
            retireOrphanedProtocol();
            reportDisconnectedAfterRetiredStop();
        }
        return;
    }
    qWarning() << "VpnConnection: the service stopped answering; the tunnel it ran is over";
    ++m_attemptGeneration;
    if (m_appSettingsRepository && m_appSettingsRepository->isKillSwitchEnabled())
        setKillSwitchHeld(true);
    setConnectionState(Vpn::Error);
}

void VpnConnection::reconnectToVpn()
{
    if (!m_protocol)
        return;
    const Vpn::ConnectionState state = m_connectionState.load();
    if (state != Vpn::Connected) {
        qWarning().noquote() << QStringLiteral("Reconnect triggered on %1 during inappropriate state: %2; ignoring slot")
                                    .arg(QStringLiteral("network change or wake-up"), stateKey(state));
        return;
    }
    qDebug() << "Reconnect triggered. Reconnecting to the server";
    ++m_attemptGeneration;
    const Snapshot started = snapshot();
    const QSharedPointer<VpnProtocol> protocol = m_protocol;
    setConnectionState(Vpn::Reconnecting);

    if (attemptHolds(started) && protocolHolds(started)) {
        const bool wasBlocked = protocol->blockSignals(true);
        protocol->stop();
        protocol->blockSignals(wasBlocked);
    }
    if (!protocolHolds(started))
        return;
    if (!attemptHolds(started)) {
        setConnectionState(Vpn::Disconnected);
        return;
    }
    if (protocol->isTeardownPending()) {
        setConnectionState(Vpn::Disconnecting);
        emit vpnProtocolError(ErrorCode::CorvelServiceConnectionFailed);
        return;
    }
    const ErrorCode result = protocol->start();
    if (result != ErrorCode::NoError && attemptHolds(started) && protocolHolds(started))
        endAttemptAsFailed(started, result);
}

void VpnConnection::onKillSwitchModeChanged(bool enabled)
{
    if (!serviceReachable())
        return;
    if (m_service->refreshKillSwitch(enabled))
        qDebug() << "VpnConnection::onKillSwitchModeChanged: Killswitch refreshed";
    else
        qWarning() << "VpnConnection::onKillSwitchModeChanged: Failed to execute remote refreshKillSwitch call";
    // The window learns at its start whether a block outlived the last run.
    refreshKillSwitchHold();
}

void VpnConnection::disconnectSlots()
{
    if (m_protocol)
        disconnect(m_protocol.data(), nullptr, nullptr, nullptr);
}

} // namespace corvel
