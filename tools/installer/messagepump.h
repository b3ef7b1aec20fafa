#pragma once

#include <QtGlobal>

namespace corvel::installer {

// The thread's event loop as the probe turns it while it waits: a clock and
// one bounded wait that dispatches whatever arrived.
class MessagePump
{
public:
    virtual ~MessagePump() = default;
    // Milliseconds on a monotonic clock.
    virtual qint64 now() = 0;
    // Waits up to the given time for events and dispatches all that wait.
    virtual void waitAndDispatch(int maxWaitMs) = 0;
};

// The real event loop and the monotonic clock.
class EventLoopPump : public MessagePump
{
public:
    qint64 now() override;
    void waitAndDispatch(int maxWaitMs) override;
};

} // namespace corvel::installer
