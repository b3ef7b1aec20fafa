#pragma once

#include <QObject>
#include <QThread>
#include <QTest>

#include <functional>

// A thread with an event loop, as the client's worker threads have, that runs
// one piece of work at a time while the test's own thread keeps serving events.
class WorkerThread
{
public:
    WorkerThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~WorkerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }

    // Returns once the work has run, or false after the time-out.
    bool run(const std::function<void()> &work, int timeoutMs = 10000)
    {
        bool done = false;
        QMetaObject::invokeMethod(&m_context, [&work, &done] {
            work();
            done = true;
        }, Qt::QueuedConnection);
        return QTest::qWaitFor([&done] { return done; }, timeoutMs);
    }

    // Queues the work and returns at once.
    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(&m_context, std::move(work), Qt::QueuedConnection);
    }

    QThread *thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject m_context;
};
