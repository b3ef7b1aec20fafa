#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace corvel {

// Drives the service's resumable shutdown to its end: polls the probe on a
// timer and whenever nudged, hands every larger progress value on, and holds
// back the application's quit until the shutdown has finished. Once the
// budget is spent, a poll that is still not done gives up: the shutdown ends
// without what keeps failing, so a stop never outlives the service manager's
// patience with the machine half restored.
class KyServiceStopCoordinator : public QObject
{
public:
    struct Result
    {
        bool done = false;
        quint64 progress = 0;
    };
    using Probe = std::function<Result()>;
    using Progress = std::function<void(quint64)>;
    // Milliseconds since the stop was requested; tests pass their own.
    using Clock = std::function<qint64()>;

    // giveUp ends the shutdown without the step that keeps failing; without
    // it, a spent budget leaves further polls to the nudges.
    KyServiceStopCoordinator(QObject *application, Probe probe, Probe giveUp, Progress progress, int pollIntervalMs,
                             int budgetMs, Clock clock = {});

    bool requestStop();
    void pollOnce();
    void pollSoon();

    bool isFinished() const { return finished; }
    bool isTimerActive() const { return timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 elapsedMs() const;
    // Takes one answer of the probe or of giveUp; true once finished.
    bool take(const Probe &attempt);
    void scheduleQuit();

    QPointer<QObject> application;
    Probe probe;
    Probe giveUp;
    Progress progress;
    QTimer timer;
    QElapsedTimer clock;
    Clock injectedClock;
    quint64 highestProgress = 0;
    int pollIntervalMs;
    int budgetMs;
    bool started = false;
    bool polling = false;
    bool finished = false;
    bool quitRequested = false;
    bool quitScheduled = false;
    bool rerunRequested = false;
};

// The stop progress the service reports: the pending shutdown step in the
// high half, the child processes confirmed stopped in the low half. Both only
// grow during one stop, so the value grows whenever either does.
constexpr quint64 serviceStopProgress(quint32 shutdownStep, quint32 confirmedStoppedProcesses)
{
    return (quint64(shutdownStep) << 32) | confirmedStoppedProcesses;
}

} // namespace corvel
