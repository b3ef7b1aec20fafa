/*
 * Blocks IPv6 by routing a fixed list of prefixes on-link into the loopback interface, and
 * unblocks it by deleting those routes. install adds what is missing, reads the table again to
 * confirm, and takes back its own additions when a step fails. lift deletes what isOurs recognises
 * and confirms that none is left. The object keeps no record of the routes it made, so isOurs is
 * the one link between the two, and lift also finds routes that an earlier instance left.
 */
#include "service/network/router/ipv6block.h"

#include "common/logging/classloggers.h"
#include "common/utils/ipv6blocklist.h"

namespace corvel {

namespace {

const QHostAddress &onLink()
{
    // As a next hop the unspecified address means that there is no gateway: the destination is
    // reached directly on the interface.
    static const QHostAddress unspecified(QHostAddress::AnyIPv6);
    return unspecified;
}

bool samePrefix(const Ipv6Route &a, const Ipv6Route &b)
{
    return a.prefixLength == b.prefixLength && a.destination == b.destination;
}

} // namespace

Ipv6Block::Ipv6Block(RouteTable &routes) : m_routes(routes)
{
    // An entry that does not parse yields a null address with length -1; it is kept here, and
    // blockRoutes then refuses the whole list.
    for (const QString &prefix : ipv6BlockList())
        m_prefixes.append(QHostAddress::parseSubnet(prefix));
}

bool Ipv6Block::isOneOfThePrefixes(const Ipv6Route &route) const
{
    return m_prefixes.contains(qMakePair(route.destination, route.prefixLength));
}

// These tests mirror the fields blockRoutes fills in, and the two must change together: a route
// created with another metric, say, would not be found by allInstalled and would be left behind by
// lift. The lifetime is left out on purpose of the match, so callers that care about it test it
// themselves.
bool Ipv6Block::isOurs(const Ipv6Route &route, quint32 loopbackIndex) const
{
    return route.interfaceIndex == loopbackIndex && route.destination.protocol() == QAbstractSocket::IPv6Protocol
           && route.nextHop.protocol() == QAbstractSocket::IPv6Protocol && route.nextHop == onLink()
           && route.metric == 0 && route.protocol == routeprotocol::kNetworkManagement && isOneOfThePrefixes(route);
}

std::optional<NetworkInterfaceRow> Ipv6Block::firstLoopback() const
{
    const std::optional<QList<NetworkInterfaceRow>> interfaces = m_routes.interfaceTable();
    if (!interfaces)
        return std::nullopt;
    for (const NetworkInterfaceRow &row : *interfaces) {
        if (row.loopback)
            return row;
    }
    return std::nullopt;
}

// Gives either the complete set or nothing, so that install never starts on part of the block. A
// repeated prefix, an address that is not IPv6 or a length outside 1 to 128 refuses the list; a
// /0, for example, fails on its length.
std::optional<QList<Ipv6Route>> Ipv6Block::blockRoutes(quint32 loopbackIndex) const
{
    // The list is fixed; checked all the same, since a wrong entry would
    // send traffic nobody meant to block into the loopback.
    if (m_prefixes.size() != 3)
        return std::nullopt;
    QList<Ipv6Route> routes;
    for (const QPair<QHostAddress, int> &prefix : m_prefixes) {
        const QHostAddress &address = prefix.first;
        const int length = prefix.second;
        const bool repeated = std::any_of(routes.cbegin(), routes.cend(), [&](const Ipv6Route &route) {
            return route.destination == address && route.prefixLength == length;
        });
        if (repeated || address.protocol() != QAbstractSocket::IPv6Protocol || length <= 0 || length > 128)
            return std::nullopt;
        Ipv6Route route;
        route.interfaceIndex = loopbackIndex;
        route.destination = address;
        route.prefixLength = length;
        route.nextHop = onLink();
        route.metric = 0;
        route.protocol = routeprotocol::kNetworkManagement;
        route.validLifetime = kInfiniteLifetime;
        routes.append(route);
    }
    return routes;
}

// Works in three stages: checks that change nothing, creation of the missing routes, and a second
// read of the table. Calling it again while the block stands creates nothing and returns true.
bool Ipv6Block::install()
{
    class_loggers::linuxRouter.debug() << "LinuxRouter::StopRoutingIpv6";
    const std::optional<NetworkInterfaceRow> loopback = firstLoopback();
    if (!loopback || loopback->index == 0)
        return false;
    // The row is read again by index and its type compared, so the loopback flag of the table
    // alone does not decide where the routes go.
    const std::optional<NetworkInterfaceRow> row = m_routes.interfaceRow(loopback->index);
    if (!row || row->type != iftype::kSoftwareLoopback)
        return false;
    const std::optional<QList<Ipv6Route>> wanted = blockRoutes(loopback->index);
    if (!wanted)
        return false;

    const platform::Result<QList<Ipv6Route>> existing = m_routes.ipv6Routes();
    if (!existing) {
        class_loggers::linuxRouter.warning() << "LinuxRouter::StopRoutingIpv6: IPv6 routes unreadable:" << existing.failure();
        return false;
    }
    // A route of someone else's in the same place, or one about to expire,
    // would be taken for ours or vanish under us.
    for (const Ipv6Route &route : *existing) {
        // One of the prefixes on the loopback with metric 5 is not ours and stops the install
        // here, before the first route is created, so the table stays as it was.
        if (route.interfaceIndex == loopback->index && route.nextHop == onLink() && isOneOfThePrefixes(route)
            && (!isOurs(route, loopback->index) || route.validLifetime == 0))
            return false;
    }

    QList<Ipv6Route> created;
    for (const Ipv6Route &block : *wanted) {
        const bool present = std::any_of(existing->cbegin(), existing->cend(), [&](const Ipv6Route &route) {
            return isOurs(route, loopback->index) && samePrefix(route, block) && route.validLifetime != 0;
        });
        // A route found in place is not added to created, so a later rollback leaves it alone.
        if (present)
            continue;
        const platform::Status made = m_routes.createIpv6Route(block);
        if (made) {
            // A route that turned up since the table was read is no failure, but not our addition
            // either; allInstalled decides below whether it has the right fields.
            created.append(block);
        } else if (!wasThereAlready(made)) {
            class_loggers::linuxRouter.warning() << "LinuxRouter::StopRoutingIpv6: block route not added:" << made.failure();
            // If the first of three routes was present, the second created and the third refused,
            // only the second is deleted.
            rollBack(created);
            return false;
        }
    }
    if (!allInstalled(*wanted, loopback->index)) {
        rollBack(created);
        return false;
    }
    return true;
}

// Looks for each wanted route in a fresh copy of the table, since a creation answered with
// "already there" does not tell whether that route matches ours in metric or protocol.
bool Ipv6Block::allInstalled(const QList<Ipv6Route> &wanted, quint32 loopbackIndex) const
{
    const platform::Result<QList<Ipv6Route>> table = m_routes.ipv6Routes();
    if (!table) {
        class_loggers::linuxRouter.warning() << "LinuxRouter::StopRoutingIpv6: IPv6 routes unreadable:" << table.failure();
        return false;
    }
    return std::all_of(wanted.cbegin(), wanted.cend(), [&](const Ipv6Route &block) {
        return std::any_of(table->cbegin(), table->cend(), [&](const Ipv6Route &route) {
            return isOurs(route, loopbackIndex) && samePrefix(route, block) && route.validLifetime != 0;
        });
    });
}

void Ipv6Block::rollBack(const QList<Ipv6Route> &created)
{
    for (const Ipv6Route &route : created) {
        // A failed deletion is logged and the loop goes on to the rest; install returns false in
        // either case.
        if (const platform::Status deleted = m_routes.deleteIpv6Route(route); !deleted && !wasGoneAlready(deleted))
            class_loggers::linuxRouter.warning() << "LinuxRouter::StopRoutingIpv6: block route not taken back:"
                                               << deleted.failure();
    }
}

// Goes by the table rather than by what install did, so it succeeds when there is nothing to
// delete. Routes of ours with lifetime 0, which make install refuse, are deleted here too.
bool Ipv6Block::lift()
{
    class_loggers::linuxRouter.debug() << "LinuxRouter::StartRoutingIpv6";
    const std::optional<NetworkInterfaceRow> loopback = firstLoopback();
    if (!loopback || loopback->index == 0)
        return false;
    const platform::Result<QList<Ipv6Route>> existing = m_routes.ipv6Routes();
    if (!existing) {
        class_loggers::linuxRouter.warning() << "LinuxRouter::StartRoutingIpv6: IPv6 routes unreadable:" << existing.failure();
        return false;
    }
    // One failure does not end the loop: the remaining routes are still deleted, and the result is
    // false afterwards.
    bool failed = false;
    for (const Ipv6Route &route : *existing) {
        if (!isOurs(route, loopback->index))
            continue;
        const platform::Status deleted = m_routes.deleteIpv6Route(route);
        if (!deleted && !wasGoneAlready(deleted)) {
            class_loggers::linuxRouter.warning() << "LinuxRouter::StartRoutingIpv6: block route not deleted:"
                                               << deleted.failure();
            failed = true;
        }
    }
    if (failed)
        return false;
    const platform::Result<QList<Ipv6Route>> after = m_routes.ipv6Routes();
    if (!after)
        class_loggers::linuxRouter.warning() << "LinuxRouter::StartRoutingIpv6: IPv6 routes unreadable:" << after.failure();
    // True needs a readable table without any route of ours; a table that cannot be read counts as
    // not lifted.
    return after && std::none_of(after->cbegin(), after->cend(), [&](const Ipv6Route &route) {
        return isOurs(route, loopback->index);
    });
}

} // namespace corvel
