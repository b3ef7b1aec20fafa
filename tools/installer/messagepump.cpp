#include "tools/installer/messagepump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace corvel::installer {

qint64 EventLoopPump::now()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
}

void EventLoopPump::waitAndDispatch(int maxWaitMs)
{
    // The timer bounds the wait: it is itself an event that wakes the loop.
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    bound.start(maxWaitMs);
    QEventLoop loop;
    loop.processEvents(QEventLoop::WaitForMoreEvents);
    loop.processEvents(QEventLoop::AllEvents);
}

} // namespace corvel::installer
