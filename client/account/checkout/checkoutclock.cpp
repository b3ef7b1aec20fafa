/*
 * Implements the system's checkout clock on Qt's elapsed timer and single-shot timers.
 */
#include "client/account/checkout/checkoutclock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace corvel {

namespace {

class SystemClock : public CheckoutClock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 elapsedMs() const override { return m_timer.elapsed(); }
    void singleShot(int ms, QObject *context, std::function<void()> call) override
    {
        QTimer::singleShot(ms, context, std::move(call));
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

CheckoutClock &CheckoutClock::system()
{
    // Built on first use and shared from then on, so elapsed times taken by different checkouts
    // count from one start.
    static SystemClock clock;
    return clock;
}

} // namespace corvel
