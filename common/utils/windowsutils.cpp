#include "common/utils/windowsutils.h"

#include <cerrno>
#include <cstring>

#include "common/logging/classloggers.h"

namespace corvel {

QString WindowsUtils::lastErrorText()
{
    // Read first: anything called later may overwrite it.
    const int code = errno;
    return errorText(code);
}

QString WindowsUtils::errorText(int code)
{
    char buffer[256] = {};
    // The GNU form answers a static text or fills the buffer.
    const char *text = strerror_r(code, buffer, sizeof(buffer));
    const QString message = QString::fromLocal8Bit(text ? text : "").trimmed();
    if (message.isEmpty() || message.startsWith(QLatin1String("Unknown error")))
        return QStringLiteral("Windows error %1").arg(code);
    return message;
}

void WindowsUtils::logLastError(const QString &message)
{
    logError(message, errno);
}

void WindowsUtils::logError(const QString &message, int code)
{
    class_loggers::windowsUtils.error() << message << "-" << errorText(code);
}

} // namespace corvel
