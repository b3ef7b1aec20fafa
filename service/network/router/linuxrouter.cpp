/*
 * Carries out the service's routing requests on Linux by turning gateway and address texts into
 * binary route rows for a shared route table. Routes it creates itself are kept in a map, which
 * bounds how many can be held and lets a later call take them back; deleting by gateway works from
 * the live table instead and then corrects the map. The IPv6 block and the tunnel address work on
 * the same route table, while resolver changes go to the DNS helper. Failures are logged and
 * returned as a count or false.
 */
#include "service/network/router/linuxrouter.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QtEndian>

#include <bit>

#include "common/logging/classloggers.h"
#include "common/utils/networkutilities.h"
#include "platform/network/resolvercache.h"
#include "platform/resolvers/machineresolvercache.h"
#include "service/network/dns/owneddnscommand.h"

namespace corvel {

RouterPlatform RouterPlatform::system()
{
    RouterPlatform platform;
    platform.resolverCache = &MachineResolverCache::instance();
    platform.dns = DnsPlatform::system();
    platform.routes = &RouteTable::writableSystem();
    return platform;
}

namespace {

Logger &log()
{
    return class_loggers::linuxRouter;
}

// Fills in the machine's own cache and route table where the caller left null, so the rest of the
// class can dereference both without checking. Values the caller did set are kept, and the DNS
// part passes through unchanged.
RouterPlatform completed(RouterPlatform platform)
{
    if (!platform.resolverCache)
        platform.resolverCache = &MachineResolverCache::instance();
    if (!platform.routes)
        platform.routes = &RouteTable::writableSystem();
    return platform;
}

quint8 prefixLengthOfMask(const QString &mask)
{
    return quint8(std::popcount(QHostAddress(mask).toIPv4Address()));
}

quint32 networkOrder(const QHostAddress &address)
{
    return qToBigEndian(address.toIPv4Address());
}

// Identity of a route for the bookkeeping. Metric and type are left out, so two rows that differ
// in those alone count as one route.
bool sameRoute(const Ipv4Route &a, const Ipv4Route &b)
{
    return a.destination == b.destination && a.prefixLength == b.prefixLength && a.nextHop == b.nextHop
           && a.interfaceIndex == b.interfaceIndex && a.protocol == b.protocol;
}

// Entries come from outside; a runaway one is not copied whole into the log.
QString shortened(const QString &entry)
{
    constexpr int kShown = 64;
    return entry.size() <= kShown ? entry : entry.left(kShown) + QStringLiteral("...");
}

} // namespace

LinuxRouter &LinuxRouter::Instance()
{
    // A function-local static is constructed once even if several threads arrive together, and the
    // object belongs to the thread that got here first.
    static LinuxRouter router(RouterPlatform::system());
    return router;
}

// The members are built in the order the header declares them: the completed platform must come
// before the IPv6 block and the tunnel address, which are both given its route table by reference.
LinuxRouter::LinuxRouter(const RouterPlatform &platform, QObject *parent)
    : QObject(parent)
    , m_platform(completed(platform))
    , m_dnsUtil(new LinuxDnsUtils(platform.dns, this))
    , m_ipv6Block(*m_platform.routes)
    , m_tunnelAddress(*m_platform.routes, m_platform.addressWaitMs)
{
}

int LinuxRouter::routeAddList(const QString &gateway, const QStringList &ips)
{
    if (!NetworkUtilities::isIpv4Address(gateway)) {
        log().error() << QStringLiteral("Trying to add invalid route, gw: ") + shortened(gateway);
        return 0;
    }
    // The length of the list is counted as given, before invalid or repeated entries drop out.
    // With 16,000 routes saved, 384 more entries are accepted and 385 are refused as a whole,
    // before the kernel is asked for anything.
    if (m_savedRoutes.size() + ips.size() > kMaxSavedRoutes) {
        log().warning() << "Router::routeAddList: refusing more routes than the service keeps at once" << ips.size();
        return 0;
    }
    RouteTable &routes = *m_platform.routes;
    // The interface is looked up once for the gateway and shared by each route of the list; index
    // 0 names no interface and is treated like no answer.
    const std::optional<quint32> interfaceIndex = routes.bestInterfaceFor(QHostAddress(gateway));
    if (!interfaceIndex || *interfaceIndex == 0) {
        log().debug() << "Router::routeAddList: bestInterfaceFor found no interface towards the gateway";
        return 0;
    }
    Ipv4Route row;
    row.nextHop = networkOrder(QHostAddress(gateway));
    row.interfaceIndex = *interfaceIndex;
    row.type = routetype::kIndirect;
    row.protocol = routeprotocol::kNetworkManagement;
    // The route's metric is derived from the interface's own: 25 there gives 26 here. Without a
    // row for the interface the call still goes on, with a fixed 256.
    if (const std::optional<Ipv4InterfaceRow> interface = routes.ipv4InterfaceRow(*interfaceIndex)) {
        row.metric = interface->metric + 1;
    } else {
        log().debug() << "Router::routeAddList: ipv4InterfaceRow found no row of the interface; metric 256";
        row.metric = 256;
    }

    int count = 0;
    // A route the list names again is asked of the kernel once and counted
    // as it was the first time: a list of one address written 5,000 times
    // costs what a list of one does.
    QHash<QPair<quint32, quint8>, bool> asked;
    // One row is reused for the whole list: gateway, interface and metric stay, and each turn
    // overwrites destination and prefix length. An entry that fails a check is logged and skipped
    // without stopping the rest.
    for (const QString &entry : ips) {
        if (!NetworkUtilities::isIpv4AddressOrSubnet(entry)) {
            log().warning() << "Router::routeAddList: invalid route request" << shortened(entry);
            continue;
        }
        const QString destination = NetworkUtilities::ipv4FromCidr(entry);
        if (!NetworkUtilities::isIpv4Address(destination)) {
            log().error() << QStringLiteral("Critical, trying to add invalid route, ip: ") + shortened(destination);
            continue;
        }
        row.destination = networkOrder(QHostAddress(destination));
        row.prefixLength = prefixLengthOfMask(NetworkUtilities::netmaskFromCidr(entry));
        const QPair<quint32, quint8> key { row.destination, row.prefixLength };
        // The earlier outcome is reused, failure included, so a refused route is not tried again
        // within this call. The same new address given twice yields a count of 2 from one kernel
        // call and one saved route.
        if (const auto earlier = asked.constFind(key); earlier != asked.constEnd()) {
            count += *earlier ? 1 : 0;
            continue;
        }
        const platform::Status created = routes.createIpv4Route(row);
        bool taken = true;
        // Only a route created here is remembered. One that was there already counts as success
        // but stays out of the map, so clearing the saved routes does not remove it on this call's
        // account.
        if (created) {
            rememberRoute(destination, row);
        } else if (wasThereAlready(created)) {
            log().debug() << "Router::routeAdd: warning, route already exist:" << destination << gateway;
        } else {
            log().debug() << "Router::routeAdd: createIpv4Route failed:" << created.failure() << destination << gateway;
            taken = false;
        }
        asked.insert(key, taken);
        count += taken ? 1 : 0;
    }
    log().debug() << QStringLiteral("Router::routeAddList finished, success: %1/%2").arg(count).arg(ips.size());
    return count;
}

// Keeps one entry per route: an entry that sameRoute matches is overwritten, which takes over the
// newer metric, and otherwise the route is added. Several routes may share a destination,
// differing in prefix length or gateway, hence the walk over equal keys.
void LinuxRouter::rememberRoute(const QString &destination, const Ipv4Route &route)
{
    for (auto it = m_savedRoutes.find(destination); it != m_savedRoutes.end() && it.key() == destination; ++it) {
        if (sameRoute(*it, route)) {
            *it = route;
            return;
        }
    }
    m_savedRoutes.insert(destination, route);
}

void LinuxRouter::forgetRoute(const Ipv4Route &route)
{
    const QString destination = QHostAddress(qFromBigEndian(route.destination)).toString();
    for (auto it = m_savedRoutes.find(destination); it != m_savedRoutes.end() && it.key() == destination;) {
        if (sameRoute(*it, route))
            it = m_savedRoutes.erase(it);
        else
            ++it;
    }
}

int LinuxRouter::routeDeleteList(const QString &gateway, const QStringList &ips)
{
    if (!NetworkUtilities::isIpv4Address(gateway)) {
        log().warning() << "Router::routeDeleteList: invalid gateway" << shortened(gateway);
        return 0;
    }
    RouteTable &routes = *m_platform.routes;
    const platform::Result<QList<Ipv4Route>> table = routes.ipv4Routes();
    if (!table) {
        log().debug() << "Router::routeDeleteList: the route table is unreadable:" << table.failure();
        return 0;
    }
    // One pass over the table against a set of the requests: deleting
    // thousands of routes stays linear.
    QSet<QPair<quint32, quint8>> wanted;
    // Entries that are not an address or range are passed over silently, and repeated ones
    // collapse in the set.
    for (const QString &entry : ips) {
        const QString destination = NetworkUtilities::ipv4FromCidr(entry);
        if (!NetworkUtilities::isIpv4AddressOrSubnet(entry) || destination.isEmpty())
            continue;
        wanted.insert({ networkOrder(QHostAddress(destination)),
                        prefixLengthOfMask(NetworkUtilities::netmaskFromCidr(entry)) });
    }
    const quint32 nextHop = networkOrder(QHostAddress(gateway));
    int count = 0;
    // The loop runs over the table as it was read above, so deleting does not disturb it. Each
    // matching row counts, so one request can add more than one to the result, for instance when
    // two rows differ in metric.
    for (const Ipv4Route &route : *table) {
        if (route.nextHop != nextHop || !wanted.contains({ route.destination, route.prefixLength }))
            continue;
        const platform::Status deleted = routes.deleteIpv4Route(route);
        if (deleted) {
            ++count;
            // Keeps the map in step with the kernel; a stale entry would use up room under the
            // limit and be deleted again when the saved routes are cleared.
            forgetRoute(route);
        } else {
            log().debug() << "Router::routeDeleteList: route not deleted:" << deleted.failure();
        }
    }
    log().debug() << QStringLiteral("Router::routeDeleteList finished, success: %1/%2").arg(count).arg(ips.size());
    return count;
}

// An entry leaves the map once its route is deleted or reported as gone already. Any other failure
// keeps the entry, so a later call tries it again, and the walk goes on to the remaining routes.
// With nothing saved the answer is true.
bool LinuxRouter::clearSavedRoutes()
{
    const qsizetype noted = m_savedRoutes.size();
    qsizetype removed = 0;
    for (auto it = m_savedRoutes.begin(); it != m_savedRoutes.end();) {
        const platform::Status deleted = m_platform.routes->deleteIpv4Route(*it);
        if (deleted || wasGoneAlready(deleted)) {
            it = m_savedRoutes.erase(it);
            ++removed;
        } else {
            log().warning() << "Router::clearSavedRoutes: deletion unconfirmed:" << deleted.failure() << it.key();
            ++it;
        }
    }
    log().debug() << "Router::clearSavedRoutes: confirmed" << removed << "of" << noted << "remaining"
                  << m_savedRoutes.size();
    return m_savedRoutes.isEmpty();
}

bool LinuxRouter::createTun(const QString &interfaceAlias, const QString &address)
{
    return m_tunnelAddress.create(interfaceAlias, address);
}

// The alias is not needed: the tunnel address object itself knows whether it has set a rule to
// take back.
bool LinuxRouter::deleteTun(const QString &)
{
    return m_tunnelAddress.remove();
}

bool LinuxRouter::removeLeftoverTunnelRule()
{
    return m_tunnelAddress.removeLeftovers();
}

bool LinuxRouter::StopRoutingIpv6()
{
    return m_ipv6Block.install();
}

bool LinuxRouter::StartRoutingIpv6()
{
    return m_ipv6Block.lift();
}

bool LinuxRouter::flushDns()
{
    // Answers false at once instead of waiting for the running command, so the caller has to ask
    // again later.
    if (OwnedDns::ownedDnsCommandPending())
        return false;
    // The result has three outcomes: a failure answers false, a value of true means the cache was
    // flushed, and a value of false means there was no cache, which still counts as success.
    const platform::Result<bool> flushed = m_platform.resolverCache->flush();
    if (!flushed) {
        log().warning() << "The resolver cache was not flushed:" << QString::fromStdString(flushed.failure().text());
        return false;
    }
    if (!*flushed)
        log().info() << "The machine keeps no resolver cache: nothing to flush";
    return true;
}

void LinuxRouter::resetIpStack()
{
    log().info() << "The IP stack has no reset on this system: nothing was done";
}

bool LinuxRouter::updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers)
{
    return m_dnsUtil->updateResolvers(interfaceAlias, resolvers);
}

bool LinuxRouter::restoreResolvers()
{
    return m_dnsUtil->restoreResolvers();
}

} // namespace corvel
