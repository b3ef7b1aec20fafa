#include "client/connection/xrayprotocol/tunnelliveness.h"

#include <QDebug>

namespace corvel {

bool TunnelLivenessJudge::silentTooLong(const CarriedBytes &totals)
{
    const bool wentBack = totals.sent < m_last.sent || totals.received < m_last.received;
    if (!m_seen || wentBack) {
        reset();
        m_seen = true;
        m_last = totals;
        return false;
    }
    const bool sent = totals.sent > m_last.sent;
    // Pending through the whole interval, not just opened.
    const bool connectionsWait = m_last.unansweredConnections > 0 && totals.unansweredConnections > 0;
    if (totals.received > m_last.received) {
        m_silent = -1;
        m_laterSendWaits = m_sendsWentOn = false;
    } else if (m_silent < 0) {
        if (sent || totals.unansweredConnections > 0)
            m_silent = 0;
    } else {
        ++m_silent;
        m_sendsWentOn = m_sendsWentOn || m_laterSendWaits;
        m_laterSendWaits = sent;
    }
    m_last = totals;
    return m_silent >= m_silentLimit && (m_sendsWentOn || connectionsWait);
}

void TunnelLivenessJudge::reset()
{
    m_last = {};
    m_seen = false;
    m_silent = -1;
    m_laterSendWaits = m_sendsWentOn = false;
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
    qWarning().noquote() << QStringLiteral("Tunnel liveness: nothing came back through the tunnel for %1 intervals since "
                                           "a send nothing answered; the server is gone")
                                .arg(m_judge.silentIntervals());
    stop();
    emit serverLost();
}

} // namespace corvel
