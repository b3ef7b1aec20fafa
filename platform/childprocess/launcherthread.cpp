/*
 * Runs fork calls on one thread: fork() posts a pointer to the job, serve() runs it, and both wait
 * on m_changed, with m_mutex guarding the state they share.
 */
#include "platform/childprocess/launcherthread.h"

namespace corvel {

LauncherThread::LauncherThread() : m_thread(&LauncherThread::serve, this)
{
}

LauncherThread::~LauncherThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

pid_t LauncherThread::fork(const std::function<pid_t()> &forkChild)
{
    std::lock_guard call(m_callMutex);
    std::unique_lock lock(m_mutex);
    m_job = &forkChild;
    m_done = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_done; });
    m_job = nullptr;
    return m_result;
}

void LauncherThread::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // m_job stays set until the caller wakes; without !m_done the job could run twice.
        m_changed.wait(lock, [this] { return m_ending || (m_job && !m_done); });
        if (m_ending)
            return;
        m_result = (*m_job)();
        m_done = true;
        m_changed.notify_all();
    }
}

} // namespace corvel
