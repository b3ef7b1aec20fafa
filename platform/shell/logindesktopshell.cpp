#include "platform/shell/logindesktopshell.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QUuid>

#include "platform/shell/actingasuser.h"
#include "platform/shell/userservicemanager.h"
#include "platform/system/logindsessions.h"

namespace corvel::platform {

namespace {

// The session types of a graphical desktop; "tty" and "unspecified" are not.
const QStringList kGraphicalTypes = { QStringLiteral("x11"), QStringLiteral("wayland"), QStringLiteral("mir") };

// Why no session is taken, in words.
Failure noDesktopSession(const QString &why)
{
    return Failure::refused("logind", why.toStdString());
}

bool isGraphical(const ActiveLocalSession &session)
{
    return kGraphicalTypes.contains(session.type);
}

} // namespace

Result<DesktopSession> LogindDesktopShell::activeSession()
{
    const Result<MachineSessions> now = LogindSessions().read();
    if (!now)
        return noDesktopSession(QStringLiteral("logind's records cannot be read: ")
                                + QString::fromStdString(now.failure().text()));
    if (!now->logindRuns)
        return noDesktopSession(QStringLiteral("logind does not run on this machine"));
    // A graphical session before a text console, seat0's before another seat's.
    const auto rank = [](const ActiveLocalSession &session) {
        return (isGraphical(session) ? 2 : 0) + (session.seat == kSeat ? 1 : 0);
    };
    const ActiveLocalSession *chosen = nullptr;
    for (const ActiveLocalSession &session : now->activeLocalSessions)
        if (!chosen || rank(session) > rank(*chosen))
            chosen = &session;
    if (!chosen)
        return noDesktopSession(QStringLiteral("no user's local session is active at a seat"));
    if (!isGraphical(*chosen))
        return noDesktopSession(QStringLiteral("session %1 at %2 is not graphical (type \"%3\")")
                                        .arg(chosen->id, chosen->seat, chosen->type));
    // Where logind keeps every user's runtime folder.
    return DesktopSession { chosen->id, chosen->userId, QStringLiteral("/run/user/%1").arg(chosen->userId) };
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
