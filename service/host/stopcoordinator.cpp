#include "service/host/stopcoordinator.h"

#include <QCoreApplication>
#include <QEvent>

namespace corvel {

KyServiceStopCoordinator::KyServiceStopCoordinator(QObject *application, Probe probe, Progress progress,
                                                   int pollIntervalMs, int budgetMs, Clock clock)
    : QObject(application)
    , application(application)
    , probe(std::move(probe))
    , progress(std::move(progress))
    , injectedClock(std::move(clock))
    , pollIntervalMs(qMax(1, pollIntervalMs))
    , budgetMs(qMax(1, budgetMs))
{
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
        started = true;
        clock.start();
        pollOnce();
    }
    return finished;
}

void KyServiceStopCoordinator::pollOnce()
{
    if (finished || polling || !started || !application)
        return;
    timer.stop();
    polling = true;
    ++pollsWithoutProgress;

    Result result;
    try {
        result = probe ? probe() : Result{};
    } catch (...) {
        result = Result{};
    }

    const bool counts = result.progress >= highestProgress;
    if (result.progress > highestProgress) {
        highestProgress = result.progress;
        pollsWithoutProgress = 0;
        try {
            if (progress)
                progress(highestProgress);
        } catch (...) {
        }
    }

    if (counts && result.done) {
        finished = true;
        polling = false;
        if (quitRequested && !quitScheduled) {
            quitScheduled = true;
            QPointer<KyServiceStopCoordinator> self(this);
            QTimer::singleShot(0, application.data(), [self] {
                if (self && self->finished && self->quitRequested)
                    QCoreApplication::quit();
            });
        }
        return;
    }

    polling = false;
    if (rerunRequested) {
        rerunRequested = false;
        QTimer::singleShot(0, this, &KyServiceStopCoordinator::pollSoon);
        return;
    }
    if (pollsWithoutProgress < 3 && elapsedMs() < budgetMs)
        timer.start(pollIntervalMs);
}

void KyServiceStopCoordinator::pollSoon()
{
    if (!started || finished)
        return;
    if (polling) {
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
    return !finished;
}

} // namespace corvel
