/*
 * Sets a link's resolvers through systemd-resolved's manager object on D-Bus and takes them back
 * with a single call. The stream operators give the two structs their form on the bus, and the
 * constructor registers them with Qt before a list of them can be sent. Requests go through
 * call(), which waits for the reply and turns an error into a failure. No link is remembered here:
 * that state is resolved's.
 */
#include "platform/resolvers/resolvedresolvers.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <sys/socket.h>

namespace corvel {

namespace {

// resolved answers at once; a bus that hangs must not hold the service.
constexpr int kCallTimeoutMs = 5000;

} // namespace

// Written as the D-Bus structure (iay), a signed 32-bit family and a byte array. Order and field
// types make up the signature that SetLinkDNS expects, so neither may change alone.
QDBusArgument &operator<<(QDBusArgument &argument, const ResolvedLinkAddress &address)
{
    argument.beginStructure();
    argument << address.family << address.address;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order they are written; qDBusRegisterMetaType() needs this direction as
// well as the other.
const QDBusArgument &operator>>(const QDBusArgument &argument, ResolvedLinkAddress &address)
{
    argument.beginStructure();
    argument >> address.family >> address.address;
    argument.endStructure();
    return argument;
}

// Written as (sb), the element type of the list SetLinkDomains takes.
QDBusArgument &operator<<(QDBusArgument &argument, const ResolvedLinkDomain &domain)
{
    argument.beginStructure();
    argument << domain.name << domain.routingOnly;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ResolvedLinkDomain &domain)
{
    argument.beginStructure();
    argument >> domain.name >> domain.routingOnly;
    argument.endStructure();
    return argument;
}

void ResolvedResolvers::registerTypes()
{
    // The initialiser of a local static runs once, however many objects are made. The lists are
    // registered besides their elements because a list is what travels as the argument.
    static const bool registered = [] {
        qDBusRegisterMetaType<ResolvedLinkAddress>();
        qDBusRegisterMetaType<QList<ResolvedLinkAddress>>();
        qDBusRegisterMetaType<ResolvedLinkDomain>();
        qDBusRegisterMetaType<QList<ResolvedLinkDomain>>();
        return true;
    }();
    Q_UNUSED(registered);
}

ResolvedResolvers::ResolvedResolvers(const QDBusConnection &bus) : m_bus(bus)
{
    registerTypes();
}

bool ResolvedResolvers::runsOn(const QDBusConnection &bus)
{
    // A bus without a connection has no interface to ask, so this comes before the query.
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Asks whether the name has an owner now; a resolved that is installed but not running counts
    // as absent, and so does a query that fails.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kService);
    return owned.isValid() && owned.value();
}

platform::Status ResolvedResolvers::call(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    // Blocks the calling thread up to the limit. A timeout arrives as an error message too and
    // takes the same path as a refusal.
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return platform::Failure::refused(QStringLiteral("resolved %1").arg(method).toStdString(),
                                          QStringLiteral("%1 %2").arg(reply.errorName(), reply.errorMessage()).toStdString());
    return {};
}

platform::Status ResolvedResolvers::apply(quint32 linkIndex, const QList<QHostAddress> &servers)
{
    // Not just an empty server list for resolved: the revert also takes back the routing domain
    // and the default route.
    if (servers.isEmpty())
        return revert(linkIndex);
    QList<ResolvedLinkAddress> addresses;
    for (const QHostAddress &server : servers) {
        if (server.protocol() == QAbstractSocket::IPv4Protocol) {
            const quint32 v4 = server.toIPv4Address();
            const char bytes[4] = { char(v4 >> 24), char(v4 >> 16), char(v4 >> 8), char(v4) };
            addresses.append({ AF_INET, QByteArray(bytes, 4) });
        } else {
            // Already in network order, so the 16 bytes are copied as they stand.
            const Q_IPV6ADDR v6 = server.toIPv6Address();
            addresses.append({ AF_INET6, QByteArray(reinterpret_cast<const char *>(v6.c), 16) });
        }
    }
    // The methods take a signed index; an unsigned one would be sent with another D-Bus type and
    // not match their signature.
    const qint32 index = qint32(linkIndex);
    // The servers go first, so that names are routed to the link only once it has some to ask. In
    // the domain, true means routing only: "." directs lookups here without serving as a search
    // suffix. The first refusal ends the loop and is the answer.
    for (const auto &[method, argument] :
         { std::pair<QString, QVariant> { QStringLiteral("SetLinkDNS"), QVariant::fromValue(addresses) },
           { QStringLiteral("SetLinkDomains"),
             QVariant::fromValue(QList<ResolvedLinkDomain> { { QStringLiteral("."), true } }) },
           { QStringLiteral("SetLinkDefaultRoute"), QVariant(true) } }) {
        if (const platform::Status done = call(method, { index, argument }); !done)
            return done;
    }
    return {};
}

platform::Status ResolvedResolvers::revert(quint32 linkIndex)
{
    // One call clears the link's DNS settings together, so the three steps of apply() need no
    // undoing one by one.
    return call(QStringLiteral("RevertLink"), { qint32(linkIndex) });
}

platform::Result<bool> ResolvedResolvers::flush()
{
    // A failed call is passed on as a failure and not as false, which would mean that there is no
    // cache.
    if (const platform::Status flushed = call(QStringLiteral("FlushCaches"), {}); !flushed)
        return flushed.failure();
    return true;
}

} // namespace corvel
