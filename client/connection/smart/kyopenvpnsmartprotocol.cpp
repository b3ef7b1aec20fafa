/*
 * Runs one connection as two stacked halves: an OpenVPN tunnel first, then an Xray proxy core
 * bound to that tunnel's adapter. start() records the physical route and starts OpenVPN; its
 * Connected state leads to startXrayStage(), and only Xray's Connected makes the whole Connected.
 * A failing half ends both through failLater() and failWith(). Each start and stop raises a
 * generation number that callbacks carry, so that late ones from an earlier run are ignored.
 * stop() takes the halves down in reverse order and keeps a half that has not confirmed its end.
 */
#include "client/connection/smart/kyopenvpnsmartprotocol.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include "client/config/configurators/openvpnudpprofile.h"
#include "client/connection/openvpn/openvpnprotocol.h"
#include "client/connection/xray/trafficmode.h"
#include "client/connection/xrayprotocol/xrayprotocol.h"
#include "common/utils/networkutilities.h"
#include "common/vless/vlesspeer.h"

namespace corvel {

namespace {

// The real halves and system look-ups. They sit behind replaceable functions, so the control flow
// below does not depend on a real tunnel.
KyOpenVpnSmartProtocol::Environment productEnvironment()
{
    KyOpenVpnSmartProtocol::Environment environment;
    environment.makeOpenVpn = [](const QJsonObject &configuration) {
        auto *openVpn = new OpenVpnProtocol(configuration);
        openVpn->setSmartUnderlayMode(true);
        return openVpn;
    };
    environment.adapterLink = [](const VpnProtocol &openVpn) {
        // A half of another class has no adapter link; the empty text then makes
        // readTunnelInterface() refuse the tunnel.
        const auto *protocol = qobject_cast<const OpenVpnProtocol *>(&openVpn);
        return protocol ? protocol->adapterLink() : QString();
    };
    environment.makeXray = [](const QJsonObject &configuration, const SmartUnderlayContext &context) {
        return new XrayProtocol(configuration, context);
    };
    environment.network = XrayNetworkView::system();
    environment.defaultGateway = [] { return NetworkUtilities::defaultGatewayAndInterface().first; };
    return environment;
}

KyOpenVpnSmartProtocol::Environment &processDefaults()
{
    // Built on first use. Each protocol takes its own copy when constructed, so replacing the
    // defaults affects only protocols made afterwards.
    static KyOpenVpnSmartProtocol::Environment environment = productEnvironment();
    return environment;
}

QString profileText(const QJsonObject &configuration)
{
    return configuration.value(QLatin1String("openvpn_config_data")).toObject().value(QLatin1String("config")).toString();
}

// Names the proxy tunnels of this program carry: the route to the server must
// not run through one of them.
bool isOwnTunnelName(const QString &name)
{
    return name == QLatin1String("KestrelYard") || name == QLatin1String("tun2");
}

// A half may be released from inside one of its own signals: it goes once
// control is back in the event loop, never under its own feet.
QSharedPointer<VpnProtocol> holdHalf(VpnProtocol *half)
{
    if (!half)
        return {};
    // The deferred delete runs only in an event loop, so the object can outlive the last shared
    // pointer for a short while.
    return QSharedPointer<VpnProtocol>(half, &QObject::deleteLater);
}

// A failure must carry an error code, so a half that ended without naming one gets a general code
// here.
ErrorCode errorOr603(ErrorCode error)
{
    return error == ErrorCode::NoError ? ErrorCode::CorvelServiceConnectionFailed : error;
}

} // namespace

KyOpenVpnSmartProtocol::Environment KyOpenVpnSmartProtocol::defaultEnvironment()
{
    return processDefaults();
}

void KyOpenVpnSmartProtocol::setDefaultEnvironment(const Environment &environment)
{
    processDefaults() = environment;
}

bool KyOpenVpnSmartProtocol::isSmartTrafficModeRequested(const QJsonObject &configuration)
{
    return isSmartTrafficModeRequestedFor(profileText(configuration));
}

bool KyOpenVpnSmartProtocol::isSmartTrafficModeRequestedFor(const QString &profile)
{
    // Both conditions must hold: the stored preference asks for this mode and the profile parses
    // as a UDP one. Otherwise the factory makes a plain OpenVPN protocol.
    return readTrafficModePreference() == kSmartTrafficMode && parseUdpProfile(profile);
}

QJsonObject KyOpenVpnSmartProtocol::xrayHalfConfiguration(const QJsonObject &configuration)
{
    const QJsonObject inbound { { "tag", "ky-socks" },
                                { "protocol", "socks" },
                                { "listen", "127.0.0.1" },
                                { "port", kSocksPort },
                                { "settings", QJsonObject { { "auth", "noauth" }, { "udp", true } } } };
    const QJsonObject core { { "inbounds", QJsonArray { inbound } } };
    // Works on a copy, so the remaining keys, such as DNS and split tunnelling, reach the Xray
    // half unchanged. The core's configuration is stored as JSON text inside the part, not as a
    // nested object.
    QJsonObject xray = configuration;
    xray.insert(QStringLiteral("protocol"), QStringLiteral("xray"));
    xray.insert(QStringLiteral("xray_config_data"),
                QJsonObject { { "config", QString::fromUtf8(QJsonDocument(core).toJson(QJsonDocument::Compact)) } });
    return xray;
}

KyOpenVpnSmartProtocol::KyOpenVpnSmartProtocol(const QJsonObject &configuration, QObject *parent)
    : VpnProtocol(configuration, parent), m_environment(defaultEnvironment())
{
}

KyOpenVpnSmartProtocol::~KyOpenVpnSmartProtocol()
{
    // The halves are released even if stop() could not confirm their end, with Xray again before
    // the tunnel it uses.
    stop();
    m_xray.reset();
    m_openVpn.reset();
}

ErrorCode KyOpenVpnSmartProtocol::start()
{
    // A half left over from an unconfirmed teardown blocks a new start until a later stop() has
    // cleared it.
    if (m_started || m_teardownPending || m_stopping || m_openVpn || m_xray)
        return ErrorCode::CorvelServiceConnectionFailed;
    // The preference is read again here, since it may have changed after the factory chose this
    // class.
    if (!isSmartTrafficModeRequested(rawConfiguration()))
        return ErrorCode::InternalError;
    OpenVpnUdpProfile profile;
    if (!parseUdpProfile(profileText(rawConfiguration()), &profile))
        return ErrorCode::InternalError;

    m_underlay = SmartUnderlayContext();
    // A server named by DNS name is dialled at the addresses the client
    // looked up for it, the first one first.
    m_underlay.serverAddress = QHostAddress(profile.remoteAddress).isNull()
        ? OpenVpnProtocol::serverAddressesOf(profile.remoteAddress).value(0)
        : profile.remoteAddress;
    if (m_underlay.serverAddress.isEmpty()) {
        qWarning() << "The OpenVPN server's name resolves to no IPv4 address: the connection is not started";
        return ErrorCode::ServerCheckFailed;
    }
    m_underlay.serverPort = profile.port;
    // Read before OpenVPN starts, while the route to the server cannot yet be changed by the new
    // tunnel.
    if (!readPhysicalInterface(m_underlay.serverAddress))
        return ErrorCode::InternalError;
    m_routeGateway = m_environment.defaultGateway();

    VpnProtocol *openVpn = m_environment.makeOpenVpn(rawConfiguration());
    m_openVpn = holdHalf(openVpn);
    m_started = true;
    const quint64 generation = ++m_generation;
    // Becomes null once the half is deleted, so queued callbacks can test it without touching a
    // dead object.
    const QPointer<VpnProtocol> half = openVpn;

    // Only the tunnel's arrival and its end act; its other states
    // (reconnecting among them) are the half's own business.
    connect(openVpn, &VpnProtocol::connectionStateChanged, this, [this, generation, half](Vpn::ConnectionState state) {
        if (!isCurrent(generation))
            return;
        if (state == Vpn::Disconnected || state == Vpn::Error)
            failLater(generation, half, ErrorCode::NoError);
        else if (state == Vpn::Connected)
            QTimer::singleShot(0, this, [this, generation] { startXrayStage(generation); });
    });
    connect(openVpn, &VpnProtocol::protocolError, this, [this, generation, half](ErrorCode error) {
        failLater(generation, half, error);
    });

    setConnectionState(Vpn::Connecting);
    // Slots of the state signal above may have called stop(), which raises the generation and may
    // release the half. Only an untouched run goes on.
    if (isCurrent(generation) && !m_teardownPending && m_openVpn.data() == openVpn) {
        startTimeoutTimer();
        const ErrorCode result = openVpn->start();
        // The half's start may let events in as well. If one of them ended this run, its stop()
        // has already cleaned up and the result is no longer acted on.
        if (isCurrent(generation) && m_openVpn.data() == openVpn && result != ErrorCode::NoError) {
            stop();
            return result;
        }
    }
    return ErrorCode::NoError;
}

bool KyOpenVpnSmartProtocol::readPhysicalInterface(const QString &serverAddress)
{
    // The interface is found by the index of the best route to the server, not by name. One that
    // is down, a loopback or this program's own tunnel is refused, since the underlay must be a
    // physical way out.
    const int index = m_environment.network.bestRouteInterfaceIndex(QHostAddress(serverAddress));
    for (const XrayNetworkView::Interface &entry : m_environment.network.interfaces()) {
        if (entry.index != index)
            continue;
        if (!entry.upAndRunning || entry.loopback || isOwnTunnelName(entry.name)) {
            qWarning().noquote() << "The route to the OpenVPN server runs over" << entry.name;
            return false;
        }
        m_underlay.physicalInterfaceIndex = entry.index;
        m_underlay.physicalInterfaceName = entry.name;
        for (const QString &text : entry.addresses) {
            const QHostAddress address(text);
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                m_underlay.physicalAddress = text;
                break;
            }
        }
        return isUsableIpv4Literal(m_underlay.physicalAddress);
    }
    qWarning() << "No interface carries the route to the OpenVPN server";
    return false;
}

bool KyOpenVpnSmartProtocol::readTunnelInterface()
{
    const QString tunnelAddress = m_openVpn->localAddress();
    const QString adapter = m_environment.adapterLink(*m_openVpn);
    if (adapter.isEmpty() || !isUsableIpv4Literal(tunnelAddress))
        return false;
    // The adapter link and the tunnel address must both match, and exactly once. With no match
    // there is nothing to bind to, and with two the fields hold the last one found, so both cases
    // are refused.
    int matches = 0;
    for (const XrayNetworkView::Interface &entry : m_environment.network.interfaces()) {
        if (entry.link != adapter || !entry.upAndRunning)
            continue;
        for (const QString &address : entry.addresses) {
            if (address != tunnelAddress)
                continue;
            ++matches;
            m_underlay.tapInterfaceName = entry.name;
            m_underlay.tapInterfaceIndex = entry.index;
            m_underlay.tapAddress = address;
        }
    }
    return matches == 1 && m_underlay.isValid();
}

void KyOpenVpnSmartProtocol::startXrayStage(quint64 generation)
{
    // This runs one event loop turn after OpenVPN's Connected, so the run may have ended or the
    // tunnel dropped meanwhile. The test for m_xray keeps a repeated Connected from building a
    // second core.
    if (!isCurrent(generation) || m_teardownPending || m_xray)
        return;
    if (!m_openVpn || !m_openVpn->isConnected())
        return;
    if (!readTunnelInterface()) {
        qWarning() << "The OpenVPN tunnel is not one adapter address the proxy core can use";
        failWith(ErrorCode::InternalError);
        return;
    }

    VpnProtocol *xray = m_environment.makeXray(xrayHalfConfiguration(rawConfiguration()), m_underlay);
    m_xray = holdHalf(xray);
    const QPointer<VpnProtocol> half = xray;
    connect(xray, &VpnProtocol::connectionStateChanged, this,
            [this, generation, half](Vpn::ConnectionState state) { onXrayStateChanged(generation, half, state); });
    // Only the proxy's traffic is passed on; counting OpenVPN's as well would count the same data
    // twice.
    connect(xray, &VpnProtocol::bytesChanged, this, &VpnProtocol::bytesChanged);
    connect(xray, &VpnProtocol::protocolError, this,
            [this, generation, half](ErrorCode error) { failLater(generation, half, error); });

    const ErrorCode result = xray->start();
    // A failed start ends both halves, unless an event during the start has already ended this run
    // or replaced the half.
    if (isCurrent(generation) && m_xray.data() == xray && result != ErrorCode::NoError)
        failWith(result);
}

void KyOpenVpnSmartProtocol::onXrayStateChanged(quint64 generation, const QPointer<VpnProtocol> &sender,
                                                Vpn::ConnectionState state)
{
    // Accepts reports only from the Xray half in use, and none once a teardown has begun.
    if (!m_xray || !isCurrent(generation) || m_teardownPending || sender != m_xray.data())
        return;
    if (state == Vpn::Disconnected || state == Vpn::Error) {
        failLater(generation, sender, ErrorCode::NoError);
    } else if (state == Vpn::Connected) {
        // The proxy is of no use without the tunnel below it, so its Connected counts only while
        // OpenVPN is still up.
        if (!m_openVpn || !m_openVpn->isConnected()) {
            failWith(ErrorCode::InternalError);
            return;
        }
        // The owner sees the proxy's addresses, not those of the OpenVPN tunnel. They are
        // announced before Connected, so they are known by the time that state arrives.
        m_vpnGateway = m_xray->vpnGateway();
        m_localAddress = m_xray->localAddress();
        emit tunnelAddressesUpdated(m_vpnGateway, m_localAddress);
        // A slot of the signal above may have stopped the connection. The time-out started with
        // OpenVPN ends only here, so one interval covers both stages.
        if (isCurrent(generation) && m_xray.data() == sender) {
            stopTimeoutTimer();
            setConnectionState(Vpn::Connected);
        }
    }
}

void KyOpenVpnSmartProtocol::failLater(quint64 generation, const QPointer<VpnProtocol> &half, ErrorCode error)
{
    // Waiting one turn lets the half finish the signal it is in. A half that reports both an error
    // and the state Error queues two calls; the first one ends the run, and the second finds an
    // old generation and does nothing.
    QTimer::singleShot(0, this, [this, generation, half, error] {
        if (!isCurrent(generation) || !half || (half != m_openVpn.data() && half != m_xray.data()))
            return;
        // Without an error from the signal, the half's last error is read now, after it had time
        // to set one.
        failWith(errorOr603(error != ErrorCode::NoError ? error : half->lastError()));
    });
}

void KyOpenVpnSmartProtocol::failWith(ErrorCode error)
{
    stop();
    // The error is set after stop(), so that Error and not Disconnected is the final state. With a
    // teardown still pending, stop() has already reported a failure of its own.
    if (!m_teardownPending)
        setLastError(error);
}

bool KyOpenVpnSmartProtocol::stopHalf(QSharedPointer<VpnProtocol> &half)
{
    if (!half)
        return true;
    if (m_serviceLost)
        half->stopAfterServiceLoss();
    else
        half->stop();
    // An unconfirmed half is kept, so that the next stop() can try it again; true means the half
    // is gone.
    if (half->isTeardownPending())
        return false;
    half.reset();
    return true;
}

void KyOpenVpnSmartProtocol::stopAfterServiceLoss()
{
    // Set before stop(), which reads it to choose how each half is stopped and whether OpenVPN has
    // to wait for Xray.
    m_serviceLost = true;
    stop();
}

void KyOpenVpnSmartProtocol::stop()
{
    // Stopping a half may let events in that call stop() again; the inner call returns and leaves
    // the work to the outer one.
    if (m_stopping)
        return;
    m_stopping = true;
    m_started = false;
    // Invalidates the callbacks still queued from this run before the halves begin to report their
    // own end.
    ++m_generation;
    stopTimeoutTimer();

    // Nothing was started or everything is already released, so the end can be reported at once.
    if (!m_openVpn && !m_xray) {
        m_teardownPending = false;
        m_stopping = false;
        setConnectionState(Vpn::Disconnected);
        return;
    }
    m_teardownPending = true;
    setConnectionState(Vpn::Disconnecting);
    // Xray first: the proxy core must not outlive the tunnel it binds to;
    // unless the service that ran the core died, which leaves nothing to
    // wait for and OpenVPN still ended over its own management line.
    const bool xrayDown = stopHalf(m_xray);
    // If Xray is not down, OpenVPN stays up and is not even asked to stop. After a loss of the
    // service OpenVPN is stopped anyway, but an unconfirmed Xray still counts as a failure.
    if ((!xrayDown && !m_serviceLost) || !stopHalf(m_openVpn) || !xrayDown) {
        qWarning() << "A half of the smart connection did not confirm its teardown";
        // The teardown stays marked as pending, which blocks start(), while a further stop() is
        // let in to finish the job.
        m_stopping = false;
        emit protocolError(ErrorCode::CorvelServiceConnectionFailed);
        return;
    }
    // Cleared before the state is set, because the base class shows Disconnected as Disconnecting
    // while a teardown is reported pending.
    m_teardownPending = false;
    m_stopping = false;
    setConnectionState(Vpn::Disconnected);
}

} // namespace corvel
