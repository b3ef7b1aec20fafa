#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace corvel {
class HostIdentity;
namespace platform {
class DesktopShell;
struct DesktopSession;
} // namespace platform
} // namespace corvel

namespace corvel::installer {

namespace session_launcher {
constexpr int started = 0;
constexpr int wrongArguments = 10;
constexpr int ownPathUnusable = 11;
constexpr int targetUnreadable = 12;
// No usable desktop session, or none whose launcher can be reached.
constexpr int noUsableShell = 13;
// The launcher cannot take the session user's identity to reach it.
constexpr int apartmentFailed = 14;
// The session's launcher refused the start.
constexpr int shellRefused = 15;

constexpr int selfTestAcceptedMalformed = 1;
constexpr int selfTestRefusedValid = 2;

// The longest own path the launcher works with, in characters.
constexpr qsizetype ownPathLimit = 32767;
} // namespace session_launcher

// Starts the client beside the launcher, and nothing else, in the
// interactive user's session with that user's normal rights: through the
// launcher of the user's desktop session, never as a child of its own. The
// session must be the launcher's own user's or, for a launcher run as root,
// a user's who is not root. The caller may choose only the client's
// language. Prints nothing but the self-test's line, and one line on the
// error device that says why the session could not start the client.
class SessionLauncher
{
public:
    SessionLauncher(const HostIdentity &host, platform::DesktopShell &shell, QIODevice &output, QIODevice &errors);

    // The arguments after the program name, as given.
    int run(const QList<QByteArray> &arguments);

    static bool isAllowedLanguage(const QByteArray &argument);

private:
    int selfTest();
    int launch(const QByteArray &language);
    bool sessionIsUsable(const platform::DesktopSession &session, QString &why) const;
    int fail(int exitCode, const QString &why);

    const HostIdentity &m_host;
    platform::DesktopShell &m_shell;
    QIODevice &m_output;
    QIODevice &m_errors;
};

} // namespace corvel::installer
