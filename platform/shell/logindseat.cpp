/*
 * Walks logind's objects on D-Bus from the manager to seat0, on to the seat's active session, then
 * to that session's user and the user's runtime folder, and gathers the answers into one
 * DesktopSession. Each step needs an object path that an earlier reply carried, so the order is
 * fixed and the first refusal ends the walk. The requests to logind share one blocking call with
 * one timeout. The object keeps nothing but the bus connection, so every query asks logind afresh.
 */
#include "platform/shell/logindseat.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace corvel::platform {

namespace {

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSeatInterface = QStringLiteral("org.freedesktop.login1.Seat");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kUserInterface = QStringLiteral("org.freedesktop.login1.User");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The session types of a graphical desktop; "tty" and "unspecified" are not.
const QStringList kGraphicalTypes = { QStringLiteral("x11"), QStringLiteral("wayland"), QStringLiteral("mir") };

// logind answers at once; one that has not answered by then will not.
constexpr int kLogindCallTimeoutMs = 20000;

QString errorWords(const QDBusMessage &reply)
{
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

// Why no session is taken, in words.
Failure noSession(const QString &why)
{
    return Failure::refused("logind", why.toStdString());
}

// A reference of logind's, (so) or (uo): an id or user id and an object path.
template <typename Id>
bool readReference(const QVariant &value, const QString &signature, Id &id, QString &path)
{
    // Qt leaves a D-Bus structure it has no registered type for as a QDBusArgument, still to be
    // unpacked. The signature is compared before anything is extracted, so a value of another
    // shape answers false and leaves id and path untouched. Id has to fit the signature: a QString
    // for "(so)", a 32-bit unsigned number for "(uo)".
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != signature)
        return false;
    QDBusObjectPath objectPath;
    argument.beginStructure();
    argument >> id >> objectPath;
    argument.endStructure();
    path = objectPath.path();
    return true;
}

} // namespace

LogindSeat::LogindSeat(const QDBusConnection &systemBus) : m_bus(systemBus)
{
}

QDBusMessage LogindSeat::call(const QString &path, const QString &interface, const QString &method,
                              const QList<QVariant> &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    // Blocks the calling thread until logind answers or the timeout passes. A timeout also comes
    // back as an error message, so callers need only look at the reply's type.
    return m_bus.call(message, QDBus::Block, kLogindCallTimeoutMs);
}

Result<QVariantMap> LogindSeat::properties(const QString &path, const QString &interface) const
{
    const QDBusMessage reply = call(path, kPropertiesInterface, QStringLiteral("GetAll"), { interface });
    // The size check keeps constFirst() below from running on an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return noSession(QStringLiteral("logind does not tell %1: %2").arg(path, errorWords(reply)));
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

Result<QVariant> LogindSeat::property(const QString &path, const QString &interface, const QString &name) const
{
    const QDBusMessage reply = call(path, kPropertiesInterface, QStringLiteral("Get"), { interface, name });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return noSession(QStringLiteral("logind does not tell the %1 of %2: %3").arg(name, path, errorWords(reply)));
    // Get wraps its answer in a variant; it is unwrapped here so that callers see the bare value.
    // A structure is still a QDBusArgument after that, which is what readReference() expects.
    return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

Result<DesktopSession> LogindSeat::activeGraphicalSession() const
{
    // This has to come first: an unconnected QDBusConnection has no interface object, and the next
    // step calls through it.
    if (!m_bus.isConnected())
        return noSession(QStringLiteral("no system bus: %1").arg(m_bus.lastError().message()));
    const QDBusReply<bool> present = m_bus.interface()->isServiceRegistered(kService);
    if (!present.isValid() || !present.value())
        return noSession(QStringLiteral("logind is not on the system bus"));

    const QDBusMessage seatReply = call(kManagerPath, kManagerInterface, QStringLiteral("GetSeat"), { kSeat });
    if (seatReply.type() != QDBusMessage::ReplyMessage || seatReply.arguments().size() != 1)
        return noSession(QStringLiteral("logind has no %1: %2").arg(kSeat, errorWords(seatReply)));
    const QString seatPath = qdbus_cast<QDBusObjectPath>(seatReply.arguments().constFirst()).path();
    const Result<QVariant> active = property(seatPath, kSeatInterface, QStringLiteral("ActiveSession"));
    if (!active)
        return active.failure();
    DesktopSession session;
    QString sessionPath;
    // A seat with nobody in front still answers, with an empty id and the path "/", so a
    // well-formed reference alone does not prove that there is a session.
    if (!readReference(*active, QStringLiteral("(so)"), session.id, sessionPath) || session.id.isEmpty()
        || sessionPath == QLatin1String("/"))
        return noSession(QStringLiteral("no session is active at %1").arg(kSeat));

    // One GetAll brings type, class, remote flag and user in a single reply. A property missing
    // from the map reads as an empty string, so a session without a Type or Class is refused by
    // the checks below.
    const Result<QVariantMap> details = properties(sessionPath, kSessionInterface);
    if (!details)
        return details.failure();
    const QString type = details->value(QStringLiteral("Type")).toString();
    const QString kind = details->value(QStringLiteral("Class")).toString();
    if (!kGraphicalTypes.contains(type))
        return noSession(QStringLiteral("session %1 at %2 is not graphical (type \"%3\")").arg(session.id, kSeat, type));
    if (details->value(QStringLiteral("Remote")).toBool())
        return noSession(QStringLiteral("session %1 at %2 is a remote session").arg(session.id, kSeat));
    // A login screen has a graphical type too, but its class is "greeter"; the type check alone
    // would take it for a user's desktop.
    if (kind != QLatin1String("user"))
        return noSession(
                QStringLiteral("session %1 at %2 is not a user's session (class \"%3\")").arg(session.id, kSeat, kind));
    QString userPath;
    // Fills session.userId in place; the user's object path is needed only for the next question.
    if (!readReference(details->value(QStringLiteral("User")), QStringLiteral("(uo)"), session.userId, userPath))
        return noSession(QStringLiteral("logind names no user of session %1").arg(session.id));

    const Result<QVariant> runtimePath = property(userPath, kUserInterface, QStringLiteral("RuntimePath"));
    if (!runtimePath)
        return runtimePath.failure();
    session.runtimeFolder = runtimePath->toString();
    // Only an absolute path counts: "/run/user/1000" passes, while an empty answer ends here
    // instead of going out in the session.
    if (!session.runtimeFolder.startsWith(u'/'))
        return noSession(QStringLiteral("user %1 of session %2 has no runtime folder")
                                 .arg(QString::number(session.userId), session.id));
    return session;
}

} // namespace corvel::platform
