/*
 * Answers route, address and interface queries from containers that tests fill, and applies writes
 * to them. Creating or deleting a route, creating an address, subscribing and changing tunnel or
 * mark rules pass through write() first, which counts the call and may fail it before arguments
 * are checked or state changes. IPv4 routes live in two maps that must change together: sequence
 * number to route, and route key to sequence number. The subscriptions have a mutex because
 * threads started by createUnicastAddress reach them; the other containers have none.
 * finishNotifications joins those threads, and the destructor relies on it.
 */
#include "tests/doubles/platform/network/inmemoryroutetable.h"

#include <QtEndian>

#include <cerrno>


namespace corvel {

// The subscriptions of one table; shared with the threads that notify them.
struct InMemoryRouteTable::Subscribers
{
    std::mutex mutex;
    // Only grows, so an id is not reused after its subscription ends, and callbacks run in the
    // order they subscribed.
    quint64 next = 0;
    std::map<quint64, AddressChangeCallback> callbacks;
    QList<std::thread::id> threads;

    // Runs the callbacks with the mutex held, which is what lets a subscription's destructor wait
    // for them. The mutex is not recursive, so a callback must not subscribe, end a subscription
    // or ask for notificationThreads.
    void notify(const UnicastAddressChange &change)
    {
        std::lock_guard lock(mutex);
        threads.append(std::this_thread::get_id());
        for (const auto &[id, callback] : callbacks)
            callback(change);
    }
};

namespace {

class InMemorySubscription : public AddressChangeSubscription
{
public:
    InMemorySubscription(std::shared_ptr<InMemoryRouteTable::Subscribers> subscribers, quint64 id)
        : m_subscribers(std::move(subscribers)), m_id(id)
    {
    }
    // Under the lock: no callback of this subscription runs once this returns.
    ~InMemorySubscription() override
    {
        std::lock_guard lock(m_subscribers->mutex);
        m_subscribers->callbacks.erase(m_id);
    }

private:
    // Shared ownership keeps the mutex and the map alive when the subscription outlives the table.
    std::shared_ptr<InMemoryRouteTable::Subscribers> m_subscribers;
    quint64 m_id;
};

quint32 hostBits(quint32 destination, quint8 prefixLength)
{
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return qFromBigEndian(destination) & ~mask;
}

// These four fields are a route's identity; a difference in any other field does not make it
// another route.
bool sameIpv6Route(const Ipv6Route &a, const Ipv6Route &b)
{
    return a.interfaceIndex == b.interfaceIndex && a.destination == b.destination && a.prefixLength == b.prefixLength
           && a.nextHop == b.nextHop;
}

} // namespace

InMemoryRouteTable::~InMemoryRouteTable()
{
    finishNotifications();
}

int InMemoryRouteTable::calls(std::string_view operation) const
{
    const auto found = m_callCounts.find(operation);
    return found == m_callCounts.end() ? 0 : found->second;
}

platform::Status InMemoryRouteTable::write(std::string_view operation) const
{
    auto counted = m_callCounts.find(operation);
    // The map is searched by string_view without a copy; a std::string is built only for the first
    // call of an operation.
    if (counted == m_callCounts.end())
        counted = m_callCounts.emplace(std::string(operation), 0).first;
    ++counted->second;
    // An error of 0 means that no failure is due and the caller may go on.
    if (const std::uint32_t error = m_failures.next(operation))
        return platform::Failure::system(operation, int(error));
    return {};
}

// The metric is left out, so two routes that differ only in metric count as the same one: creating
// the second gives EEXIST, and a delete finds the route whatever metric it is given.
InMemoryRouteTable::RouteKey InMemoryRouteTable::keyOf(const Ipv4Route &route)
{
    return { route.destination, route.prefixLength, route.nextHop, route.interfaceIndex };
}

platform::Status InMemoryRouteTable::createIpv4Route(const Ipv4Route &route)
{
    if (platform::Status written = write("createIpv4Route"); !written)
        return written;
    // The length test must come first, as it keeps hostBits from shifting by a negative amount.
    if (route.prefixLength > 32 || hostBits(route.destination, route.prefixLength) != 0
        || !m_interfaces.contains(route.interfaceIndex))
        return platform::Failure::system("createIpv4Route", EINVAL);
    if (m_routeIndex.count(keyOf(route)) != 0)
        return platform::Failure::system("createIpv4Route", EEXIST);
    addRoute(route);
    return {};
}

platform::Status InMemoryRouteTable::deleteIpv4Route(const Ipv4Route &route)
{
    if (platform::Status written = write("deleteIpv4Route"); !written)
        return written;
    const auto found = m_routeIndex.find(keyOf(route));
    if (found == m_routeIndex.end())
        return platform::Failure::system("deleteIpv4Route", ESRCH);
    // The sequence number is read from the index entry, so the route goes first and the index
    // entry after it.
    m_routes.erase(found->second);
    m_routeIndex.erase(found);
    return {};
}

qsizetype InMemoryRouteTable::ipv6RouteIndex(const Ipv6Route &route) const
{
    for (qsizetype i = 0; i < m_ipv6Routes.size(); ++i) {
        if (sameIpv6Route(m_ipv6Routes.at(i), route))
            return i;
    }
    return -1;
}

platform::Result<QList<Ipv6Route>> InMemoryRouteTable::ipv6Routes() const
{
    // Tested before write(), so a read of an unreadable table is not counted and uses up no
    // scheduled failure.
    if (!m_routesReadable)
        return platform::Failure::system("ipv6Routes", EIO);
    if (platform::Status written = write("ipv6Routes"); !written)
        return written.failure();
    return m_ipv6Routes;
}

platform::Status InMemoryRouteTable::createIpv6Route(const Ipv6Route &route)
{
    if (platform::Status written = write("createIpv6Route"); !written)
        return written;
    if (ipv6RouteIndex(route) >= 0)
        return platform::Failure::system("createIpv6Route", EEXIST);
    m_ipv6Routes.append(route);
    return {};
}

platform::Status InMemoryRouteTable::deleteIpv6Route(const Ipv6Route &route)
{
    if (platform::Status written = write("deleteIpv6Route"); !written)
        return written;
    // Finds the first match in list order, so one call removes a single entry.
    const qsizetype index = ipv6RouteIndex(route);
    if (index < 0)
        return platform::Failure::system("deleteIpv6Route", ESRCH);
    m_ipv6Routes.removeAt(index);
    return {};
}

platform::Status InMemoryRouteTable::createUnicastAddress(quint32 interfaceIndex, const QHostAddress &address)
{
    if (platform::Status written = write("createUnicastAddress"); !written)
        return written;
    if (!m_interfaces.contains(interfaceIndex) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return platform::Failure::system("createUnicastAddress", EINVAL);
    // Addresses are keyed per interface, so the same address may exist on two interfaces but not
    // twice on one.
    const QPair<quint32, quint32> key { interfaceIndex, address.toIPv4Address() };
    if (m_unicastAddresses.contains(key))
        return platform::Failure::system("createUnicastAddress", EEXIST);
    const bool usable = m_newAddress == NewAddress::UsableAtOnce;
    m_unicastAddresses.insert(key, UnicastAddressState { usable, kInfiniteLifetime });
    // Without a subscription so far there is nobody to notify and no thread is started. The lambda
    // owns a share of the subscribers and a copy of the change, so it needs nothing from the
    // table. The notification leaves the stored state as it was: the address stays unusable until
    // setAddressState or makeUsableOnRead says otherwise.
    if (m_newAddress == NewAddress::NotifiedLater && m_subscribers) {
        // Delivered from a thread of its own, like the system's notifications.
        m_notifiers->emplace_back([subscribers = m_subscribers, change = UnicastAddressChange { interfaceIndex, address }] {
            subscribers->notify(change);
        });
    }
    return {};
}

void InMemoryRouteTable::setAddressState(quint32 interfaceIndex, const QHostAddress &address, const UnicastAddressState &state)
{
    // Replaces the state or adds the address, without checking the interface, counting a write or
    // notifying anyone.
    m_unicastAddresses.insert({ interfaceIndex, address.toIPv4Address() }, state);
}

std::optional<UnicastAddressState> InMemoryRouteTable::unicastAddress(quint32 interfaceIndex, const QHostAddress &address) const
{
    const auto found = m_unicastAddresses.constFind({ interfaceIndex, address.toIPv4Address() });
    if (found == m_unicastAddresses.cend())
        return std::nullopt;
    // Only reads that find an address count, and one counter serves all addresses. After
    // makeUsableOnRead(3), reads 1 and 2 return the stored state, while read 3 and later ones
    // answer usable; the stored state itself does not change.
    ++m_addressReads;
    if (m_usableOnRead > 0 && m_addressReads >= m_usableOnRead)
        return UnicastAddressState { true, kInfiniteLifetime };
    return *found;
}

platform::Result<std::unique_ptr<AddressChangeSubscription>>
InMemoryRouteTable::subscribeIpv4AddressChanges(AddressChangeCallback callback)
{
    if (platform::Status written = write("subscribeIpv4AddressChanges"); !written)
        return written.failure();
    // Made on the first subscription and kept afterwards, so a null pointer means that nobody has
    // subscribed yet.
    if (!m_subscribers)
        m_subscribers = std::make_shared<Subscribers>();
    std::lock_guard lock(m_subscribers->mutex);
    const quint64 id = m_subscribers->next++;
    m_subscribers->callbacks.emplace(id, std::move(callback));
    return std::unique_ptr<AddressChangeSubscription>(std::make_unique<InMemorySubscription>(m_subscribers, id));
}

void InMemoryRouteTable::finishNotifications()
{
    // A std::thread must be joined before it is destroyed, or the program terminates. Clearing the
    // list afterwards makes a second call harmless. Copies of the table share the list, so this
    // also waits for threads that a copy started.
    for (std::thread &notifier : *m_notifiers)
        notifier.join();
    m_notifiers->clear();
}

QList<std::thread::id> InMemoryRouteTable::notificationThreads() const
{
    if (!m_subscribers)
        return {};
    std::lock_guard lock(m_subscribers->mutex);
    return m_subscribers->threads;
}

void InMemoryRouteTable::addInterface(const NetworkInterfaceRow &row, const Ipv4InterfaceRow &ipv4Row)
{
    m_interfaces.insert(row.index, row);
    m_ipv4Rows.insert(row.index, ipv4Row);
}

void InMemoryRouteTable::removeInterface(quint32 index)
{
    // Routes, addresses and faults of the index stay, so bestInterfaceFor can still name it and
    // adding it again brings its faults back.
    m_interfaces.remove(index);
    m_ipv4Rows.remove(index);
}

void InMemoryRouteTable::addRoute(const Ipv4Route &route)
{
    // The sequence number only grows, so walking m_routes gives the routes in the order they were
    // added, even after deletions.
    m_routes.emplace(m_nextRoute, route);
    m_routeIndex[keyOf(route)] = m_nextRoute;
    ++m_nextRoute;
}

platform::Result<QList<Ipv4Route>> InMemoryRouteTable::ipv4Routes() const
{
    if (!m_routesReadable)
        return platform::Failure::system("ipv4Routes", EIO);
    QList<Ipv4Route> routes;
    routes.reserve(qsizetype(m_routes.size()));
    for (const auto &[sequence, route] : m_routes)
        routes.append(route);
    return routes;
}

std::optional<NetworkInterfaceRow> InMemoryRouteTable::interfaceRow(quint32 index) const
{
    if (m_failingInterfaceRows.contains(index) || !m_interfaces.contains(index)
        || faultOf(index) == Fault::Transient)
        return std::nullopt;
    NetworkInterfaceRow row = m_interfaces.value(index);
    // Only the returned copy is renamed, "eth0" to "eth0-other"; interfaceRowByName still finds
    // the link under its own name.
    if (faultOf(index) == Fault::Mismatch) {
        // Another link took the place between two look-ups.
        row.name += QStringLiteral("-other");
    }
    return row;
}

std::optional<Ipv4InterfaceRow> InMemoryRouteTable::ipv4InterfaceRow(quint32 index) const
{
    if (m_failingIpv4Rows.contains(index) || !m_ipv4Rows.contains(index) || faultOf(index) == Fault::Transient)
        return std::nullopt;
    return m_ipv4Rows.value(index);
}

std::optional<quint32> InMemoryRouteTable::bestInterfaceFor(const QHostAddress &destination) const
{
    if (destination.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const quint32 target = destination.toIPv4Address();
    const Ipv4Route *best = nullptr;
    for (const auto &[sequence, route] : m_routes) {
        // Same mask as in hostBits; a prefix of 0 gives mask 0, so a default route matches every
        // target. The target is already in host order, and only the route's destination needs
        // converting.
        const quint32 mask = route.prefixLength == 0 ? 0 : ~quint32(0) << (32 - route.prefixLength);
        if ((target & mask) != (qFromBigEndian(route.destination) & mask))
            continue;
        if (!best || route.prefixLength > best->prefixLength
            || (route.prefixLength == best->prefixLength && route.metric < best->metric))
            best = &route;
    }
    if (!best)
        return std::nullopt;
    return best->interfaceIndex;
}

platform::Result<NetworkInterfaceRow> InMemoryRouteTable::interfaceRowByName(const QString &name) const
{
    for (const NetworkInterfaceRow &row : m_interfaces) {
        if (row.name != name)
            continue;
        // A link that exists but cannot be read answers EAGAIN, which callers can tell from the
        // ENODEV of an unknown name.
        if (faultOf(row.index) == Fault::Transient || m_failingInterfaceRows.contains(row.index))
            return platform::Failure::system("SIOCGIFFLAGS", EAGAIN);
        return row;
    }
    return platform::Failure::system("if_nametoindex", ENODEV);
}

std::optional<QList<NetworkInterfaceRow>> InMemoryRouteTable::interfaceTable() const
{
    if (!m_interfaceTableReadable)
        return std::nullopt;
    // Per-interface faults are not applied here, and the hash gives the rows in no particular
    // order.
    return m_interfaces.values();
}

std::optional<QList<AdapterEntry>> InMemoryRouteTable::adapterTable() const
{
    if (!m_interfaceTableReadable)
        return std::nullopt;
    QList<AdapterEntry> adapters;
    for (const NetworkInterfaceRow &row : m_interfaces) {
        AdapterEntry adapter;
        adapter.name = row.name;
        adapter.index = row.index;
        adapter.operationalUp = row.operationalUp;
        // An interface without addresses or DNS servers set gets empty lists.
        adapter.ipv4Addresses = m_addresses.value(row.index);
        adapter.ipv4DnsServers = m_dnsServers.value(row.index);
        adapters.append(adapter);
    }
    return adapters;
}

platform::Status InMemoryRouteTable::setIpv4InterfaceMetric(quint32 index, bool automatic, quint32 metric)
{
    // Counted before the checks, so refused and ignored calls show in ipv4SetCount too. This
    // operation does not go through write(), so calls() and the failure schedule do not see it.
    ++m_ipv4SetCount;
    if (!m_interfaces.contains(index) || !m_ipv4Rows.contains(index))
        return platform::Failure::system("setIpv4InterfaceMetric", ENODEV);
    if (faultOf(index) == Fault::SetFails)
        return platform::Failure::system("setIpv4InterfaceMetric", EIO);
    if (faultOf(index) == Fault::SetIgnored)
        return {};
    Ipv4InterfaceRow &ipv4 = m_ipv4Rows[index];
    ipv4.automaticMetric = automatic;
    // Switching to automatic keeps the old number: with metric 25 stored, a call with automatic
    // true and metric 10 leaves 25.
    if (!automatic)
        ipv4.metric = metric;
    return {};
}

platform::Status InMemoryRouteTable::routeTunnelSource(const QHostAddress &, quint32 interfaceIndex)
{
    if (platform::Status written = write("routeTunnelSource"); !written)
        return written;
    // The source address is not kept, and the interface need not exist. A second call replaces the
    // first.
    m_tunnelSourceInterface = interfaceIndex;
    return {};
}

platform::Status InMemoryRouteTable::unrouteTunnelSource()
{
    if (platform::Status written = write("unrouteTunnelSource"); !written)
        return written;
    m_tunnelSourceInterface = 0;
    return {};
}

platform::Status InMemoryRouteTable::routeMarkedSockets(quint16 routingMark, quint32 interfaceIndex, const QHostAddress &gateway)
{
    if (platform::Status written = write("routeMarkedSockets"); !written)
        return written;
    // One rule per mark: inserting again replaces its interface and gateway.
    m_markRoutes.insert(routingMark, { interfaceIndex, gateway });
    return {};
}

platform::Status InMemoryRouteTable::unrouteMarkedSockets(quint16 routingMark)
{
    if (platform::Status written = write("unrouteMarkedSockets"); !written)
        return written;
    // Removing a mark that has no rule still succeeds.
    m_markRoutes.remove(routingMark);
    return {};
}

} // namespace corvel
