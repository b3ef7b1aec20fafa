#pragma once

#include <QString>
#include <QStringList>

#include "platform/faults/result.h"

namespace corvel::platform {

// The interactive desktop session in front of the machine: logind's id, the
// user it belongs to and that user's runtime folder, where the user's own
// bus is.
struct DesktopSession
{
    QString id;
    quint32 userId = 0;
    QString runtimeFolder;
};

// What the session's own launcher is asked to start, as it starts a program
// the user opened: the program, its arguments and its working folder.
struct ShellStartRequest
{
    QString program;
    QStringList arguments;
    QString folder;
};

// The interactive user's desktop, whose own launcher starts programs as that
// user, in that user's session, with that user's rights.
class DesktopShell
{
public:
    // The calls a start that failed names: the session's launcher could not
    // be reached, or it refused the request (in its own words). Any other
    // call is a step of taking on the session user's identity.
    static constexpr char kLauncherCall[] = "user service manager";
    static constexpr char kStartCall[] = "StartTransientUnit";

    virtual ~DesktopShell() = default;

    // The active graphical session at the machine's seat, or why there is
    // none: logind's answer ("logind") in words.
    virtual Result<DesktopSession> activeSession() = 0;
    // Hands the request to the session's launcher, reached as the session's
    // user; the program never becomes a child of this process.
    virtual Status start(const DesktopSession &session, const ShellStartRequest &request) = 0;
};

} // namespace corvel::platform
