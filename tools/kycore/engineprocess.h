#pragma once

#include <sys/types.h>

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/childprocess/launcherthread.h"

namespace corvel {
class ChildConfinement;
}

namespace kycore {

// One run of the proxy engine as a child of this process: it reads its
// configuration from standard input (a sealed copy that names no file),
// runs with the rights it is left, writes its log to a pipe that a thread of
// ours reads line by line, and dies with us. Its start is told by the
// engine: awaitStart returns once the engine said it started, or ended, or
// was stopped, or the wait ran out.
//
// launch, stop and running are called one at a time; awaitStart may wait on
// another thread meanwhile, and a stop ends that wait at once.
class EngineProcess
{
public:
    using LineSink = std::function<void(const std::string &line)>;

    EngineProcess() = default;
    ~EngineProcess();
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    // Empty once the engine runs (its start yet to be told), else why it does not.
    std::string launch(const std::string &program, const QByteArray &document,
                       const corvel::ChildConfinement &confinement, LineSink sink);
    // Empty once the engine of the last launch said it started; else why not.
    // The engine is left as it is either way.
    std::string awaitStart(int readyWaitMs);
    // Ends the engine (a polite signal, then a hard one after waitMs) and
    // waits for it; true once it is gone or was never started.
    bool stop(int waitMs);
    bool running() const;

private:
    void readLines(int fd);
    bool reap(int waitMs);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    pid_t m_pid = -1;
    bool m_ready = false;
    bool m_ended = false;
    bool m_stopped = false;
    std::string m_lastLine;
    std::thread m_reader;
    LineSink m_sink;
    corvel::LauncherThread m_launcher;
};

} // namespace kycore
