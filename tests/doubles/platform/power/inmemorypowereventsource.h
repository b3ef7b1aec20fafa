#pragma once

#include <QList>
#include <QPointer>
#include <QSet>

#include "platform/power/powereventsource.h"

namespace corvel::platform {

// Power broadcasts that a test sends. Each window receives them as queued
// calls on its owner's thread, the way window messages are dispatched;
// registering the class or making the window can fail.
class InMemoryPowerEventSource : public PowerEventSource
{
public:
    void setClassRegistrationFails(bool fails) { classFails = fails; }
    void setWindowCreationFails(bool fails) { windowFails = fails; }

    // To every window made so far; returns at once.
    void broadcast(std::uint32_t powerEvent);
    int windowCount() const { return int(windows.size()); }

    bool registerMonitorClass(const QString &className) override;
    bool createMonitorWindow(const QString &className, const QString &title, QObject *owner, Receiver receiver) override;

private:
    struct Window
    {
        QPointer<QObject> owner;
        Receiver receiver;
    };

    bool classFails = false;
    bool windowFails = false;
    QSet<QString> classes;
    QList<Window> windows;
};

} // namespace corvel::platform
