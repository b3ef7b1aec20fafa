#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace corvel {

// A thread that lives as long as this object and makes the children handed
// to it. A child's parent-death signal follows the thread that forked it,
// not the process: a child that is to live as long as its owner, whichever
// thread asked for it (a client's connection, a pipe that goes), is forked
// here. Any thread; one fork at a time.
class LauncherThread
{
public:
    LauncherThread();
    // Ends the thread: the children it made that asked for a parent-death
    // signal get it now.
    ~LauncherThread();
    LauncherThread(const LauncherThread &) = delete;
    LauncherThread &operator=(const LauncherThread &) = delete;

    // Runs fork on the thread and returns what it returned (the child's pid
    // in the parent). It must do in the child only what is safe after a fork.
    pid_t fork(const std::function<pid_t()> &forkChild);

private:
    void serve();

    std::mutex m_callMutex; // one caller at a time
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<pid_t()> *m_job = nullptr;
    pid_t m_result = -1;
    bool m_done = false;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace corvel
