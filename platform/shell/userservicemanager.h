#pragma once

#include <QDBusConnection>

#include "platform/shell/desktopshell.h"

namespace corvel::platform {

// The user's own service manager (systemd --user) on the user's bus: it
// starts a program as a transient service of the user's, with the user's
// session environment, the way the desktop starts what the user opens.
class UserServiceManager
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.systemd1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/systemd1");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.systemd1.Manager");

    explicit UserServiceManager(const QDBusConnection &userBus);

    // The address of the bus in a user's runtime folder.
    static QString busAddress(const QString &runtimeFolder);

    // Started once the manager took the request; it runs the program as a
    // service of its own, "app-<program>@<random>.service", which goes
    // away once the program ends.
    Status start(const ShellStartRequest &request);

private:
    QDBusConnection m_bus;
};

} // namespace corvel::platform
