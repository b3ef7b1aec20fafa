#include "platform/shell/logindesktopshell.h"

#include <QDBusError>
#include <QUuid>

#include "platform/shell/actingasuser.h"
#include "platform/shell/logindseat.h"
#include "platform/shell/userservicemanager.h"

namespace corvel::platform {

LogindDesktopShell::LogindDesktopShell(const QDBusConnection &systemBus) : m_systemBus(systemBus)
{
}

std::optional<DesktopSession> LogindDesktopShell::activeSession(QString &why)
{
    if (!m_systemBus)
        m_systemBus = QDBusConnection::systemBus();
    return LogindSeat(*m_systemBus).activeGraphicalSession(why);
}

ShellStartResult LogindDesktopShell::start(const DesktopSession &session, const ShellStartRequest &request)
{
    using Outcome = ShellStartResult::Outcome;
    // The user's bus admits only its user; the connection is made, and used,
    // while the whole process acts as that user.
    const ActingAsUser user(session.userId);
    if (!user.error().isEmpty())
        return { Outcome::CannotActAsUser, user.error() };
    const QString connectionName = QStringLiteral("ky-user-bus-") + QUuid::createUuid().toString(QUuid::Id128);
    ShellStartResult result;
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(UserServiceManager::busAddress(session.runtimeFolder), connectionName);
        if (bus.isConnected())
            result = UserServiceManager(bus).start(request);
        else
            result = { Outcome::NoLauncher, QStringLiteral("the bus of user %1 cannot be reached: %2")
                                                .arg(QString::number(session.userId), bus.lastError().message()) };
    }
    // Closed before the process is itself again.
    QDBusConnection::disconnectFromBus(connectionName);
    return result;
}

} // namespace corvel::platform
