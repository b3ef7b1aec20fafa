#pragma once

#include <QString>

namespace corvel {

// The text of an errno value, for the log lines of the service's network
// control.
class ErrnoText
{
public:
    // The C library's message for the calling thread's errno, trimmed; its
    // "Unknown error %1" with the code when it has none.
    static QString lastErrorText();
    static QString errorText(int code);
    // One error line on the "ErrnoText" logger: the message, "-" and the text.
    static void logLastError(const QString &message);
    // The same line for a function that answers its error instead of leaving it.
    static void logError(const QString &message, int code);
};

} // namespace corvel
