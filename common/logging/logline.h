#pragma once

#include <QDateTime>
#include <QString>

#include "common/logging/loglevel.h"

namespace corvel {

// The one line that logging writes for any message. It records when, at which
// level and by which program, never what: the message text stays out so that
// no host name, address or key can reach a log.
QString formatLogLine(LogLevel level, const QDateTime &utcTime);

} // namespace corvel
