#include "common/utils/errnotext.h"

#include <cerrno>
#include <cstring>

#include "common/logging/classloggers.h"

namespace corvel {

QString ErrnoText::lastErrorText()
{
    // Read first: anything called later may overwrite it.
    const int code = errno;
    return errorText(code);
}

QString ErrnoText::errorText(int code)
{
    char buffer[256] = {};
    // The GNU form answers a static text or fills the buffer.
    const char *text = strerror_r(code, buffer, sizeof(buffer));
    const QString message = QString::fromLocal8Bit(text ? text : "").trimmed();
    return message.isEmpty() ? QStringLiteral("Unknown error %1").arg(code) : message;
}

void ErrnoText::logLastError(const QString &message)
{
    logError(message, errno);
}

void ErrnoText::logError(const QString &message, int code)
{
    class_loggers::errnoText.error() << message << "-" << errorText(code);
}

} // namespace corvel
