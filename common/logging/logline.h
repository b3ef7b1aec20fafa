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

// What stands for a withheld value on the console.
inline constexpr char kWithheldValue[] = "...";

// The message's sentence with every value replaced by one "..." per run, so
// that a line is never cut where a value stood ("No translation for ... -
// the texts stay in English"). A value is a word with a digit, a quote, a
// dot, a slash or any other sign, or a word longer than any of the program's
// own; a run of values ends at a dash or with the comma, colon or semicolon
// that closes it. A word that names a secret (password, key, token...) ends
// the sentence: all after it is one withheld value. A value after a closing
// colon is dropped with the colon ("Cannot open log file: <path>" names the
// event "Cannot open log file"). With valuesFollow the message is a stream's
// literal that values were appended to. Empty when no word is left.
QString consoleEventName(const QString &message, bool valuesFollow = false);

} // namespace corvel
