#pragma once

#include <csignal>

// While it lives, children started by this process ignore SIGTERM from their
// first instruction on (the ignored disposition survives fork and exec), so a
// test need not race a child that installs its own handler.
class IgnoredTermination
{
public:
    IgnoredTermination() : m_previous(std::signal(SIGTERM, SIG_IGN)) {}
    ~IgnoredTermination() { std::signal(SIGTERM, m_previous); }
    IgnoredTermination(const IgnoredTermination &) = delete;
    IgnoredTermination &operator=(const IgnoredTermination &) = delete;

private:
    void (*m_previous)(int);
};
