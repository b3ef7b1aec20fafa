#include "client/connection/xrayprotocol/tunnelliveness.h"

#include <QDebug>

namespace corvel {

TunnelLivenessJudge::Verdict TunnelLivenessJudge::judge(const CarriedBytes &totals, bool farSideAnswered)
{
    const bool wentBack = totals.sent < m_last.sent || totals.received < m_last.received;
    if (!m_seen || wentBack) {
        reset();
        m_seen = true;
        m_last = totals;
        return Verdict::Keep;
    }
    const bool sent = totals.sent > m_last.sent;
    const bool received = totals.received > m_last.received;
    m_last = totals;
    if (received || farSideAnswered) {
        m_unanswered = -1;
        m_quiet = 0;
        m_asking = -1;
        m_sinceQuestion = 0;
        return Verdict::Keep;
    }
    m_quiet = sent ? 0 : m_quiet + 1;
    if (m_unanswered >= 0)
        ++m_unanswered;
    else if (sent)
        m_unanswered = 0;
    if (m_asking >= 0) {
        if (++m_asking >= m_rules.unansweredQuestions)
            return Verdict::Lost;
        if (++m_sinceQuestion < m_rules.askEvery)
            return Verdict::Keep;
        m_sinceQuestion = 0;
        return Verdict::Ask;
    }
    if (m_unanswered < m_rules.unansweredSends && m_quiet < m_rules.quiet)
        return Verdict::Keep;
    m_asking = 0;
    m_sinceQuestion = 0;
    return Verdict::Ask;
}

void TunnelLivenessJudge::reset()
{
    m_last = {};
    m_seen = false;
    m_unanswered = -1;
    m_quiet = 0;
    m_asking = -1;
    m_sinceQuestion = 0;
}

LivenessRules TunnelLivenessWatch::Options::rules() const
{
    const int interval = qMax(1, intervalMs);
    const auto intervals = [interval](int ms) { return qMax(1, (ms + interval - 1) / interval); };
    return { intervals(unansweredSendsMs), intervals(quietMs), intervals(askEveryMs), intervals(unansweredQuestionsMs) };
}

TunnelLivenessWatch::TunnelLivenessWatch(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &TunnelLivenessWatch::judge);
}

void TunnelLivenessWatch::setOptions(const Options &options)
{
    stop();
    m_options = options;
}

void TunnelLivenessWatch::start()
{
    stop();
    m_judge = TunnelLivenessJudge(m_options.rules());
    m_judge.judge(m_totals, false);
    m_answered = false;
    m_questions = new QObject(this);
    m_watching = true;
    if (m_options.ticker)
        m_tickerConnection = connect(m_options.ticker.get(), &LivenessTicker::tick, this, &TunnelLivenessWatch::judge);
    else
        m_timer.start(qMax(1, m_options.intervalMs));
}

void TunnelLivenessWatch::stop()
{
    m_watching = false;
    m_timer.stop();
    disconnect(m_tickerConnection);
    // The questions under way go, and their answers with them.
    delete m_questions;
}

void TunnelLivenessWatch::noteCarried(const CarriedBytes &totals)
{
    m_totals = totals;
    if (m_options.ticker)
        emit m_options.ticker->carried(totals.sent, totals.received);
}

void TunnelLivenessWatch::ask()
{
    const FarSideQuestion &question = m_options.question ? m_options.question : m_question;
    emit asked();
    if (m_options.ticker)
        emit m_options.ticker->asked();
    if (!question) {
        if (m_options.ticker)
            emit m_options.ticker->questionEnded(false);
        return;
    }
    const QPointer<QObject> questions = m_questions;
    const std::shared_ptr<LivenessTicker> ticker = m_options.ticker;
    question(m_questions, [this, questions, ticker](bool answered) {
        if (!questions)
            return;
        m_answered = m_answered || answered;
        if (ticker)
            emit ticker->questionEnded(answered);
    });
}

void TunnelLivenessWatch::judge()
{
    if (!m_watching)
        return;
    const TunnelLivenessJudge::Verdict verdict = m_judge.judge(m_totals, m_answered);
    m_answered = false;
    emit judged(m_judge.unansweredIntervals(), m_judge.askingIntervals());
    if (m_options.ticker)
        emit m_options.ticker->judged(m_judge.unansweredIntervals(), m_judge.askingIntervals(), m_totals.sent,
                                      m_totals.received);
    if (!m_watching)
        return;
    if (verdict == TunnelLivenessJudge::Verdict::Ask) {
        ask();
        return;
    }
    if (verdict != TunnelLivenessJudge::Verdict::Lost)
        return;
    qWarning().noquote() << QStringLiteral("Tunnel liveness: the far side answered none of the questions of %1 intervals, "
                                           "and nothing else came back; the server is gone")
                                .arg(m_judge.askingIntervals());
    stop();
    emit serverLost();
}

} // namespace corvel
