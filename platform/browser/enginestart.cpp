/*
 * Answers whether the web engine may start here, turns its version text into a result, and makes
 * the refusal for calls on a wrong thread.
 */
#include "platform/browser/enginestart.h"

#include <unistd.h>

#include <cerrno>

namespace corvel::platform {

Status engineMayStart(std::string_view call)
{
    // The variable counts once it is set, even to 0; the flag may stand anywhere in the text.
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return {};
    return Failure::system(call, EPERM);
}

Result<QString> engineVersion(const char *versionText)
{
    const QString version = QString::fromLatin1(versionText);
    if (version.isEmpty())
        return Failure::refused("qWebEngineChromiumVersion", "the engine reports no version");
    return version;
}

Failure notOnApplicationThread(std::string_view call)
{
    return Failure::refused(call, "not the application's thread");
}

} // namespace corvel::platform
