#pragma once

#include <QEventLoop>
#include <QTimer>

namespace corvel::test {

// Sleeps until an event arrives for this thread, at most maxWaitMs, and
// serves what is pending. QCoreApplication::processEvents(flags, ms) drops
// WaitForMoreEvents and would spin a core for the whole wait.
inline void waitForEvents(int maxWaitMs)
{
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(maxWaitMs);
    QEventLoop loop;
    loop.processEvents(QEventLoop::WaitForMoreEvents);
    loop.processEvents(QEventLoop::AllEvents);
}

} // namespace corvel::test
