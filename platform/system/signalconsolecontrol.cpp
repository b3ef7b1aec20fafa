#include "platform/system/signalconsolecontrol.h"

#include <csignal>
#include <unistd.h>

namespace corvel {

bool SignalConsoleControl::sendEvent(qint64 processId, ConsoleEvent event)
{
    if (processId <= 0)
        return false;
    const pid_t group = ::getpgid(pid_t(processId));
    if (group < 0)
        return false;
    const int signalNumber = event == ConsoleEvent::CtrlC ? SIGINT : SIGQUIT;
    // A child started without a group of its own shares ours.
    std::signal(signalNumber, SIG_IGN);
    return ::killpg(group, signalNumber) == 0;
}

ConsoleControl &ConsoleControl::system()
{
    static SignalConsoleControl control;
    return control;
}

} // namespace corvel
