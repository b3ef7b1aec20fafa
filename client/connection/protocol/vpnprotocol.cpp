/*
 * Keeps the state, last error and traffic totals that a tunnel protocol shows to its owner, and
 * announces changes by signals. Derived protocols report through the setters, and
 * setConnectionState() decides which reported states become visible. The single-shot time-out runs
 * until it is stopped, or fires and ends in the derived class's stop().
 */
#include "client/connection/protocol/vpnprotocol.h"

#include <QDebug>

namespace corvel {

namespace {

// A counter lower than the last total restarted (the tunnel's counters were
// reset underneath us): it becomes the new base instead of wrapping around
// into an enormous increase.
quint64 increaseSince(quint64 previousTotal, quint64 total)
{
    return total >= previousTotal ? total - previousTotal : 0;
}

} // namespace

VpnProtocol::VpnProtocol(const QJsonObject &configuration, QObject *parent)
    : QObject(parent), m_rawConfiguration(configuration), m_timeoutTimer(this)
{
    m_timeoutTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &VpnProtocol::onTimeout);
}

VpnProtocol::~VpnProtocol() = default;

void VpnProtocol::setLastError(ErrorCode error)
{
    // Stored before the state changes, so a slot woken by Error already reads this error from
    // lastError().
    m_lastError = error;
    if (error != ErrorCode::NoError)
        setConnectionState(Vpn::Error);
    qCritical().noquote() << "VpnProtocol error, code" << error << errorString(error);
}

void VpnProtocol::startTimeoutTimer()
{
    m_timeoutTimer.start(m_timeoutMs);
}

void VpnProtocol::stopTimeoutTimer()
{
    m_timeoutTimer.stop();
}

void VpnProtocol::onTimeout()
{
    qDebug() << "Timeout";
    emit timeoutTimerEvent();
    stop();
}

void VpnProtocol::setBytesChanged(qulonglong receivedBytes, qulonglong sentBytes)
{
    // Totals of 500, 800 and 50 announce 500, 300 and 0; a following 80 announces 30, because 50
    // became the base.
    emit bytesChanged(increaseSince(m_receivedBytes, receivedBytes), increaseSince(m_sentBytes, sentBytes));
    m_receivedBytes = receivedBytes;
    m_sentBytes = sentBytes;
}

void VpnProtocol::setConnectionState(Vpn::ConnectionState state)
{
    // An end reported while a teardown is still pending shows as Disconnecting until the teardown
    // is through.
    if (isTeardownPending() && (state == Vpn::Disconnected || state == Vpn::Error))
        state = Vpn::Disconnecting;
    // A repeated state emits nothing, and a tunnel that is already Disconnected does not go back
    // to Disconnecting.
    if (state == m_connectionState || (m_connectionState == Vpn::Disconnected && state == Vpn::Disconnecting))
        return;

    m_connectionState = state;
    // The next tunnel is measured from zero, so its first totals count in full.
    if (state == Vpn::Disconnected) {
        m_receivedBytes = 0;
        m_sentBytes = 0;
    }
    qDebug().noquote() << QStringLiteral("Connection state: %1").arg(textConnectionState(state));
    emit connectionStateChanged(state);
}

QString VpnProtocol::textConnectionState(Vpn::ConnectionState state)
{
    switch (state) {
    case Vpn::Unknown: return tr("Unknown");
    case Vpn::Disconnected: return tr("Disconnected");
    case Vpn::Preparing: return tr("Preparing");
    case Vpn::Connecting: return tr("Connecting...");
    case Vpn::Connected: return tr("Connected");
    case Vpn::Disconnecting: return tr("Disconnecting...");
    case Vpn::Reconnecting: return tr("Reconnecting...");
    case Vpn::Error: return tr("Error");
    }
    return QString();
}

} // namespace corvel
