#pragma once

#include <QDBusConnection>

#include <optional>

#include "platform/shell/desktopshell.h"

namespace corvel::platform {

// The desktop of a Linux machine: logind names the session in front of the
// machine, and the service manager of that session's user, reached on the
// user's own bus as that user and never as root, starts the program.
class LogindDesktopShell : public DesktopShell
{
public:
    // On the machine's system bus, connected when first asked.
    LogindDesktopShell() = default;
    explicit LogindDesktopShell(const QDBusConnection &systemBus);

    Result<DesktopSession> activeSession() override;
    Status start(const DesktopSession &session, const ShellStartRequest &request) override;

private:
    std::optional<QDBusConnection> m_systemBus;
};

} // namespace corvel::platform
