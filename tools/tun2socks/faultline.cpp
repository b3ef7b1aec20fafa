/*
 * Formats time-stamped log lines and writes them to stdout or stderr. Both streams go through
 * write, whose one lock keeps lines from different threads apart and whose flush sends each line
 * out at once.
 */
#include "tools/tun2socks/faultline.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace corvel::tun {

namespace {

std::mutex outputMutex;

std::string line(const char *level, const std::string &message)
{
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string("time=\"") + stamp + "\" level=" + level + " msg=\"" + message + "\"\n";
}

void write(std::FILE *stream, const std::string &text)
{
    std::lock_guard lock(outputMutex);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

void writeInfoLine(const std::string &message)
{
    write(stdout, line("info", message));
}

void writeErrorLine(const std::string &message)
{
    write(stderr, line("error", message));
}

void writeFlowErrorLine(const std::string &message)
{
    constexpr int kLinesPerSecond = 10;
    static std::mutex budgetMutex;
    static std::time_t second = 0;
    static int written = 0;
    {
        std::lock_guard lock(budgetMutex);
        const std::time_t now = std::time(nullptr);
        // Tests for a different second, not a later one, so a clock set back also starts a fresh
        // budget. The eleventh line within a second is dropped.
        if (now != second) {
            second = now;
            written = 0;
        }
        if (++written > kLinesPerSecond)
            return;
    }
    writeErrorLine(message);
}

void endWithFault(const std::string &message)
{
    write(stderr, line("fatal", "fatal error: " + message));
    // Skips destructors and exit handlers, which could collide with threads still running; write
    // has already flushed the line.
    std::_Exit(1);
}

} // namespace corvel::tun
