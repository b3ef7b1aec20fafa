#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

namespace corvel {

// The checkout's time: how long since a fixed point, and calls after a
// delay. The system's runs on the monotonic clock and Qt's timers; a test's
// runs when the test advances it.
class CheckoutClock
{
public:
    virtual ~CheckoutClock() = default;
    virtual qint64 elapsedMs() const = 0;
    // The call never comes once the context is gone.
    virtual void singleShot(int ms, QObject *context, std::function<void()> call) = 0;

    static CheckoutClock &system();
};

} // namespace corvel
