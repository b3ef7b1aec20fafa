/*
 * Turns a broadcast into queued calls, so receivers run once their owner's event loop does. A
 * class must be registered before a window of it can be made.
 */
#include "tests/doubles/platform/power/inmemorypowereventsource.h"

#include <QMetaObject>
#include <QObject>

namespace corvel::platform {

void InMemoryPowerEventSource::broadcast(std::uint32_t powerEvent)
{
    for (const Window &window : std::as_const(windows)) {
        // A window whose owner is gone receives nothing.
        if (window.owner) {
            // The receiver is copied into the call, so later changes to the window list cannot
            // affect it. Qt drops the call if the owner dies first.
            QMetaObject::invokeMethod(
                window.owner, [receiver = window.receiver, powerEvent] { receiver(powerEvent); }, Qt::QueuedConnection);
        }
    }
}

bool InMemoryPowerEventSource::registerMonitorClass(const QString &className)
{
    if (classFails)
        return false;
    classes.insert(className);
    return true;
}

bool InMemoryPowerEventSource::createMonitorWindow(const QString &className, const QString &, QObject *owner,
                                                   Receiver receiver)
{
    if (windowFails || !classes.contains(className) || !owner)
        return false;
    windows.append({ owner, std::move(receiver) });
    return true;
}

} // namespace corvel::platform
