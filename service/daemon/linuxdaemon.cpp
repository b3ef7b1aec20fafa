/*
 * Implements the daemon's hooks for Linux: it picks the network interface that leads to the VPN
 * server, and turns down configurations that list applications to keep outside the tunnel. A
 * refusal is reported through the backendFailure signal, which the pipe connections forward to
 * their clients. A failed activation runs the callback given at construction.
 */
#include "service/daemon/linuxdaemon.h"

#include <QHostAddress>

#include "common/logging/classloggers.h"
#include "common/utils/networkutilities.h"
#include "platform/network/routetable.h"
#include "service/network/dns/linuxdnsutils.h"
#include "service/network/firewall/firewall.h"

namespace corvel {

LinuxDaemon::LinuxDaemon(std::function<bool()> disableKillSwitch, QObject *parent)
    : LinuxDaemon(std::move(disableKillSwitch), RouteTable::system(), parent)
{
}

// The route table is held by reference and must outlive the daemon. The direct connection runs the
// kill switch callback before the emit of activationFailure returns.
LinuxDaemon::LinuxDaemon(std::function<bool()> disableKillSwitch, const RouteTable &routes, QObject *parent)
    : Daemon(parent)
    , m_routes(routes)
    , m_disableKillSwitch(std::move(disableKillSwitch))
{
    // Created here, with the daemon as its owner, unless it already exists.
    m_firewall = Firewall::create(this);
    m_dnsUtility = new LinuxDnsUtils(this);
    connect(this, &Daemon::activationFailure, this, [this] { handleActivationFailure(m_firewall); },
            Qt::DirectConnection);
}

LinuxDaemon::~LinuxDaemon()
{
    class_loggers::linuxDaemon.debug() << "Daemon released";
}

DnsUtils *LinuxDaemon::dnsUtility()
{
    return m_dnsUtility;
}

Firewall *LinuxDaemon::firewall() const
{
    return m_firewall;
}

// A non-zero index from the caller is taken as it is; 0 asks for a lookup. Only an IPv4 server
// address is looked up, so an IPv6, empty or unparsable one gives -1, which also replaces the
// index of an earlier activation.
void LinuxDaemon::prepareActivation(const InterfaceConfig &config, int inetAdapterIndex)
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

void LinuxDaemon::applySplitTunnel(const InterfaceConfig &config, int)
{
    refuseAppSplitTunnel(config);
}

bool LinuxDaemon::run(Operation operation, const InterfaceConfig &config)
{
    // Down passes whatever the configuration lists, so a tunnel can still be taken down.
    // Configurations that carry a proxy core are not checked here either.
    if (config.carriesProxyCore || operation == Operation::Down)
        return true;
    return refuseAppSplitTunnel(config);
}

bool LinuxDaemon::refuseAppSplitTunnel(const InterfaceConfig &config)
{
    if (config.vpnDisabledApps.isEmpty())
        return true;
    class_loggers::linuxDaemon.error() << "Per-application split tunneling is not included in this build";
    emit backendFailure(DaemonError::ErrorSplitTunnelUnavailable);
    return false;
}

void LinuxDaemon::handleActivationFailure(QPointer<Firewall>)
{
    // Calling an empty std::function would throw, so the callback may be left out.
    if (m_disableKillSwitch)
        m_disableKillSwitch();
}

} // namespace corvel
