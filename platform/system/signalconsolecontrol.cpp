#include "platform/system/signalconsolecontrol.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace corvel {

platform::Status SignalConsoleControl::sendEvent(qint64 processId, ConsoleEvent event)
{
    if (processId <= 0)
        return platform::Failure::system("getpgid", ESRCH);
    const pid_t group = ::getpgid(pid_t(processId));
    if (group < 0)
        return platform::Failure::system("getpgid", errno);
    const int signalNumber = event == ConsoleEvent::CtrlC ? SIGINT : SIGQUIT;
    // A child started without a group of its own shares ours.
    std::signal(signalNumber, SIG_IGN);
    if (::killpg(group, signalNumber) != 0)
        return platform::Failure::system("killpg", errno);
    return {};
}

ConsoleControl &ConsoleControl::system()
{
    static SignalConsoleControl control;
    return control;
}

} // namespace corvel
