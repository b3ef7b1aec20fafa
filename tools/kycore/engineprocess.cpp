/*
 * Runs a program as a child process and follows its log. launch forks and executes it with the
 * configuration as its standard input, a reader thread cuts the log pipe into lines, and
 * awaitStart waits for what that thread or a stop records. The pid, the flags, the last line and
 * the sink are shared under m_mutex; the reader and stop notify m_changed. A pid stays set when
 * the child ends by itself, so another launch needs a stop first.
 */
#include "tools/kycore/engineprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/childprocess/childconfinement.h"
#include "platform/childprocess/childdescriptor.h"
#include "platform/childprocess/childenvironment.h"
#include "platform/childprocess/sealedmemoryfile.h"

namespace kycore {

namespace {

// What the engine prints once its inbounds and outbounds are up.
bool saysStarted(const std::string &line)
{
    // Both parts must stand in the same line; the spaces keep " started" from matching inside a
    // longer word such as "restarted".
    return line.find("V2Ray ") != std::string::npos && line.find(" started") != std::string::npos;
}

// Lines longer than this are cut; the classifier never reads further.
constexpr size_t kMaxLine = 16384;

// Called in the forked child, where stdio could wait on a lock another thread held at the fork;
// write is async-signal-safe.
void say(const char *text, size_t length)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

} // namespace

EngineProcess::~EngineProcess()
{
    // Once the engine is gone, stop also joins the reader: destroying a std::thread that is still
    // joinable would terminate the process.
    stop(2000);
}

bool EngineProcess::running() const
{
    std::lock_guard lock(m_mutex);
    // Only stop clears the pid, so this stays true for an engine that ended on its own.
    return m_pid > 0;
}

std::string EngineProcess::launch(const std::string &program, const QByteArray &document,
                                  const corvel::ChildConfinement &confinement, LineSink sink)
{
    if (running())
        return "the engine already runs";
    corvel::SealedMemoryFile configuration;
    if (const corvel::platform::Status sealed = configuration.create(document); !sealed)
        return "no sealed copy of the engine's configuration: " + sealed.failure().text();
    int pipeFds[2];
    // The close-on-exec flag keeps both ends out of programs started elsewhere in this process;
    // the copies dup2 makes below do not inherit it.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::string("no pipe for the engine's log: ") + std::strerror(errno);

    // Everything the child needs is prepared before the fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> arguments { program, "-config", "stdin:" };
    // These pointers lead into the strings of arguments, which must not change or go away before
    // the fork.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The service's environment without what is the service's alone.
    std::vector<std::string> environment = corvel::childEnvironmentEntries();
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const int input = configuration.descriptor();

    // Forked on a thread of its own: the engine's parent-death signal follows
    // the forking thread, and the one that asked may end long before us.
    // A fork that fails answers its errno, negated.
    const pid_t pid = m_launcher.fork([&] {
        const pid_t child = ::fork();
        // errno belongs to the forking thread, so it has to travel back in the return value.
        if (child != 0)
            return child > 0 ? child : pid_t(-errno);
        if (!corvel::handDown(input, STDIN_FILENO) || ::dup2(pipeFds[1], STDOUT_FILENO) < 0
            || ::dup2(pipeFds[1], STDERR_FILENO) < 0)
            ::_exit(127);
        // Nothing else of the service's reaches a child of another user.
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
        // The log pipe is already on standard error here, so a refusal written below reaches the
        // reader as a line, and awaitStart can return it after "the engine ended: ".
        if (::chdir("/") != 0 || !confinement.apply()) {
            static const char refused[] = "engine could not be given its rights\n";
            say(refused, sizeof refused - 1);
            ::_exit(126);
        }
        // Set after the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before the prctl, no death signal would come; a changed parent pid
        // reveals that case.
        if (::getppid() != parent)
            ::_exit(127);
        // A signal mask survives execve. If SIGTERM stayed blocked, stop's polite signal would
        // never take effect.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        static const char failed[] = "engine could not be executed\n";
        say(failed, sizeof failed - 1);
        ::_exit(127);
    });
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::string("cannot start the engine: fork: ") + std::strerror(-pid);
    }
    ::close(pipeFds[1]);
    {
        // Reset before the new reader starts, so that nothing it records can be wiped here.
        std::lock_guard lock(m_mutex);
        m_pid = pid;
        m_ready = false;
        m_ended = false;
        m_stopped = false;
        m_lastLine.clear();
        m_sink = std::move(sink);
    }
    // A stop called on the reader's own thread leaves it unjoined, and assigning over a joinable
    // std::thread would terminate the process.
    if (m_reader.joinable())
        m_reader.join();
    m_reader = std::thread(&EngineProcess::readLines, this, pipeFds[0]);
    return {};
}

std::string EngineProcess::awaitStart(int readyWaitMs)
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before the first wait, so a start reported before this call is not
    // missed.
    m_changed.wait_for(lock, std::chrono::milliseconds(readyWaitMs),
                       [this] { return m_ready || m_ended || m_stopped; });
    // A stop usually brings the end of the log too, so it is tested first. The end in turn
    // outranks readiness: an engine that started and ended at once counts as ended.
    if (m_stopped)
        return "the engine was stopped before it started";
    if (m_ended)
        return "the engine ended: " + m_lastLine;
    return m_ready ? std::string() : "the engine did not report its start";
}

// Runs on m_reader until the log ends, and owns fd from the moment launch hands it over.
void EngineProcess::readLines(int fd)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the log comes when the last write end closes, which is why launch closes the
        // parent's copy after the fork.
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        size_t start = 0;
        // With "ab\ncd" pending, the newline is at 2: the line is "ab", start becomes 3, and "cd"
        // stays for the next read to complete.
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            std::string line = pending.substr(start, std::min(end - start, kMaxLine));
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            LineSink sink;
            {
                std::lock_guard lock(m_mutex);
                m_lastLine = line;
                if (saysStarted(line))
                    m_ready = true;
                // Copied under the lock but called without it, so a sink may call running without
                // deadlock, and a stop that clears m_sink does not destroy the function during its
                // call.
                sink = m_sink;
            }
            m_changed.notify_all();
            if (sink)
                sink(line);
        }
        pending.erase(0, start);
        // Bounds the memory an endless line can take: at most 16384 kept characters plus one read
        // of 4096.
        if (pending.size() > kMaxLine)
            pending.erase(kMaxLine); // the rest of an endless line is dropped
    }
    ::close(fd);
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

// Polls, since waitpid has no time limit of its own. ECHILD counts as gone, because there is no
// such child left to wait for. The child is asked before the deadline is tested, so even a wait of
// 0 finds one already dead.
bool EngineProcess::reap(int waitMs)
{
    pid_t pid;
    {
        std::lock_guard lock(m_mutex);
        pid = m_pid;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool EngineProcess::stop(int waitMs)
{
    pid_t pid;
    {
        std::lock_guard lock(m_mutex);
        pid = m_pid;
        // A start still awaited is over.
        if (pid > 0)
            m_stopped = true;
    }
    m_changed.notify_all();
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        // The wait applies to each signal: with 3000 ms, a stop can take about 6 seconds. On
        // failure the pid is kept, so that a later stop can try again.
        if (!reap(waitMs)) {
            ::kill(pid, SIGKILL);
            if (!reap(waitMs))
                return false;
        }
        std::lock_guard lock(m_mutex);
        m_pid = -1;
        m_sink = nullptr;
    }
    // The sink runs on the reader thread, so a stop made from it must not join itself.
    if (m_reader.joinable() && m_reader.get_id() != std::this_thread::get_id())
        m_reader.join();
    return true;
}

} // namespace kycore
