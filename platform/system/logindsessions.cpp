#include "platform/watch/logindsessions.h"

#include <QAtomicInteger>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>

#include <cerrno>

#include "platform/watch/logindsleep.h"
#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel::platform {

namespace {

const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSessionsSignature = QStringLiteral("a(susso)");

// logind answers at once; a whole read that takes longer gives up.
constexpr int kReadWithinMs = 5000;

QString uniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("ky-logind-sessions-%1").arg(counter.fetchAndAddRelaxed(1));
}

std::string words(const QDBusMessage &reply)
{
    return (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
}

int remainingOf(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(1, deadline.remainingTime()));
}

QDBusMessage call(QDBusConnection &connection, const QString &path, const QString &interface, const QString &method,
                  const QList<QVariant> &arguments, int waitMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(LogindSleep::kService, path, interface, method);
    message.setArguments(arguments);
    return connection.call(message, QDBus::Block, waitMs);
}

struct ListedSession
{
    quint32 userId = 0;
    QString seat;
    QString path;
};

// ListSessions' a(susso): id, user id, user name, seat (empty: none), path.
Result<QList<ListedSession>> listedSessions(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Failure::refused("logind ListSessions", words(reply));
    if (reply.arguments().size() != 1 || !reply.arguments().constFirst().canConvert<QDBusArgument>())
        return Failure::system("logind ListSessions", EPROTO);
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    if (list.currentSignature() != kSessionsSignature)
        return Failure::system("logind ListSessions", EPROTO);
    QList<ListedSession> sessions;
    list.beginArray();
    while (!list.atEnd()) {
        if (sessions.size() >= LogindSessions::kMaxSessions)
            return Failure::system("logind ListSessions", E2BIG);
        QString id;
        QString userName;
        QDBusObjectPath path;
        ListedSession session;
        list.beginStructure();
        list >> id >> session.userId >> userName >> session.seat >> path;
        list.endStructure();
        session.path = path.path();
        sessions.append(session);
    }
    list.endArray();
    return sessions;
}

} // namespace

// The system bus; a test build's may be a private bus the test names.
LogindSessions::LogindSessions()
#if KY_TEST_HOOKS
    : LogindSessions(testHookSetting("KY_LOGIND_BUS_ADDRESS"))
#else
    : LogindSessions(QString())
#endif
{
}

LogindSessions::LogindSessions(const QString &busAddress)
    : m_address(busAddress), m_connectionName(uniqueConnectionName())
{
}

LogindSessions::~LogindSessions()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusConnection LogindSessions::bus()
{
    QDBusConnection connection(m_connectionName);
    if (connection.isConnected())
        return connection;
    // A bus that was not there at the last read may be now.
    QDBusConnection::disconnectFromBus(m_connectionName);
    return m_address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                               : QDBusConnection::connectToBus(m_address, m_connectionName);
}

Result<QVariantMap> LogindSessions::sessionProperties(QDBusConnection &connection, const QString &path,
                                                      int waitMs) const
{
    const QDBusMessage reply =
            call(connection, path, kPropertiesInterface, QStringLiteral("GetAll"), { kSessionInterface }, waitMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Failure::refused("logind session GetAll", words(reply));
    if (reply.arguments().size() != 1)
        return Failure::system("logind session GetAll", EPROTO);
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

Result<MachineSessions> LogindSessions::read()
{
    const QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline(kReadWithinMs);
    QDBusConnection connection = bus();
    MachineSessions sessions;
    // No system bus, or none with logind on it (nor able to start it): a
    // machine without logind, such as a container.
    if (!connection.isConnected())
        return sessions;
    const QDBusReply<bool> registered = connection.interface()->isServiceRegistered(LogindSleep::kService);
    if (!registered.isValid() || !registered.value()) {
        const QDBusReply<QStringList> activatable = connection.interface()->activatableServiceNames();
        if (!activatable.isValid() || !activatable.value().contains(LogindSleep::kService))
            return sessions;
    }
    sessions.logindRuns = true;

    const Result<QList<ListedSession>> listed = listedSessions(
            call(connection, LogindSleep::kPath, LogindSleep::kInterface, QStringLiteral("ListSessions"), {},
                 remainingOf(deadline)));
    if (!listed)
        return listed.failure();
    for (const ListedSession &listedSession : *listed) {
        if (deadline.hasExpired())
            return Failure::system("logind sessions", ETIMEDOUT);
        const Result<QVariantMap> properties =
                sessionProperties(connection, listedSession.path, remainingOf(deadline));
        if (!properties)
            return properties.failure();
        // A session logind is closing is one its user has left.
        if (properties->value(QStringLiteral("State")).toString() == QLatin1String("closing"))
            continue;
        if (!sessions.usersWithASession.contains(listedSession.userId))
            sessions.usersWithASession.append(listedSession.userId);
        const bool activeOnASeat =
                !listedSession.seat.isEmpty() && properties->value(QStringLiteral("Active")).toBool();
        const bool local = !properties->value(QStringLiteral("Remote")).toBool();
        const bool usersOwn = properties->value(QStringLiteral("Class")).toString() == QLatin1String("user");
        if (activeOnASeat && local && usersOwn && !sessions.activeLocalUsers.contains(listedSession.userId))
            sessions.activeLocalUsers.append(listedSession.userId);
    }
    return sessions;
}

} // namespace corvel::platform
