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

// The target held open for reading from its check to its start.
class HeldFile
{
public:
    explicit HeldFile(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (m_fd >= 0 && (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The shell's apartment, released on every way out.
class Apartment
{
public:
    explicit Apartment(platform::DesktopShell &shell) : m_shell(shell), m_result(shell.initializeApartment()) {}
    ~Apartment()
    {
        if (!platform::hresult::failed(m_result))
            m_shell.releaseApartment();
    }
    bool joined() const { return !platform::hresult::failed(m_result); }

private:
    platform::DesktopShell &m_shell;
    platform::HResult m_result;
};

} // namespace

SessionLauncher::SessionLauncher(const HostIdentity &host, platform::DesktopShell &shell, QIODevice &output)
    : m_host(host), m_shell(shell), m_output(output)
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
    if (!isAllowedLanguage(arguments.first()))
        return wrongArguments;
    return launch(arguments.first());
}

int SessionLauncher::selfTest()
{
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
    const qsizetype separator = std::max(ownPath.lastIndexOf(u'/'), ownPath.lastIndexOf(u'\\'));
    if (separator < 0)
        return ownPathUnusable;
    const QString folder = ownPath.left(separator);
    const QString target = folder + u'/' + Utils::executable(kClientBaseName, false);

    const HeldFile held(target);
    if (!held.isOpen())
        return targetUnreadable;
    if (!shellIsUsable())
        return noUsableShell;

    QString parameters = QStringLiteral("--") + installer_options::launch;
    if (!language.isEmpty())
        parameters += QStringLiteral(" --") + installer_options::language + u' ' + QString::fromLatin1(language);

    const Apartment apartment(m_shell);
    if (!apartment.joined())
        return apartmentFailed;
    const platform::HResult result = m_shell.execute({ target, parameters, folder, QStringLiteral("open"), 1 });
    return platform::hresult::failed(result) ? shellRefused : started;
}

bool SessionLauncher::shellIsUsable() const
{
    const std::optional<qint64> shell = m_shell.shellProcessId();
    if (!shell)
        return false;
    const std::optional<qint64> shellSession = m_host.processSessionId(*shell);
    const std::optional<qint64> ownSession = m_host.ownSessionId();
    if (!shellSession || !ownSession || *shellSession != *ownSession)
        return false;
    const std::optional<bool> elevated = m_host.processIsElevated(*shell);
    return elevated && !*elevated;
}

} // namespace corvel::installer
