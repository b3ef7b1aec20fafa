#pragma once

#include "platform/shell/desktopshell.h"

namespace corvel::platform {

// The desktop of a Linux machine: the machine's one reader of who is at it
// (LogindSessions) names the active local session, taken only when it is
// graphical (seat0's before another seat's), and the service manager of
// that session's user, reached on the user's own bus as that user and never
// as root, starts the program.
class LogindDesktopShell : public DesktopShell
{
public:
    // The seat preferred where several have a graphical session in front.
    static inline const QString kSeat = QStringLiteral("seat0");

    Result<DesktopSession> activeSession() override;
    Status start(const DesktopSession &session, const ShellStartRequest &request) override;
};

} // namespace corvel::platform
