/*
 * Binds the NetworkControl interface to the running machine, with the ping helper and the network
 * watcher as its only own state. The other operations go to process-wide helpers, so two objects
 * of this class would share routes, resolvers and kill switch. leaveKillSwitchPastTheService()
 * belongs before destruction, because the destructor closes the firewall.
 */
#pragma once

#include "service/network/control/networkcontrol.h"
#include "service/network/ping/pinghelper.h"
#include "service/network/watcher/networkwatcher.h"

namespace corvel {

// The network control the service binary runs with: every operation acts on
// the machine (routes and resolvers through the router, the kill switch
// through the one KillSwitch of the process).
class SystemNetworkControl : public NetworkControl
{
    Q_OBJECT

public:
    // Constructing already acts on the machine: it recovers resolvers left changed by an earlier
    // run and prepares the router.
    explicit SystemNetworkControl(QObject *parent = nullptr);
    ~SystemNetworkControl() override;

    int routeAddList(const QString &gateway, const QStringList &ips) override;
    int routeDeleteList(const QString &gateway, const QStringList &ips) override;
    bool clearSavedRoutes() override;
    bool flushDns() override;
    void removeLeftoverRules() override;
    void resetIpStack() override;
    bool createTun(const QString &interfaceName, const QString &addressWithPrefix) override;
    bool deleteTun(const QString &interfaceName) override;
    bool startRoutingIpv6() override;
    bool stopRoutingIpv6() override;
    bool updateResolvers(const QString &interfaceName, const QList<QHostAddress> &resolvers) override;
    bool restoreResolvers() override;
    bool initKillSwitch() override;
    bool disableKillSwitch() override;
    bool releaseKillSwitch() override;
    bool isKillSwitchHeld() const override;
    bool isStrictKillSwitchEnabled() const override;
    void leaveKillSwitchPastTheService() override;
    bool disableAllTraffic() override;
    bool refreshKillSwitch(bool strict) override;
    bool addKillSwitchAllowedRange(const QStringList &ranges) override;
    bool resetKillSwitchAllowedRange(const QStringList &ranges) override;
    bool enableKillSwitch(const QJsonObject &config, int vpnAdapterIndex) override;
    bool enablePeerTraffic(const QJsonObject &config) override;
    void startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address) override;
    void stopNetworkCheck() override;
    void startWatching() override;
    bool ownedDnsCommandRunning() const override;

private:
    // Like the watcher, destroyed after the destructor's body has closed the firewall.
    PingHelper ping;
    // Initialized by startWatching(); the constructor just hands it the factory and connects its
    // signals.
    NetworkWatcher watcher;
};

} // namespace corvel
