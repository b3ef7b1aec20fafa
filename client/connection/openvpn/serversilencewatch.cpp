/*
 * Judges silence from a received total that stops changing between calls, measured on the clock;
 * it disarms itself when it reports, so watching again takes another start().
 */
#include "client/connection/openvpn/serversilencewatch.h"

#include <QElapsedTimer>

#include <algorithm>

namespace corvel {

namespace {

qint64 steadyMilliseconds()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

} // namespace

ServerSilenceWatch::ServerSilenceWatch(Clock clock) : m_clock(clock ? std::move(clock) : Clock(steadyMilliseconds)) {}

int ServerSilenceWatch::limitMsFor(int pushedPingSeconds)
{
    if (pushedPingSeconds <= 0)
        return 0;
    // A pushed 5 s gives max(15000, 10000) = 15000 ms; 30 s gives 35000 ms.
    return std::max(kLimitMs, pushedPingSeconds * 1000 + kPushedIntervalMarginMs);
}

void ServerSilenceWatch::start(int limitMs)
{
    m_limitMs = std::max(0, limitMs);
    m_seen = false;
}

void ServerSilenceWatch::stop()
{
    m_limitMs = 0;
    m_seen = false;
}

bool ServerSilenceWatch::silentAfter(quint64 receivedTotal)
{
    if (m_limitMs <= 0)
        return false;
    const qint64 now = m_clock();
    // Any difference counts, a smaller total included, so a counter that starts over is taken as
    // traffic.
    if (!m_seen || receivedTotal != m_received) {
        m_seen = true;
        m_received = receivedTotal;
        m_lastGrowthMs = now;
        return false;
    }
    if (now - m_lastGrowthMs < m_limitMs)
        return false;
    stop();
    return true;
}

} // namespace corvel
