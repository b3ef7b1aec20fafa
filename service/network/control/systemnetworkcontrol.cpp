/*
 * Forwards routes, tunnel devices and resolvers to the static Router, blocking to the one
 * KillSwitch, and the ping loop and network watch to two members. Results go back to the caller
 * unchanged, while events arrive as signals relayed from the helpers. The constructor recovers
 * resolvers and prepares the router before an operation can be called, and the destructor closes
 * the firewall. Decisions are made here just for the kill switch at start-up and stop, and for
 * starting the watcher.
 */
#include "service/network/control/systemnetworkcontrol.h"

#include "platform/icmp/icmpecho.h"
#include "platform/resolvers/machineresolvers.h"
#include "service/network/dns/owneddnscommand.h"
#include "service/network/firewall/firewall.h"
#include "service/network/killswitch/killswitch.h"
#include "service/network/ping/pingticker.h"
#include "service/network/router/router.h"
#include "service/network/watcher/linuxnetworkwatcher.h"

namespace corvel {

// The watcher receives a factory instead of a finished object, so NetworkWatcher supplies the
// owner of the LinuxNetworkWatcher.
SystemNetworkControl::SystemNetworkControl(QObject *parent)
    : NetworkControl(parent)
    , ping(platform::IcmpEchoProvider::system(), PingTicker::forService())
    , watcher([](QObject *owner) { return new LinuxNetworkWatcher(owner); })
{
    // Signals are chained to signals, so a listener connects to this object and needs to know
    // nothing of the helpers.
    connect(&ping, &PingHelper::connectionLose, this, &NetworkControl::connectionLose);
    connect(&watcher, &NetworkWatcher::networkChanged, this, &NetworkControl::networkChanged);
    connect(&watcher, &NetworkWatcher::wakeup, this, &NetworkControl::wakeup);
    // The sender is not owned here; with this object as receiver, Qt drops the connection when the
    // object is destroyed.
    connect(&OwnedDns::ownedDnsCommandEvents(), &OwnedDns::OwnedDnsCommandEvents::released, this,
            &NetworkControl::ownedDnsCommandFinished);
    // Resolvers that a run which died had changed come back first.
    if (MachineResolvers *resolvers = MachineResolvers::system())
        resolvers->recoverLeftovers();
    // Runs also when system() gives no resolvers, and after their recovery when it does.
    Router::prepare();
}

// The kill switch's table ends with the service, unless its stop left it in
// place.
SystemNetworkControl::~SystemNetworkControl()
{
    Firewall::closeInstance();
}

int SystemNetworkControl::routeAddList(const QString &gateway, const QStringList &ips)
{
    return Router::routeAddList(gateway, ips);
}

int SystemNetworkControl::routeDeleteList(const QString &gateway, const QStringList &ips)
{
    return Router::routeDeleteList(gateway, ips);
}

bool SystemNetworkControl::clearSavedRoutes()
{
    return Router::clearSavedRoutes();
}

bool SystemNetworkControl::flushDns()
{
    return Router::flushDns();
}

void SystemNetworkControl::resetIpStack()
{
    Router::resetIpStack();
}

bool SystemNetworkControl::createTun(const QString &interfaceName, const QString &addressWithPrefix)
{
    return Router::createTun(interfaceName, addressWithPrefix);
}

bool SystemNetworkControl::deleteTun(const QString &interfaceName)
{
    return Router::deleteTun(interfaceName);
}

bool SystemNetworkControl::startRoutingIpv6()
{
    return Router::StartRoutingIpv6();
}

bool SystemNetworkControl::stopRoutingIpv6()
{
    return Router::StopRoutingIpv6();
}

bool SystemNetworkControl::updateResolvers(const QString &interfaceName, const QList<QHostAddress> &resolvers)
{
    return Router::updateResolvers(interfaceName, resolvers);
}

bool SystemNetworkControl::restoreResolvers()
{
    return Router::restoreResolvers();
}

void SystemNetworkControl::removeLeftoverRules()
{
    Router::removeLeftoverTunnelRule();
}

bool SystemNetworkControl::initKillSwitch()
{
    KillSwitch *killSwitch = KillSwitch::instance();
    // init() comes first: its result, and what blocksWithoutTunnel() says after it, decide about
    // the leftovers.
    const bool held = killSwitch->init();
    // A killed run leaves its rules on the machine, blocking as they did; they
    // go now, unless a strict block that could not be put in their place
    // needs them to hold (strict mode, or a connection's held block).
    if (held || !killSwitch->blocksWithoutTunnel()) {
        // Reached when init() succeeded, or when it failed and nothing has to block without a
        // tunnel. If it failed while a block is still due, the old rules stay, since dropping them
        // would open the machine. Without a firewall object the drop is skipped.
        if (Firewall *firewall = Firewall::create(killSwitch))
            firewall->dropLeftovers();
    }
    // The answer is that of init() alone; whether leftovers were dropped does not change it.
    return held;
}

bool SystemNetworkControl::disableKillSwitch()
{
    return KillSwitch::instance()->disableKillSwitch();
}

bool SystemNetworkControl::releaseKillSwitch()
{
    return KillSwitch::instance()->release();
}

bool SystemNetworkControl::isKillSwitchHeld() const
{
    return KillSwitch::instance()->isHeld();
}

bool SystemNetworkControl::isStrictKillSwitchEnabled() const
{
    return KillSwitch::instance()->isStrictKillSwitchEnabled();
}

// Has to run before the destructor, whose Firewall::closeInstance() would otherwise end the block.
// When nothing has to block without a tunnel, this does nothing and the filters go with the
// service.
void SystemNetworkControl::leaveKillSwitchPastTheService()
{
    if (KillSwitch::instance()->blocksWithoutTunnel())
        Firewall::leaveInstanceInPlace();
}

bool SystemNetworkControl::disableAllTraffic()
{
    return KillSwitch::instance()->disableAllTraffic();
}

bool SystemNetworkControl::refreshKillSwitch(bool strict)
{
    return KillSwitch::instance()->refresh(strict);
}

bool SystemNetworkControl::addKillSwitchAllowedRange(const QStringList &ranges)
{
    return KillSwitch::instance()->addAllowedRange(ranges);
}

bool SystemNetworkControl::resetKillSwitchAllowedRange(const QStringList &ranges)
{
    return KillSwitch::instance()->resetAllowedRange(ranges);
}

bool SystemNetworkControl::enableKillSwitch(const QJsonObject &config, int vpnAdapterIndex)
{
    return KillSwitch::instance()->enableKillSwitch(config, vpnAdapterIndex);
}

bool SystemNetworkControl::enablePeerTraffic(const QJsonObject &config)
{
    return KillSwitch::instance()->enablePeerTraffic(config);
}

void SystemNetworkControl::startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address)
{
    ping.start(serverIpv4Gateway, deviceIpv4Address);
}

void SystemNetworkControl::stopNetworkCheck()
{
    ping.stop();
}

void SystemNetworkControl::startWatching()
{
    // A repeated call while the watcher is active changes nothing, so it is not initialized twice.
    if (!watcher.isActive())
        watcher.initialize();
}

bool SystemNetworkControl::ownedDnsCommandRunning() const
{
    // Asks the same OwnedDns whose released signal is relayed as ownedDnsCommandFinished(), so a
    // stop can test here and then wait for that signal.
    return OwnedDns::ownedDnsCommandPending();
}

} // namespace corvel
