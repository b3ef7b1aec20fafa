#pragma once

#include <QString>

#include <functional>

#include "common/logging/loglevel.h"

namespace corvel {

// Lets a program see, in process, the texts that the written log lines
// withhold; the service's tests read through it what a component reported.
// An empty observer stops it. Called on the logging thread, one message at a
// time.
using LogObserver = std::function<void(const QString &className, LogLevel level, const QString &message)>;

void setLogObserver(LogObserver observer);
void notifyLogObserver(const QString &className, LogLevel level, const QString &message);

} // namespace corvel
