#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>

// The longest time this thread's event loop went without serving a 1 ms
// timer, from start() to stop(): how long a window on this thread could not
// answer input or draw. Beside the wall time, the thread's own processor
// time over a gap ("busy"): what its work held it, without the time a
// loaded machine gave its processor to others; and that apart from
// stretches marked as drawing, which a threaded render loop does on a
// thread of its own. The wait in between must run a real event loop
// (QSignalSpy::wait, QEventLoop): QTest::qWait and the script test's wait
// sleep 10 ms at a time, which this would count as stalls.
class StallMeter : public QObject
{
    Q_OBJECT
public:
    explicit StallMeter(QObject *parent = nullptr) : QObject(parent)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        connect(&m_ticker, &QTimer::timeout, this, &StallMeter::tick);
    }

    void start()
    {
        m_longestNs = 0;
        m_longestBusyNs = 0;
        m_longestWorkNs = 0;
        m_drawingNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_lastBusyNs = threadTimeNs();
        m_ticker.start();
    }
    // The time since the last tick counts too: stop() may end a stall.
    void stop()
    {
        tick();
        m_ticker.stop();
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    double longestBusyMs() const { return double(m_longestBusyNs) / 1e6; }
    double longestBusyApartFromDrawingMs() const { return double(m_longestWorkNs) / 1e6; }

    // Around drawing a frame; only drawing on this thread counts.
    void drawingStarted()
    {
        if (QThread::currentThread() == thread())
            m_drawingStartNs = threadTimeNs();
    }
    void drawingEnded()
    {
        if (QThread::currentThread() == thread())
            m_drawingNs += threadTimeNs() - m_drawingStartNs;
    }

signals:
    void ticked();

private:
    static qint64 threadTimeNs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 busy = threadTimeNs();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_longestBusyNs = std::max(m_longestBusyNs, busy - m_lastBusyNs);
        m_longestWorkNs = std::max(m_longestWorkNs, busy - m_lastBusyNs - m_drawingNs);
        m_drawingNs = 0;
        m_lastNs = now;
        m_lastBusyNs = busy;
        emit ticked();
    }

    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_lastBusyNs = 0;
    qint64 m_longestBusyNs = 0;
    qint64 m_longestWorkNs = 0;
    qint64 m_drawingStartNs = 0;
    qint64 m_drawingNs = 0;
};
