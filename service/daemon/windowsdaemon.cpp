/*
 * Implements the daemon's hooks for Windows: it settles which network adapter leads to the VPN
 * server and rejects configurations that name applications to be kept off the tunnel. Rejections
 * travel as backendFailure signals, which the pipe connections pass to their clients. When
 * activation fails, the callback handed to the constructor is run.
 */
#include "service/daemon/windowsdaemon.h"

#include <QHostAddress>

#include "common/logging/classloggers.h"
#include "common/utils/networkutilities.h"
#include "platform/network/routetable.h"
#include "service/network/dns/dnsutilswindows.h"
#include "service/network/firewall/windowsfirewall.h"

namespace corvel {

WindowsDaemon::WindowsDaemon(std::function<bool()> disableKillSwitch, QObject *parent)
    : WindowsDaemon(std::move(disableKillSwitch), RouteTable::system(), parent)
{
}

// Only a reference to the route table is stored, so the table has to live longer than the daemon.
// With the direct connection, the kill switch callback has finished by the time the emit of
// activationFailure returns.
WindowsDaemon::WindowsDaemon(std::function<bool()> disableKillSwitch, const RouteTable &routes, QObject *parent)
    : Daemon(parent)
    , m_routes(routes)
    , m_disableKillSwitch(std::move(disableKillSwitch))
{
    // Created here, with the daemon as its owner, unless it already exists.
    m_firewall = WindowsFirewall::create(this);
    m_dnsUtility = new DnsUtilsWindows(this);
    connect(this, &Daemon::activationFailure, this, [this] { handleActivationFailure(m_firewall); },
            Qt::DirectConnection);
}

WindowsDaemon::~WindowsDaemon()
{
    class_loggers::windowsDaemon.debug() << "Daemon released";
}

DnsUtils *WindowsDaemon::dnsUtility()
{
    return m_dnsUtility;
}

WindowsFirewall *WindowsDaemon::firewall() const
{
    return m_firewall;
}

// An index of 0 means the caller knows none and the route table is asked; any other value is
// stored unchanged. The lookup covers IPv4 only: for an IPv6, empty or unparsable server address
// the index becomes -1, and nothing from an earlier activation is kept.
void WindowsDaemon::prepareActivation(const InterfaceConfig &config, int inetAdapterIndex)
{
    if (inetAdapterIndex != 0) {
        m_inetAdapterIndex = inetAdapterIndex;
        return;
    }
    const QHostAddress server(config.serverIpv4AddrIn);
    m_inetAdapterIndex = server.protocol() == QAbstractSocket::IPv4Protocol
            ? NetworkUtilities::bestRouteInterfaceIndex(server, m_routes)
            : -1;
}

void WindowsDaemon::applySplitTunnel(const InterfaceConfig &config, int)
{
    refuseAppSplitTunnel(config);
}

bool WindowsDaemon::run(Operation operation, const InterfaceConfig &config)
{
    // Taking a tunnel down must not depend on the application list, so Down succeeds before it is
    // looked at. Configurations with a proxy core skip the check as well.
    if (config.carriesProxyCore || operation == Operation::Down)
        return true;
    return refuseAppSplitTunnel(config);
}

bool WindowsDaemon::refuseAppSplitTunnel(const InterfaceConfig &config)
{
    if (config.vpnDisabledApps.isEmpty())
        return true;
    class_loggers::windowsDaemon.error() << "Per-application split tunneling is not included in this build";
    emit backendFailure(DaemonError::ErrorSplitTunnelUnavailable);
    return false;
}

void WindowsDaemon::handleActivationFailure(QPointer<WindowsFirewall>)
{
    // The callback is optional; invoking an empty std::function would throw.
    if (m_disableKillSwitch)
        m_disableKillSwitch();
}

} // namespace corvel
