/*
 * Answers route, interface and address calls from containers in memory, with failures injected on
 * demand. Calls that pass through write() are counted there and may get an injected error before
 * any data is touched. Look-ups by LUID find their row through rowByLuid(), and several then apply
 * the fault set for that LUID. Address notifications run on threads of their own, which work
 * through the shared Subscribers object and its mutex; finishNotifications() joins them, and the
 * destructor relies on it.
 */
#include "platform/network/inmemoryroutetable.h"

#include <QtEndian>


namespace corvel {

// The subscriptions of one table; shared with the threads that notify them.
struct InMemoryRouteTable::Subscribers
{
    // Guards the other members, and is held while callbacks run.
    std::mutex mutex;
    // Ids only count up, so an ended subscription's id is not handed out again.
    quint64 next = 0;
    std::map<quint64, AddressChangeCallback> callbacks;
    QList<std::thread::id> threads;

    // Runs every callback under the lock, so a callback must not subscribe, end a subscription or
    // ask for notificationThreads() on the same table: the mutex is not recursive and the thread
    // would block on itself.
    void notify(const UnicastAddressChange &change)
    {
        std::lock_guard lock(mutex);
        // Recorded before the callbacks, and even when none is registered any more.
        threads.append(std::this_thread::get_id());
        for (const auto &[id, callback] : callbacks)
            callback(change);
    }
};

namespace {

// Removes its callback when destroyed. It shares ownership of the subscribers, so it may outlive
// the table that made it.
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
    std::shared_ptr<InMemoryRouteTable::Subscribers> m_subscribers;
    quint64 m_id;
};

quint32 hostBits(quint32 destination, quint8 prefixLength)
{
    // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return qFromBigEndian(destination) & ~mask;
}

bool sameIpv6Route(const Ipv6Route &a, const Ipv6Route &b)
{
    return a.interfaceIndex == b.interfaceIndex && a.destination == b.destination && a.prefixLength == b.prefixLength
           && a.nextHop == b.nextHop;
}

} // namespace

InMemoryRouteTable::~InMemoryRouteTable()
{
    // Destroying a std::thread that is still joinable ends the program, so the notifiers are
    // joined first.
    finishNotifications();
}

int InMemoryRouteTable::calls(std::string_view operation) const
{
    const auto found = m_callCounts.find(operation);
    return found == m_callCounts.end() ? 0 : found->second;
}

// Counts the call before asking for an injected error, so calls made to fail are counted too. It
// is const because reads such as ipv6Routes() use it as well. A result of 0 lets the caller go on.
quint32 InMemoryRouteTable::write(std::string_view operation) const
{
    auto counted = m_callCounts.find(operation);
    // The key string is built only on the first call of an operation; later calls find it by the
    // view.
    if (counted == m_callCounts.end())
        counted = m_callCounts.emplace(std::string(operation), 0).first;
    ++counted->second;
    return m_failures.next(operation);
}

// The metric is left out, so a route that differs only in its metric counts as already existing.
InMemoryRouteTable::RouteKey InMemoryRouteTable::keyOf(const Ipv4Route &route)
{
    return { route.destination, route.prefixLength, route.nextHop, route.interfaceIndex };
}

quint32 InMemoryRouteTable::createIpv4Route(const Ipv4Route &route)
{
    if (const quint32 error = write("createIpv4Route"))
        return error;
    if (route.prefixLength > 32 || hostBits(route.destination, route.prefixLength) != 0
        || !m_interfaces.contains(route.interfaceIndex))
        return platform::system_error::InvalidParameter;
    if (m_routeIndex.count(keyOf(route)) != 0)
        return platform::system_error::AlreadyExists;
    addRoute(route);
    return 0;
}

quint32 InMemoryRouteTable::deleteIpv4Route(const Ipv4Route &route)
{
    if (const quint32 error = write("deleteIpv4Route"))
        return error;
    const auto found = m_routeIndex.find(keyOf(route));
    if (found == m_routeIndex.end())
        return platform::system_error::NotFound;
    // The index entry holds the route's number, so it is erased last; both containers must lose
    // the route together.
    m_routes.erase(found->second);
    m_routeIndex.erase(found);
    return 0;
}

// Returns the position of the matching route, or -1 when there is none.
qsizetype InMemoryRouteTable::ipv6RouteIndex(const Ipv6Route &route) const
{
    for (qsizetype i = 0; i < m_ipv6Routes.size(); ++i) {
        if (sameIpv6Route(m_ipv6Routes.at(i), route))
            return i;
    }
    return -1;
}

std::optional<QList<Ipv6Route>> InMemoryRouteTable::ipv6Routes() const
{
    // When routes are unreadable, write() is skipped, so that call is neither counted nor able to
    // use up an injected error.
    if (!m_routesReadable || write("ipv6Routes") != 0)
        return std::nullopt;
    return m_ipv6Routes;
}

quint32 InMemoryRouteTable::createIpv6Route(const Ipv6Route &route)
{
    if (const quint32 error = write("createIpv6Route"))
        return error;
    if (ipv6RouteIndex(route) >= 0)
        return platform::system_error::AlreadyExists;
    m_ipv6Routes.append(route);
    return 0;
}

quint32 InMemoryRouteTable::deleteIpv6Route(const Ipv6Route &route)
{
    if (const quint32 error = write("deleteIpv6Route"))
        return error;
    const qsizetype index = ipv6RouteIndex(route);
    if (index < 0)
        return platform::system_error::NotFound;
    m_ipv6Routes.removeAt(index);
    return 0;
}

quint32 InMemoryRouteTable::createUnicastAddress(quint32 interfaceIndex, const QHostAddress &address)
{
    if (const quint32 error = write("createUnicastAddress"))
        return error;
    if (!m_interfaces.contains(interfaceIndex) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return platform::system_error::InvalidParameter;
    const QPair<quint32, quint32> key { interfaceIndex, address.toIPv4Address() };
    if (m_unicastAddresses.contains(key))
        return platform::system_error::AlreadyExists;
    // The address is stored in every mode; unless it is usable at once, it starts as not usable.
    const bool usable = m_newAddress == NewAddress::UsableAtOnce;
    // Stored before the notifier thread starts, so a callback that looks the address up finds it.
    m_unicastAddresses.insert(key, UnicastAddressState { usable, kInfiniteLifetime });
    if (m_newAddress == NewAddress::NotifiedLater && m_subscribers) {
        // Delivered from a thread of its own, like the system's notifications.
        m_notifiers->emplace_back([subscribers = m_subscribers, change = UnicastAddressChange { interfaceIndex, address }] {
            // Uses the captured pointer and change, not the table's own members.
            subscribers->notify(change);
        });
    }
    return 0;
}

// Adds the address or overwrites its state directly: no interface check, no count, no injected
// error and no notification.
void InMemoryRouteTable::setAddressState(quint32 interfaceIndex, const QHostAddress &address, const UnicastAddressState &state)
{
    m_unicastAddresses.insert({ interfaceIndex, address.toIPv4Address() }, state);
}

std::optional<UnicastAddressState> InMemoryRouteTable::unicastAddress(quint32 interfaceIndex, const QHostAddress &address) const
{
    const auto found = m_unicastAddresses.constFind({ interfaceIndex, address.toIPv4Address() });
    if (found == m_unicastAddresses.cend())
        return std::nullopt;
    // One counter serves all addresses; a look-up that finds nothing is not counted.
    ++m_addressReads;
    // With m_usableOnRead at 3, the read that brings the count to 3 and those after it report a
    // usable address. The stored state does not change, and 0 turns this off.
    if (m_usableOnRead > 0 && m_addressReads >= m_usableOnRead)
        return UnicastAddressState { true, kInfiniteLifetime };
    return *found;
}

std::unique_ptr<AddressChangeSubscription> InMemoryRouteTable::subscribeIpv4AddressChanges(AddressChangeCallback callback)
{
    if (write("subscribeIpv4AddressChanges") != 0)
        return nullptr;
    // Made on the first subscription and kept afterwards, so later addresses may start notifier
    // threads even when no callback is left.
    if (!m_subscribers)
        m_subscribers = std::make_shared<Subscribers>();
    std::lock_guard lock(m_subscribers->mutex);
    const quint64 id = m_subscribers->next++;
    m_subscribers->callbacks.emplace(id, std::move(callback));
    return std::make_unique<InMemorySubscription>(m_subscribers, id);
}

// Waits until every notification started so far has been delivered. It must not be called from a
// callback, which would wait for its own thread, nor with the subscribers' mutex held, which the
// notifiers need to finish.
void InMemoryRouteTable::finishNotifications()
{
    for (std::thread &notifier : *m_notifiers)
        notifier.join();
    // A thread can be joined only once, so the joined ones are dropped before the next call.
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

// Routes, addresses and faults of the interface stay, so bestInterfaceFor() can still answer a
// removed index.
void InMemoryRouteTable::removeInterface(quint32 index)
{
    m_interfaces.remove(index);
    m_ipv4Rows.remove(index);
}

// Takes the route without the checks of createIpv4Route(). The number links the two containers:
// m_routes holds the route under it, and m_routeIndex leads from the key to it, so a deletion
// needs no scan.
void InMemoryRouteTable::addRoute(const Ipv4Route &route)
{
    m_routes.emplace(m_nextRoute, route);
    m_routeIndex[keyOf(route)] = m_nextRoute;
    ++m_nextRoute;
}

std::optional<QList<Ipv4Route>> InMemoryRouteTable::ipv4Routes() const
{
    if (!m_routesReadable)
        return std::nullopt;
    QList<Ipv4Route> routes;
    routes.reserve(qsizetype(m_routes.size()));
    for (const auto &[sequence, route] : m_routes)
        routes.append(route);
    return routes;
}

std::optional<NetworkInterfaceRow> InMemoryRouteTable::interfaceRow(quint32 index) const
{
    if (m_failingInterfaceRows.contains(index) || !m_interfaces.contains(index))
        return std::nullopt;
    return m_interfaces.value(index);
}

std::optional<Ipv4InterfaceRow> InMemoryRouteTable::ipv4InterfaceRow(quint32 index) const
{
    if (m_failingIpv4Rows.contains(index) || !m_ipv4Rows.contains(index))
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
        const quint32 mask = route.prefixLength == 0 ? 0 : ~quint32(0) << (32 - route.prefixLength);
        // The target is already in host byte order, while the stored destination is in network
        // order and must be converted. Prefix 0 gives mask 0, which matches every target.
        if ((target & mask) != (qFromBigEndian(route.destination) & mask))
            continue;
        // On equal prefix and metric the route met first stays.
        if (!best || route.prefixLength > best->prefixLength
            || (route.prefixLength == best->prefixLength && route.metric < best->metric))
            best = &route;
    }
    if (!best)
        return std::nullopt;
    return best->interfaceIndex;
}

// LUID 0 never matches. The pointer leads into m_interfaces, so it must not be kept across a
// change to the interfaces.
const NetworkInterfaceRow *InMemoryRouteTable::rowByLuid(InterfaceLuid luid) const
{
    for (const NetworkInterfaceRow &row : m_interfaces) {
        if (luid != 0 && row.luid == luid)
            return &row;
    }
    return nullptr;
}

// Faults do not apply to look-ups by name.
std::optional<InterfaceLuid> InMemoryRouteTable::luidFromName(const QString &name) const
{
    for (const NetworkInterfaceRow &row : m_interfaces) {
        if (row.name == name)
            return row.luid;
    }
    return std::nullopt;
}

std::optional<InterfaceLuid> InMemoryRouteTable::luidFromGuid(const QUuid &guid) const
{
    for (const NetworkInterfaceRow &row : m_interfaces) {
        // A null GUID matches nothing, even a row whose own GUID is null.
        if (!guid.isNull() && row.guid == guid && faultOf(row.luid) != Fault::Transient)
            return row.luid;
    }
    return std::nullopt;
}

std::optional<QString> InMemoryRouteTable::nameFromLuid(InterfaceLuid luid) const
{
    if (const NetworkInterfaceRow *row = rowByLuid(luid))
        return row->name;
    return std::nullopt;
}

std::optional<QUuid> InMemoryRouteTable::guidFromLuid(InterfaceLuid luid) const
{
    if (const NetworkInterfaceRow *row = rowByLuid(luid))
        return row->guid;
    return std::nullopt;
}

std::optional<NetworkInterfaceRow> InMemoryRouteTable::interfaceRowByLuid(InterfaceLuid luid) const
{
    const NetworkInterfaceRow *row = rowByLuid(luid);
    if (!row || faultOf(luid) == Fault::Transient || m_failingInterfaceRows.contains(row->index))
        return std::nullopt;
    // A copy, so that the mismatch below leaves the stored row alone.
    NetworkInterfaceRow answer = *row;
    // The other GUID is derived from the real one, so repeated reads give the same wrong identity;
    // LUID 7 answers as 8.
    if (faultOf(luid) == Fault::Mismatch) {
        // Another adapter took the place between two look-ups.
        answer.guid = QUuid::createUuidV5(row->guid, QStringLiteral("other"));
        answer.luid = luid + 1;
    }
    return answer;
}

std::optional<Ipv4InterfaceRow> InMemoryRouteTable::ipv4InterfaceRowByLuid(InterfaceLuid luid) const
{
    const NetworkInterfaceRow *row = rowByLuid(luid);
    if (!row || faultOf(luid) == Fault::Transient)
        return std::nullopt;
    // Going through the index look-up makes failures set for that index count here too.
    return ipv4InterfaceRow(row->index);
}

std::optional<QList<NetworkInterfaceRow>> InMemoryRouteTable::interfaceTable() const
{
    if (!m_interfaceTableReadable)
        return std::nullopt;
    return m_interfaces.values();
}

// Fails only as a whole; faults of single interfaces are not applied. An interface without
// addresses or DNS servers gets empty lists.
std::optional<QList<AdapterEntry>> InMemoryRouteTable::adapterTable() const
{
    if (!m_interfaceTableReadable)
        return std::nullopt;
    QList<AdapterEntry> adapters;
    for (const NetworkInterfaceRow &row : m_interfaces) {
        AdapterEntry adapter;
        adapter.guidName = bracedGuidText(row.guid);
        adapter.name = row.name;
        adapter.index = row.index;
        adapter.luid = row.luid;
        adapter.operationalUp = row.operationalUp;
        adapter.ipv4Addresses = m_addresses.value(row.index);
        adapter.ipv4DnsServers = m_dnsServers.value(row.index);
        adapters.append(adapter);
    }
    return adapters;
}

bool InMemoryRouteTable::setIpv4InterfaceMetric(InterfaceLuid luid, bool automatic, quint32 metric)
{
    // Counted first, so refused and ignored attempts are included.
    ++m_ipv4SetCount;
    const NetworkInterfaceRow *row = rowByLuid(luid);
    if (!row || !m_ipv4Rows.contains(row->index) || faultOf(luid) == Fault::SetFails)
        return false;
    if (faultOf(luid) == Fault::SetIgnored)
        return true;
    Ipv4InterfaceRow &ipv4 = m_ipv4Rows[row->index];
    ipv4.automaticMetric = automatic;
    // Switching to automatic keeps the previous metric value in the row.
    if (!automatic)
        ipv4.metric = metric;
    return true;
}

// Only the interface is remembered; the address is ignored.
quint32 InMemoryRouteTable::routeTunnelSource(const QHostAddress &, quint32 interfaceIndex)
{
    if (const quint32 error = write("routeTunnelSource"))
        return error;
    m_tunnelSourceInterface = interfaceIndex;
    return 0;
}

quint32 InMemoryRouteTable::unrouteTunnelSource()
{
    if (const quint32 error = write("unrouteTunnelSource"))
        return error;
    m_tunnelSourceInterface = 0;
    return 0;
}

quint32 InMemoryRouteTable::routeMarkedSockets(quint16 routingMark, quint32 interfaceIndex, const QHostAddress &gateway)
{
    if (const quint32 error = write("routeMarkedSockets"))
        return error;
    // Each mark has one route, so a second call with the same mark replaces the first.
    m_markRoutes.insert(routingMark, { interfaceIndex, gateway });
    return 0;
}

quint32 InMemoryRouteTable::unrouteMarkedSockets(quint16 routingMark)
{
    if (const quint32 error = write("unrouteMarkedSockets"))
        return error;
    // Removing a mark that has no route still succeeds.
    m_markRoutes.remove(routingMark);
    return 0;
}

} // namespace corvel
