#include "client/connection/xrayprotocol/tunnelliveness.h"

#include <QDebug>

namespace corvel {

bool TunnelLivenessJudge::silentTooLong(const CarriedBytes &totals)
{
    const bool wentBack = totals.sent < m_last.sent || totals.received < m_last.received;
    if (!m_seen || wentBack) {
        m_seen = true;
        m_last = totals;
        m_silent = 0;
        return false;
    }
    if (totals.received > m_last.received)
        m_silent = 0;
    else if (totals.sent > m_last.sent)
        ++m_silent;
    m_last = totals;
    return m_silent >= m_silentLimit;
}

void TunnelLivenessJudge::reset()
{
    m_last = {};
    m_seen = false;
    m_silent = 0;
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
    m_judge = TunnelLivenessJudge(qMax(1, m_options.silentLimit));
    m_judge.silentTooLong(m_totals);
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
}

void TunnelLivenessWatch::noteCarried(const CarriedBytes &totals)
{
    m_totals = totals;
    if (m_options.ticker)
        emit m_options.ticker->carried(totals.sent, totals.received);
}

void TunnelLivenessWatch::judge()
{
    if (!m_watching)
        return;
    const bool lost = m_judge.silentTooLong(m_totals);
    emit judged(m_judge.silentIntervals());
    if (m_options.ticker)
        emit m_options.ticker->judged(m_judge.silentIntervals(), m_totals.sent, m_totals.received);
    if (!lost || !m_watching)
        return;
    qWarning().noquote() << QStringLiteral("Tunnel liveness: %1 intervals in a row sent through the tunnel got nothing back; "
                                           "the server is gone")
                                .arg(m_judge.silentIntervals());
    stop();
    emit serverLost();
}

} // namespace corvel
