#pragma once

#include <QDateTime>
#include <QString>

#include "common/logging/loglevel.h"

namespace corvel {

// The one line that logging writes for any message. It records when, at which
// level and by which program, never what: the message text stays out so that
// no host name, address or key can reach a log.
QString formatLogLine(LogLevel level, const QDateTime &utcTime);

// The console's line: the same, with the message's event name in place of the
// withheld text when it has one, so that a person watching the program sees
// what happens. Never a value: see consoleEventName.
QString formatConsoleLine(LogLevel level, const QDateTime &utcTime, const QString &eventName);

// The words a message starts with that name its event ("Started as console
// application", "Local server stopped"), up to the first one that may be a
// value: a word with a digit, a quote, a dot, a slash or any other sign; a
// word that names a secret (password, key, token...) and all after it; a word
// longer than any word of the program's own; at most ten words. Empty when
// nothing is left.
QString consoleEventName(const QString &message);

} // namespace corvel
