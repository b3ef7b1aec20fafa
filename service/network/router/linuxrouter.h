#pragma once

#include <QHostAddress>
#include <QList>
#include <QMultiMap>
#include <QObject>
#include <QStringList>

#include "platform/network/routetable.h"
#include "service/network/dns/linuxdnsutils.h"
#include "service/network/router/ipv6block.h"
#include "service/network/router/tunneladdress.h"

namespace corvel {

class ResolverCache;

// What the routing object reaches on the machine, and how long it waits.
struct RouterPlatform
{
    ResolverCache *resolverCache = nullptr;
    DnsPlatform dns;
    RouteTable *routes = nullptr;
    // For the tunnel address to become usable.
    int addressWaitMs = TunnelAddress::kWaitMs;

    static RouterPlatform system();
};

// The one object behind the routing facade: the routes through the tunnel
// with the bookkeeping of those it added, the IPv6 block, the tunnel
// address, the resolver cache, the IP-stack reset and the resolvers of the
// tunnel interface. Every call comes from the service's main thread.
class LinuxRouter : public QObject
{
    Q_OBJECT

public:
    // The process's object, made on first use over this machine.
    static LinuxRouter &Instance();

    explicit LinuxRouter(const RouterPlatform &platform, QObject *parent = nullptr);

    // The most routes it keeps at once. Each is a kernel call to add and one
    // to take back, and the service's stop takes back every one: the bound
    // keeps a call, and the stop, short.
    static constexpr qsizetype kMaxSavedRoutes = 16384;

    // Routes through an IPv4 gateway for addresses and "a.b.c.d/n" ranges;
    // counts the routes added or already there and remembers those it added.
    // A list that could take what it keeps past kMaxSavedRoutes adds none.
    int routeAddList(const QString &gateway, const QStringList &ips);
    // Deletes the routes through the gateway to these destinations, whoever
    // made them; answers how many.
    int routeDeleteList(const QString &gateway, const QStringList &ips);
    // True when no remembered route is left.
    bool clearSavedRoutes();
    bool createTun(const QString &interfaceAlias, const QString &address);
    // The device goes with tun2socks; what stays is the address's own rule.
    bool deleteTun(const QString &interfaceAlias);
    // At the start: the address's rule a run that died left behind goes.
    bool removeLeftoverTunnelRule();
    // Installs the IPv6 block.
    bool StopRoutingIpv6();
    // Lifts it.
    bool StartRoutingIpv6();

    int savedRouteCount() const { return int(m_savedRoutes.size()); }

    // False while an owned DNS command runs; a machine that keeps no
    // resolver cache has nothing stale and answers true.
    bool flushDns();
    // Linux keeps no IP-stack or socket-catalogue state to reset: logs so.
    void resetIpStack();

    bool updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers);
    bool restoreResolvers();

    LinuxDnsUtils *dnsUtil() const { return m_dnsUtil; }

private:
    void rememberRoute(const QString &destination, const Ipv4Route &route);
    void forgetRoute(const Ipv4Route &route);

    RouterPlatform m_platform;
    LinuxDnsUtils *m_dnsUtil = nullptr;
    // By the destination address as the request wrote it.
    QMultiMap<QString, Ipv4Route> m_savedRoutes;
    Ipv6Block m_ipv6Block;
    TunnelAddress m_tunnelAddress;
};

} // namespace corvel
