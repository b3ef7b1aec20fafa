#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

namespace corvel {

// The totals tun2socks reports of the payload it carried through the proxy
// core: to it, and back from it. What comes back is what the server behind
// the core sent through the tunnel. Beside them, the connections open now
// that sent payload and have had nothing back in all their life.
struct CarriedBytes
{
    quint64 sent = 0;
    quint64 received = 0;
    quint64 unansweredConnections = 0;

    friend bool operator==(const CarriedBytes &, const CarriedBytes &) = default;
};

// Judges, interval by interval, whether the server still answers while the
// tunnel carries traffic. The silence is timed from the first send that
// nothing answered, however sparse the sends after it: bytes coming back end
// it; a tunnel that sends nothing is never silent, so an idle tunnel is
// never taken for a lost one.
//
// Some payload rightly gets no answer (a TLS close_notify before a close, a
// datagram nobody answers, a request whose answer is long in coming), so a
// silence as long as the limit is not enough on its own: the unanswered
// sends must also have gone on (bytes out in a later interval, which then
// waited a whole interval in vain) or stay pending (open connections that
// have had nothing back in all their life, through a whole interval: a live
// server answers a new connection at once, a TLS one with its hello).
class TunnelLivenessJudge
{
public:
    explicit TunnelLivenessJudge(int silentLimit) : m_silentLimit(silentLimit) {}

    // The totals at the end of an interval: true once the server is judged
    // gone. Totals that went back (a new tun2socks) start afresh.
    bool silentTooLong(const CarriedBytes &totals);
    // The whole intervals since the first unanswered send was seen; 0 while
    // nothing waits for an answer.
    int silentIntervals() const { return qMax(0, m_silent); }
    void reset();

private:
    int m_silentLimit;
    CarriedBytes m_last;
    bool m_seen = false;
    int m_silent = -1; // -1: nothing sent waits for an answer
    bool m_laterSendWaits = false; // bytes went out again in the last interval
    bool m_sendsWentOn = false; // and they waited a whole interval in vain
};

// What paces the judgement: the watch's own timer, or a hand of the caller's
// (a test's), ticked wherever it lives. That hand hears, from the watch's
// thread, the totals the watch was given and each judgement it made.
class LivenessTicker : public QObject
{
    Q_OBJECT

signals:
    // Ends one interval.
    void tick();
    void carried(quint64 sent, quint64 received);
    void judged(int silentIntervals, quint64 sent, quint64 received);
};

// Notices a server that has gone away while the Xray tunnel stands. VLESS
// has no liveness of its own, and mKCP or QUIC carry nothing a side
// connection could reach: what comes back through the tunnel is the one
// sign that crosses every transport. So the watch reads the totals tun2socks
// reports and sends nothing of its own: no connection, no pattern an
// observer on the path could tell apart from the user's traffic. The
// defaults judge a server gone after 12 to 14 s without an answer since
// the first send nothing answered.
class TunnelLivenessWatch : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Short beside the limit: the silence is told in whole intervals
        // from the one in which the first unanswered send was seen.
        int intervalMs = 2000;
        int silentLimit = 6;
        // Ticks the judgement instead of the watch's own timer; the interval
        // is then the caller's.
        std::shared_ptr<LivenessTicker> ticker;
    };

    explicit TunnelLivenessWatch(QObject *parent = nullptr);

    void setOptions(const Options &options);
    // Judges from the next interval on, with the totals seen last.
    void start();
    void stop();
    bool isWatching() const { return m_watching; }
    // tun2socks's latest totals.
    void noteCarried(const CarriedBytes &totals);
    CarriedBytes carried() const { return m_totals; }

signals:
    // Each interval's end: the silent intervals since anything came back.
    void judged(int silentIntervals);
    // The limit was reached; the watch has stopped.
    void serverLost();

private:
    void judge();

    Options m_options;
    TunnelLivenessJudge m_judge { 3 };
    QTimer m_timer;
    QMetaObject::Connection m_tickerConnection;
    CarriedBytes m_totals;
    bool m_watching = false;
};

} // namespace corvel
