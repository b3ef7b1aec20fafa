#pragma once

#include <QtGlobal>

#include <functional>

namespace corvel {

// Notices a server that has gone away while the tunnel stands. OpenVPN
// restarts the connection only after the keep-alive the server pushes
// (often a minute or more), and meanwhile the window says "Connected". A
// server that pushes its ping interval sends something at least that often,
// so received bytes that stop growing for longer than the limit mean the
// server is gone. The profiles the service runs set no keep-alive of their
// own (it refuses those lines), so the limit is 15 s, or a little more than
// the pushed interval where that is longer.
class ServerSilenceWatch
{
public:
    // Milliseconds of a clock that never goes back.
    using Clock = std::function<qint64()>;

    static constexpr int kLimitMs = 15000;
    // What a pushed interval is given beyond itself before silence counts.
    static constexpr int kPushedIntervalMarginMs = 5000;

    explicit ServerSilenceWatch(Clock clock = {});

    // The limit for the ping interval the server pushed, in seconds; 0
    // when it pushed none: then silence proves nothing and nobody watches.
    static int limitMsFor(int pushedPingSeconds);

    // Watching starts with the next total; a limit of 0 or less does not watch.
    void start(int limitMs);
    void stop();
    bool isWatching() const { return m_limitMs > 0; }

    // The received total of a byte-count line. True, once, when nothing new
    // has arrived for longer than the limit; watching stops then.
    bool silentAfter(quint64 receivedTotal);

private:
    Clock m_clock;
    int m_limitMs = 0;
    bool m_seen = false;
    quint64 m_received = 0;
    qint64 m_lastGrowthMs = 0;
};

} // namespace corvel
