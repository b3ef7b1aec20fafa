#pragma once

#include <QString>

namespace corvel {

// The text of the last failed system call, for the log lines of the
// service's network control.
class WindowsUtils
{
public:
    // The system's message for the calling thread's last error, trimmed;
    // "Windows error %1" with the code when the system has none.
    static QString lastErrorText();
    static QString errorText(int code);
    // One error line on the "WindowsUtils" logger: the message, "-" and the text.
    static void logLastError(const QString &message);
    // The same line for a function that answers its error instead of leaving it.
    static void logError(const QString &message, int code);
};

} // namespace corvel
