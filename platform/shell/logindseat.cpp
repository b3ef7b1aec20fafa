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

// A reference of logind's, (so) or (uo): an id or user id and an object path.
template <typename Id>
bool readReference(const QVariant &value, const QString &signature, Id &id, QString &path)
{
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
    return m_bus.call(message, QDBus::Block, kLogindCallTimeoutMs);
}

std::optional<QVariantMap> LogindSeat::properties(const QString &path, const QString &interface, QString &why) const
{
    const QDBusMessage reply = call(path, kPropertiesInterface, QStringLiteral("GetAll"), { interface });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        why = QStringLiteral("logind does not tell %1: %2").arg(path, errorWords(reply));
        return std::nullopt;
    }
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

std::optional<QVariant> LogindSeat::property(const QString &path, const QString &interface, const QString &name,
                                             QString &why) const
{
    const QDBusMessage reply = call(path, kPropertiesInterface, QStringLiteral("Get"), { interface, name });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        why = QStringLiteral("logind does not tell the %1 of %2: %3").arg(name, path, errorWords(reply));
        return std::nullopt;
    }
    return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

std::optional<DesktopSession> LogindSeat::activeGraphicalSession(QString &why) const
{
    if (!m_bus.isConnected()) {
        why = QStringLiteral("no system bus: %1").arg(m_bus.lastError().message());
        return std::nullopt;
    }
    const QDBusReply<bool> present = m_bus.interface()->isServiceRegistered(kService);
    if (!present.isValid() || !present.value()) {
        why = QStringLiteral("logind is not on the system bus");
        return std::nullopt;
    }

    const QDBusMessage seatReply = call(kManagerPath, kManagerInterface, QStringLiteral("GetSeat"), { kSeat });
    if (seatReply.type() != QDBusMessage::ReplyMessage || seatReply.arguments().size() != 1) {
        why = QStringLiteral("logind has no %1: %2").arg(kSeat, errorWords(seatReply));
        return std::nullopt;
    }
    const QString seatPath = qdbus_cast<QDBusObjectPath>(seatReply.arguments().constFirst()).path();
    const std::optional<QVariant> active = property(seatPath, kSeatInterface, QStringLiteral("ActiveSession"), why);
    if (!active)
        return std::nullopt;
    DesktopSession session;
    QString sessionPath;
    if (!readReference(*active, QStringLiteral("(so)"), session.id, sessionPath) || session.id.isEmpty()
        || sessionPath == QLatin1String("/")) {
        why = QStringLiteral("no session is active at %1").arg(kSeat);
        return std::nullopt;
    }

    const std::optional<QVariantMap> details = properties(sessionPath, kSessionInterface, why);
    if (!details)
        return std::nullopt;
    const QString type = details->value(QStringLiteral("Type")).toString();
    const QString kind = details->value(QStringLiteral("Class")).toString();
    if (!kGraphicalTypes.contains(type)) {
        why = QStringLiteral("session %1 at %2 is not graphical (type \"%3\")").arg(session.id, kSeat, type);
        return std::nullopt;
    }
    if (details->value(QStringLiteral("Remote")).toBool()) {
        why = QStringLiteral("session %1 at %2 is a remote session").arg(session.id, kSeat);
        return std::nullopt;
    }
    if (kind != QLatin1String("user")) {
        why = QStringLiteral("session %1 at %2 is not a user's session (class \"%3\")").arg(session.id, kSeat, kind);
        return std::nullopt;
    }
    QString userPath;
    if (!readReference(details->value(QStringLiteral("User")), QStringLiteral("(uo)"), session.userId, userPath)) {
        why = QStringLiteral("logind names no user of session %1").arg(session.id);
        return std::nullopt;
    }

    const std::optional<QVariant> runtimePath = property(userPath, kUserInterface, QStringLiteral("RuntimePath"), why);
    if (!runtimePath)
        return std::nullopt;
    session.runtimeFolder = runtimePath->toString();
    if (!session.runtimeFolder.startsWith(u'/')) {
        why = QStringLiteral("user %1 of session %2 has no runtime folder")
                  .arg(QString::number(session.userId), session.id);
        return std::nullopt;
    }
    return session;
}

} // namespace corvel::platform
