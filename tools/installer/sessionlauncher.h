#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace corvel {
class HostIdentity;
namespace platform {
class DesktopShell;
}
} // namespace corvel

namespace corvel::installer {

namespace session_launcher {
constexpr int started = 0;
constexpr int wrongArguments = 10;
constexpr int ownPathUnusable = 11;
constexpr int targetUnreadable = 12;
constexpr int noUsableShell = 13;
constexpr int apartmentFailed = 14;
constexpr int shellRefused = 15;

constexpr int selfTestAcceptedMalformed = 1;
constexpr int selfTestRefusedValid = 2;

// The longest own path the launcher works with, in characters.
constexpr qsizetype ownPathLimit = 32767;
} // namespace session_launcher

// Starts the client beside the launcher, and nothing else, in the
// interactive user's session with that user's normal rights: through the
// user's desktop shell, which must run unelevated in the launcher's own
// session. The caller may choose only the client's language. Prints nothing
// but the self-test's line.
class SessionLauncher
{
public:
    SessionLauncher(const HostIdentity &host, platform::DesktopShell &shell, QIODevice &output);

    // The arguments after the program name, as given.
    int run(const QList<QByteArray> &arguments);

    static bool isAllowedLanguage(const QByteArray &argument);

private:
    int selfTest();
    int launch(const QByteArray &language);
    bool shellIsUsable() const;

    const HostIdentity &m_host;
    platform::DesktopShell &m_shell;
    QIODevice &m_output;
};

} // namespace corvel::installer
