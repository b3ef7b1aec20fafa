/*
 * Hands log messages to one process-wide observer while holding a mutex, so calls don't overlap;
 * the mutex is not recursive, so an observer must not log or set another observer.
 */
#include "common/logging/logobserver.h"

#include <QMutex>

#include <atomic>

namespace corvel {

namespace {

struct ObserverSlot
{
    QMutex mutex;
    LogObserver observer;
    std::atomic<bool> set = false;
};

ObserverSlot &observerSlot()
{
    static ObserverSlot slot;
    return slot;
}

} // namespace

void setLogObserver(LogObserver observer)
{
    ObserverSlot &slot = observerSlot();
    QMutexLocker locker(&slot.mutex);
    slot.set = bool(observer);
    slot.observer = std::move(observer);
}

void notifyLogObserver(const QString &className, LogLevel level, const QString &message)
{
    ObserverSlot &slot = observerSlot();
    // Without an observer the call ends here and takes no lock.
    if (!slot.set)
        return;
    QMutexLocker locker(&slot.mutex);
    if (slot.observer)
        slot.observer(className, level, message);
}

} // namespace corvel
