/*
 * Polls a timer against the time of the last touch() and, once the limit has passed, shuts the
 * socket down and then emits fired() a single time.
 */
#include "client/remotehost/ssh/inactivitywatchdog.h"

#include <algorithm>

namespace libssh {

InactivityWatchdog::InactivityWatchdog(std::chrono::milliseconds limit, int socketFd, corvel::SocketControl &sockets,
                                       QObject *parent)
    : QObject(parent), m_limit(limit), m_socketFd(socketFd), m_sockets(sockets), m_lastProgressMs(nowMs())
{
    // A quarter of the limit, held between 10 and 1000 ms: a limit of 600000 ms gives 150000, so
    // it checks every second.
    const auto period = std::clamp<qint64>(m_limit.count() / 4, 10, 1000);
    m_timer.setInterval(int(period));
    connect(&m_timer, &QTimer::timeout, this, &InactivityWatchdog::check);
    if (m_socketFd >= 0 && m_limit.count() > 0)
        m_timer.start();
}

void InactivityWatchdog::touch()
{
    m_lastProgressMs.store(nowMs());
}

void InactivityWatchdog::check()
{
    if (nowMs() - m_lastProgressMs.load() < m_limit.count())
        return;
    m_timer.stop();
    // Set before the shutdown, so a call that fails because of it already finds hasFired() true.
    m_fired.store(true);
    // A socket that is gone already has nothing left to end.
    (void)m_sockets.shutdownBoth(m_socketFd);
    emit fired();
}

qint64 InactivityWatchdog::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace libssh
