/*
 * Carries a stop through repeated attempts until one finishes it. requestStop makes the first
 * attempt at once; the timer and pollSoon bring the later ones, all through pollOnce, where take
 * judges each answer. Once finished is set it stays set, and scheduleQuit ends the application
 * from the event loop. The flags guard against re-entry within one thread, not against other
 * threads.
 */
#include "service/host/stopcoordinator.h"

#include <QCoreApplication>
#include <QEvent>

namespace corvel {

KyServiceStopCoordinator::KyServiceStopCoordinator(QObject *application, Probe probe, Probe giveUp,
                                                   Progress progress, int pollIntervalMs, int budgetMs, Clock clock)
    : QObject(application)
    , application(application)
    , probe(std::move(probe))
    , giveUp(std::move(giveUp))
    , progress(std::move(progress))
    , injectedClock(std::move(clock))
    , pollIntervalMs(qMax(1, pollIntervalMs))
    , budgetMs(qMax(1, budgetMs))
{
    // Each poll decides whether another follows, so a finished stop leaves no timer running.
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &KyServiceStopCoordinator::pollOnce);
    if (application)
        application->installEventFilter(this);
}

qint64 KyServiceStopCoordinator::elapsedMs() const
{
    return injectedClock ? injectedClock() : clock.elapsed();
}

bool KyServiceStopCoordinator::requestStop()
{
    quitRequested = true;
    if (finished)
        return true;
    if (!started) {
        // Set before the poll, which returns at once otherwise. Later requests skip this block, so
        // they cannot restart the clock and stretch the budget.
        started = true;
        clock.start();
        pollOnce();
    }
    return finished;
}

// With a highest progress of 5, an answer of done at 4 is ignored, done at 5 finishes without a
// report, and done at 6 reports first and then finishes. A missing or throwing attempt counts as
// not done.
bool KyServiceStopCoordinator::take(const Probe &attempt)
{
    Result result;
    try {
        result = attempt ? attempt() : Result{};
    } catch (...) {
        result = Result{};
    }

    // A result below the highest progress is stale: it neither reports nor finishes.
    const bool counts = result.progress >= highestProgress;
    if (result.progress > highestProgress) {
        // Raised before the callback runs, so a value whose report throws is not reported again.
        highestProgress = result.progress;
        try {
            if (progress)
                progress(highestProgress);
        } catch (...) {
        }
    }
    if (counts && result.done)
        finished = true;
    return finished;
}

void KyServiceStopCoordinator::scheduleQuit()
{
    if (!quitRequested || quitScheduled)
        return;
    quitScheduled = true;
    // The timer's context is the application, which can outlive this object.
    QPointer<KyServiceStopCoordinator> self(this);
    QTimer::singleShot(0, application.data(), [self] {
        if (self && self->finished && self->quitRequested)
            QCoreApplication::quit();
    });
}

void KyServiceStopCoordinator::pollOnce()
{
    if (finished || polling || !started || !application)
        return;
    timer.stop();
    polling = true;
    bool done = take(probe);
    // Read after the probe: with a budget of 20000 ms, a probe begun at 19900 and back undone at
    // 20100 is followed by giveUp in this same poll.
    const bool budgetSpent = elapsedMs() >= budgetMs;
    if (!done && budgetSpent && giveUp)
        done = take(giveUp);
    polling = false;

    if (done) {
        scheduleQuit();
        return;
    }
    if (rerunRequested) {
        rerunRequested = false;
        QTimer::singleShot(0, this, &KyServiceStopCoordinator::pollSoon);
        return;
    }
    // A failing step is tried again on the timer for as long as the budget
    // lasts: under a service manager nothing else may ever nudge it. Past the
    // budget only a give-up that could not run yet is tried again.
    if (!budgetSpent || giveUp)
        timer.start(pollIntervalMs);
}

void KyServiceStopCoordinator::pollSoon()
{
    if (!started || finished)
        return;
    if (polling) {
        // A nudge from inside an attempt is only noted; however many arrive, they make one further
        // poll.
        rerunRequested = true;
        return;
    }
    pollOnce();
}

bool KyServiceStopCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Quit || watched != application)
        return QObject::eventFilter(watched, event);
    requestStop();
    // True swallows the quit event, keeping the event loop alive for the remaining polls.
    return !finished;
}

} // namespace corvel
