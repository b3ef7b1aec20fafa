/*
 * Starts the client that lies in the launcher's own folder inside the active desktop session, and
 * gives an exit code for the way it went. run() takes at most one argument, the self-test option
 * or a listed language, and launch() works out the target and the options itself, so a caller
 * chooses no more than the language. The target is held open while the session is looked up,
 * checked for its owner and asked to start the client. Failures from the session lookup onwards
 * also write a line to the error output; earlier ones give only their code.
 */
#include "tools/installer/sessionlauncher.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/startupconstants.h"
#include "common/utils/utils.h"
#include "platform/shell/desktopshell.h"
#include "platform/system/hostidentity.h"

namespace corvel::installer {

using namespace session_launcher;

namespace {

const QByteArray kSelfTestOption = QByteArrayLiteral("--self-test");
const QString kClientBaseName = QStringLiteral("KestrelYard");
const QString kNoUsableSession = QStringLiteral("no usable desktop session: ");

// What a failure says to the user: a peer's or the shell's words as they
// are, else the call and its errno.
QString wordsOf(const platform::Failure &failure)
{
    return QString::fromStdString(failure.peerText().empty() ? failure.text() : failure.peerText());
}

// The target held open for reading from its check to its start.
class HeldFile
{
public:
    explicit HeldFile(const QString &path)
    {
        // O_CLOEXEC keeps the descriptor out of programs this process executes.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        // Opening a folder for reading succeeds too, so the type has to be checked. It is asked of
        // the descriptor, not of the path, which could name another file by then.
        if (m_fd >= 0 && (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(m_fd);
            // Marks the file as not open and keeps the destructor from closing the descriptor a
            // second time.
            m_fd = -1;
        }
    }
    ~HeldFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

SessionLauncher::SessionLauncher(const HostIdentity &host, platform::DesktopShell &shell, QIODevice &output,
                                 QIODevice &errors)
    : m_host(host), m_shell(shell), m_output(output), m_errors(errors)
{
}

bool SessionLauncher::isAllowedLanguage(const QByteArray &argument)
{
    // Compared as bytes, so that no decoding can make a near miss match.
    return std::any_of(installer_options::languages.cbegin(), installer_options::languages.cend(),
                       [&argument](const QString &language) { return language.toLatin1() == argument; });
}

int SessionLauncher::run(const QList<QByteArray> &arguments)
{
    if (arguments.size() > 1)
        return wrongArguments;
    if (arguments.isEmpty())
        return launch({});
    if (arguments.first() == kSelfTestOption)
        return selfTest();
    // launch() does not check the language again, so this test alone decides what reaches the
    // client's command line.
    if (!isAllowedLanguage(arguments.first()))
        return wrongArguments;
    return launch(arguments.first());
}

// Tries the language check both ways without touching the shell or the client. Each kind of
// failure has its own code, and only success prints a line.
int SessionLauncher::selfTest()
{
    // Near misses of real values: nothing at all, another case, an option behind a space, a path,
    // an underscore for the hyphen.
    const QList<QByteArray> malformed = { "", "EN", "en --connect", "..\\en", "zh_TW" };
    if (std::any_of(malformed.cbegin(), malformed.cend(), isAllowedLanguage))
        return selfTestAcceptedMalformed;
    const QList<QByteArray> valid = { "system", "zh-Hant", "vi" };
    if (!std::all_of(valid.cbegin(), valid.cend(), isAllowedLanguage))
        return selfTestRefusedValid;
    m_output.write("PASS: fixed-target launcher rejects malformed language arguments.\n");
    return started;
}

int SessionLauncher::launch(const QByteArray &language)
{
    const QString ownPath = m_host.ownExecutablePath();
    if (ownPath.isEmpty() || ownPath.size() > ownPathLimit)
        return ownPathUnusable;
    // The later of the two separators ends the folder: in /opt/app/launcher it is at index 8,
    // which leaves /opt/app. With neither present both searches give -1 and the path is refused.
    const qsizetype separator = std::max(ownPath.lastIndexOf(u'/'), ownPath.lastIndexOf(u'\\'));
    if (separator < 0)
        return ownPathUnusable;
    const QString folder = ownPath.left(separator);
    const QString target = folder + u'/' + Utils::executable(kClientBaseName, false);

    // Opened before the shell is asked, so a missing client gets its own code, and held until
    // launch() returns.
    const HeldFile held(target);
    if (!held.isOpen())
        return targetUnreadable;
    const platform::Result<platform::DesktopSession> session = m_shell.activeSession();
    if (!session)
        return fail(noUsableShell, kNoUsableSession + wordsOf(session.failure()));
    if (QString why; !sessionIsUsable(*session, why))
        return fail(noUsableShell, kNoUsableSession + why);

    QStringList arguments { QStringLiteral("--") + installer_options::launch };
    if (!language.isEmpty())
        arguments << QStringLiteral("--") + installer_options::language << QString::fromLatin1(language);

    const platform::Status result = m_shell.start(*session, { target, arguments, folder });
    if (result)
        return started;
    // The name of the failed call picks the exit code; a call that is neither of the two named
    // below falls through to apartmentFailed.
    const std::string &call = result.failure().call();
    if (call == platform::DesktopShell::kLauncherCall)
        return fail(noUsableShell, kNoUsableSession + wordsOf(result.failure()));
    if (call == platform::DesktopShell::kStartCall)
        return fail(shellRefused, QStringLiteral("the session did not start the client: ") + wordsOf(result.failure()));
    return fail(apartmentFailed, QStringLiteral("cannot act as the session's user: ") + wordsOf(result.failure()));
}

// The client runs neither as root nor as anyone but who asked: the session
// must be the launcher's own user's or, when an installer runs the launcher
// as root, a user's who is not root.
bool SessionLauncher::sessionIsUsable(const platform::DesktopSession &session, QString &why) const
{
    // Needed even when the launcher runs as root: with both ids 0 the comparison below would let
    // root's session pass.
    if (session.userId == 0) {
        why = QStringLiteral("session %1 is root's").arg(session.id);
        return false;
    }
    const quint32 ownUser = m_host.ownUserId();
    // For user 1000, session owner 1000 passes and 1001 is refused. For root any owner passes
    // here, as root's own session is already ruled out.
    if (ownUser != 0 && ownUser != session.userId) {
        why = QStringLiteral("session %1 is another user's").arg(session.id);
        return false;
    }
    return true;
}

// Hands the code back unchanged, so that a caller can report and return in one statement.
int SessionLauncher::fail(int exitCode, const QString &why)
{
    m_errors.write(QStringLiteral("session-launcher: %1\n").arg(why).toUtf8());
    return exitCode;
}

} // namespace corvel::installer
