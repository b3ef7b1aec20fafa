#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace corvel {

// The totals tun2socks reports of the payload it carried through the proxy
// core: to it, and back from it. What comes back counts only when the
// server behind the core sent it: the answers the core gives itself (its
// resolver's, from its cache) are left out.
struct CarriedBytes
{
    quint64 sent = 0;
    quint64 received = 0;

    friend bool operator==(const CarriedBytes &, const CarriedBytes &) = default;
};

// The judge's rules, in whole intervals.
struct LivenessRules
{
    // Sends that got nothing back for this long: the far side is asked.
    int unansweredSends = 3;
    // Nothing carried either way for this long: the far side is asked.
    int quiet = 120;
    // While asking, a new question this often.
    int askEvery = 3;
    // The server is gone once the far side has been asked this long and
    // nothing came back from it.
    int unansweredQuestions = 15;
};

// Judges, interval by interval, whether the server still answers. Traffic
// alone never ends the tunnel: bytes coming back from the server settle it,
// but bytes going out without an answer (an upload answered at its end,
// one-way UDP, a request to a site that never answers) or a tunnel that
// carries nothing only make the judge ask the far side a question that only
// it can answer. The server is gone once those questions went unanswered,
// and nothing else came back, for as long as the rules say.
class TunnelLivenessJudge
{
public:
    enum class Verdict { Keep, Ask, Lost };

    explicit TunnelLivenessJudge(LivenessRules rules = {}) : m_rules(rules) {}

    // The totals at the end of an interval and whether the far side answered
    // a question within it. Totals that went back (a new tun2socks) start
    // afresh.
    Verdict judge(const CarriedBytes &totals, bool farSideAnswered);
    // The whole intervals since a send that nothing answered; 0 while
    // nothing waits for an answer.
    int unansweredIntervals() const { return qMax(0, m_unanswered); }
    // The whole intervals since the first question still unanswered; 0
    // while none is.
    int askingIntervals() const { return qMax(0, m_asking); }
    void reset();

private:
    LivenessRules m_rules;
    CarriedBytes m_last;
    bool m_seen = false;
    int m_unanswered = -1; // -1: nothing sent waits for an answer
    int m_quiet = 0;
    int m_asking = -1; // -1: no question waits
    int m_sinceQuestion = 0;
};

// Asks the far side one question that neither the proxy core nor a cache can
// answer. `done` is called once, on `owner`'s thread, unless `owner` went
// first: true when the far side answered.
using FarSideQuestion = std::function<void(QObject *owner, std::function<void(bool answered)> done)>;

// What paces the judgement: the watch's own timer, or a hand of the caller's
// (a test's), ticked wherever it lives. That hand hears, from the watch's
// thread, the totals the watch was given, each question and its end, and
// each judgement it made.
class LivenessTicker : public QObject
{
    Q_OBJECT

signals:
    // Ends one interval.
    void tick();
    void carried(quint64 sent, quint64 received);
    void asked();
    void questionEnded(bool answered);
    void judged(int unansweredIntervals, int askingIntervals, quint64 sent, quint64 received);
};

// Notices a server that has gone away while the Xray tunnel stands. VLESS
// has no liveness of its own, so the watch reads the totals tun2socks
// reports first, which cost nothing; when they leave the server in doubt it
// asks the far side through the tunnel (the question's kind is the
// caller's). With the defaults, a server gone under traffic is noticed
// within 15 s of the first question, which comes 3 s after a send nothing
// answered, and on a tunnel that carries nothing within 135 s.
class TunnelLivenessWatch : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int intervalMs = 1000;
        int unansweredSendsMs = 3000;
        int quietMs = 120000;
        int askEveryMs = 3000;
        int unansweredQuestionsMs = 15000;
        // Ticks the judgement instead of the watch's own timer; the interval
        // is then the caller's.
        std::shared_ptr<LivenessTicker> ticker;
        // Asked instead of the question the watch is given.
        FarSideQuestion question;

        // The rules in whole intervals, each at least one.
        LivenessRules rules() const;
    };

    explicit TunnelLivenessWatch(QObject *parent = nullptr);

    void setOptions(const Options &options);
    // What the far side is asked, unless the options name a question.
    void setQuestion(FarSideQuestion question) { m_question = std::move(question); }
    // Judges from the next interval on, with the totals seen last.
    void start();
    void stop();
    bool isWatching() const { return m_watching; }
    // tun2socks's latest totals.
    void noteCarried(const CarriedBytes &totals);
    CarriedBytes carried() const { return m_totals; }

signals:
    // Each interval's end.
    void judged(int unansweredIntervals, int askingIntervals);
    // The far side was asked.
    void asked();
    // The server was judged gone; the watch has stopped.
    void serverLost();

private:
    void judge();
    void ask();

    Options m_options;
    FarSideQuestion m_question;
    TunnelLivenessJudge m_judge;
    QTimer m_timer;
    QMetaObject::Connection m_tickerConnection;
    // The questions of this watching, which go with it.
    QPointer<QObject> m_questions;
    CarriedBytes m_totals;
    bool m_answered = false;
    bool m_watching = false;
};

} // namespace corvel
