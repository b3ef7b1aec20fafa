#pragma once

#include "platform/system/consolecontrol.h"

namespace corvel {

// Console control events as signals: Ctrl+C is SIGINT and Ctrl+Break is
// SIGQUIT, sent to the target's whole process group.
class SignalConsoleControl : public ConsoleControl
{
public:
    platform::Status sendEvent(qint64 processId, ConsoleEvent event) override;
};

} // namespace corvel
