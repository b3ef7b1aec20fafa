#pragma once

#include <QtGlobal>

#include "platform/faults/result.h"

namespace corvel {

enum class ConsoleEvent { CtrlC, CtrlBreak };

// Delivers a console control event to a console child process and every
// process that shares its console. The sender stops reacting to such events
// itself, for good, since it shares the console while it sends.
class ConsoleControl
{
public:
    virtual ~ConsoleControl() = default;
    virtual platform::Status sendEvent(qint64 processId, ConsoleEvent event) = 0;

    static ConsoleControl &system();
};

} // namespace corvel
