#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

// How a start request ended; the words say why when it did not start.
struct ShellStartResult
{
    enum class Outcome {
        Started,
        NoLauncher,      // the session has no launcher that can be reached
        CannotActAsUser, // this process cannot take the session user's identity
        Refused,         // the launcher refused the request
    };

    Outcome outcome = Outcome::Started;
    QString why;
};

// The interactive user's desktop, whose own launcher starts programs as that
// user, in that user's session, with that user's rights.
class DesktopShell
{
public:
    virtual ~DesktopShell() = default;

    // The active graphical session at the machine's seat; none, with why,
    // when there is no such session.
    virtual std::optional<DesktopSession> activeSession(QString &why) = 0;
    // Hands the request to the session's launcher, reached as the session's
    // user; the program never becomes a child of this process.
    virtual ShellStartResult start(const DesktopSession &session, const ShellStartRequest &request) = 0;
};

} // namespace corvel::platform
