#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace corvel {

// Everything the service does to the machine's network on a client's behalf:
// routes, resolvers, the IPv6 block, the kill switch and the ping loop that
// watches the tunnel. All of it runs on the service's main thread; failures
// come back only as the results.
class NetworkControl : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Routes through a gateway, for IPv4 addresses or "a.b.c.d/n" ranges;
    // the service remembers what it added.
    virtual int routeAddList(const QString &gateway, const QStringList &ips) = 0;
    virtual int routeDeleteList(const QString &gateway, const QStringList &ips) = 0;
    // True when no remembered route is left.
    virtual bool clearSavedRoutes() = 0;

    // False at once while another owned DNS command runs.
    virtual bool flushDns() = 0;
    virtual void resetIpStack() = 0;
    virtual bool createTun(const QString &interfaceName, const QString &addressWithPrefix) = 0;
    virtual bool deleteTun(const QString &interfaceName) = 0;

    // Lifts the IPv6 block.
    virtual bool startRoutingIpv6() = 0;
    // Installs the IPv6 block.
    virtual bool stopRoutingIpv6() = 0;

    virtual bool updateResolvers(const QString &interfaceName, const QList<QHostAddress> &resolvers) = 0;
    // Gives back the servers of every interface whose resolvers were changed.
    virtual bool restoreResolvers() = 0;

    // Start-up step: the rules of the service's own priority that a run
    // which died left (the tunnel address's) go.
    virtual void removeLeftoverRules() {}
    // Start-up step: blocks everything when the strict setting is on.
    virtual bool initKillSwitch() = 0;
    // The tunnel's filters go; a held block or strict mode blocks everything
    // in their place.
    virtual bool disableKillSwitch() = 0;
    // The user's disconnect: a connection's held block ends (strict mode's
    // own block stays).
    virtual bool releaseKillSwitch() = 0;
    // Whether a connection's block is held until the user's disconnect.
    virtual bool isKillSwitchHeld() const = 0;
    virtual bool isStrictKillSwitchEnabled() const = 0;
    // The last step of the service's stop: a block that must outlive the
    // service (strict mode, a connection's held block) stays on the machine
    // when the service ends; otherwise its filters go with it.
    virtual void leaveKillSwitchPastTheService() {}
    virtual bool disableAllTraffic() = 0;
    virtual bool refreshKillSwitch(bool strict) = 0;
    virtual bool addKillSwitchAllowedRange(const QStringList &ranges) = 0;
    virtual bool resetKillSwitchAllowedRange(const QStringList &ranges) = 0;
    virtual bool enableKillSwitch(const QJsonObject &config, int vpnAdapterIndex) = 0;
    virtual bool enablePeerTraffic(const QJsonObject &config) = 0;

    // The ping loop towards the tunnel's gateway; harmless when not running.
    virtual void startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address) = 0;
    virtual void stopNetworkCheck() = 0;
    // Once the service's channel is up: network changes and wake-ups are
    // reported from then on.
    virtual void startWatching() {}

    // While a DNS system command the service started runs, the service's
    // stop waits for its end before touching the resolvers again.
    virtual bool ownedDnsCommandRunning() const = 0;

signals:
    // The ping loop lost the tunnel's gateway.
    void connectionLose();
    // The watcher saw a network change or a resume from sleep.
    void networkChanged();
    void wakeup();
    void ownedDnsCommandFinished();
};

} // namespace corvel
