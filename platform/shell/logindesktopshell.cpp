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

Result<DesktopSession> LogindDesktopShell::activeSession()
{
    if (!m_systemBus)
        m_systemBus = QDBusConnection::systemBus();
    return LogindSeat(*m_systemBus).activeGraphicalSession();
}

Status LogindDesktopShell::start(const DesktopSession &session, const ShellStartRequest &request)
{
    // The user's bus admits only its user; the connection is made, and used,
    // while the whole process acts as that user.
    const ActingAsUser user(session.userId);
    if (!user.status())
        return user.status();
    const QString connectionName = QStringLiteral("ky-user-bus-") + QUuid::createUuid().toString(QUuid::Id128);
    Status result;
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(UserServiceManager::busAddress(session.runtimeFolder), connectionName);
        if (bus.isConnected())
            result = UserServiceManager(bus).start(request);
        else
            result = Failure::refused(kLauncherCall, QStringLiteral("the bus of user %1 cannot be reached: %2")
                                                            .arg(QString::number(session.userId), bus.lastError().message())
                                                            .toStdString());
    }
    // Closed before the process is itself again.
    QDBusConnection::disconnectFromBus(connectionName);
    return result;
}

} // namespace corvel::platform
