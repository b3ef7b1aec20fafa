/*
 * Runs one IKEv2 connection at a time through an Ikev2Connections object and turns its reports
 * into VPN states. start() builds the request, ends an earlier connection, arms the time-out and
 * keeps the returned number in m_connection. Reports pass through StateRelay to the protocol's
 * thread, where onStateChanged drops those with another number. Stopping, a time-out, a Down
 * report and destruction all end the connection through disconnectFromServer.
 */
#include "client/connection/ikev2/ikev2protocol.h"

#include <QDebug>
#include <QMutex>

#include "client/connection/ikev2/ipcikev2connections.h"
#include "platform/strongswan/ikeconnectionprofile.h"

namespace corvel {

namespace {

// Returned by reference so that setDefaultOptions can write through it; built on first use.
Ikev2Protocol::Options &processDefaults()
{
    static Ikev2Protocol::Options options;
    return options;
}

} // namespace

// Queues a state onto the protocol's thread while the protocol lives.
class Ikev2Protocol::StateRelay
{
public:
    // Shared by the protocol and the handler given to connect(), so it may outlive the protocol,
    // then with a null target.
    explicit StateRelay(Ikev2Protocol *target) : m_target(target) {}

    void forget()
    {
        // Waits for a post() in progress; once this returns, no later post() reaches the target.
        QMutexLocker locker(&m_mutex);
        m_target = nullptr;
    }

    void post(quint64 connection, platform::IkeConnectionState state, platform::IkeConnectionEnd end)
    {
        // Held until the event is queued, so the protocol cannot be destroyed between the null
        // check and the call.
        QMutexLocker locker(&m_mutex);
        Ikev2Protocol *target = m_target;
        if (!target)
            return;
        // Dropped by Qt if the object goes before the event runs.
        QMetaObject::invokeMethod(
            target, [target, connection, state, end] { target->onStateChanged(connection, state, end); },
            Qt::QueuedConnection);
    }

private:
    QMutex m_mutex;
    Ikev2Protocol *m_target;
};

Ikev2Protocol::Options Ikev2Protocol::defaultOptions()
{
    return processDefaults();
}

void Ikev2Protocol::setDefaultOptions(const Options &options)
{
    // Existing protocols keep the options they copied in their constructor.
    processDefaults() = options;
}

Ikev2Protocol::Ikev2Protocol(const QJsonObject &configuration, QObject *parent)
    : VpnProtocol(configuration, parent)
    , m_ikev2Config(configuration.value(QLatin1String("ikev2_config_data")).toObject())
    , m_relay(std::make_shared<StateRelay>(this))
{
    // Also fills in a missing connections object, so start() and disconnectFromServer() can use it
    // without a null check.
    setOptions(defaultOptions());
}

Ikev2Protocol::~Ikev2Protocol()
{
    // First, so that reports caused by the disconnect below no longer reach an object being
    // destroyed.
    m_relay->forget();
    setConnectionState(Vpn::Disconnecting);
    if (!disconnectFromServer()) {
        qDebug() << "We don't disconnect";
        setConnectionState(Vpn::Error);
    } else {
        setConnectionState(Vpn::Disconnected);
    }
}

// Call it while no connection runs: m_connection is a number given by the previous connections
// object and means nothing to another.
void Ikev2Protocol::setOptions(const Options &options)
{
    m_options = options;
    if (!m_options.connections)
        m_options.connections = std::make_shared<IpcIkev2Connections>();
}

ErrorCode Ikev2Protocol::start()
{
    Ikev2ConnectionRequest request;
    request.server = m_ikev2Config.value(QLatin1String("hostName")).toString();
    request.password = m_ikev2Config.value(QLatin1String("password")).toString();
    // Invalid Base64 decodes to nothing here, so a damaged certificate ends in the same check as a
    // missing one.
    request.certificate = QByteArray::fromBase64Encoding(
        m_ikev2Config.value(QLatin1String("cert")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
                              .decoded;
    // This check and the certificate check return before an earlier connection is ended, so bad
    // input leaves that one in place.
    if (request.server.size() > platform::IkeConnectionProfile::kMaxServerLength) {
        qWarning() << "IKEv2 server name is longer than a host name can be";
        setLastError(ErrorCode::InternalError);
        return ErrorCode::InternalError;
    }

    setConnectionState(Vpn::Connecting);
    if (request.certificate.isEmpty()) {
        qWarning() << "IKEv2 configuration holds no client certificate";
        failAttempt(ErrorCode::InternalError);
        return ErrorCode::InternalError;
    }
    // A second start replaces the first connection.
    if (!disconnectFromServer())
        qDebug() << "The earlier IKEv2 connection was not ended";

    // The connection ends by the service's report or by this time-out.
    startTimeoutTimer();
    // The handler holds the relay instead of this, because a report can arrive after the protocol
    // is gone.
    const std::shared_ptr<StateRelay> relay = m_relay;
    // A state may be reported before the number is returned. Handled at once it would not match
    // m_connection yet and be dropped, which is why the relay queues it.
    m_connection = m_options.connections->connect(
        request, [relay](quint64 connection, platform::IkeConnectionState state, platform::IkeConnectionEnd end) {
            relay->post(connection, state, end);
        });
    if (m_connection == 0) {
        qWarning() << "The service did not start the IKEv2 connection";
        failAttempt(ErrorCode::InternalError);
        return ErrorCode::InternalError;
    }
    return ErrorCode::NoError;
}

void Ikev2Protocol::failAttempt(ErrorCode error)
{
    // Stopped so that onTimeout cannot fail the same attempt a second time.
    stopTimeoutTimer();
    setLastError(error);
}

bool Ikev2Protocol::disconnectFromServer()
{
    // Nothing to end counts as success, so repeated calls are harmless.
    if (m_connection == 0)
        return true;
    // On failure the number is kept, so a later stop() or the destructor tries again.
    if (!m_options.connections->disconnect(m_connection)) {
        qDebug() << "The service did not end the IKEv2 connection" << m_connection;
        return false;
    }
    m_connection = 0;
    return true;
}

void Ikev2Protocol::stop()
{
    stopTimeoutTimer();
    setConnectionState(Vpn::Disconnecting);
    // Success clears the number, so a late Down report is ignored and Disconnected is not
    // announced twice.
    if (disconnectFromServer()) {
        setConnectionState(Vpn::Disconnected);
    } else {
        qDebug() << "We don't disconnect";
        setConnectionState(Vpn::Error);
    }
}

void Ikev2Protocol::onTimeout()
{
    qDebug() << "Timeout";
    emit timeoutTimerEvent();
    // A connection the service never finished is ended and the attempt
    // fails, rather than be reported as an orderly disconnect.
    if (!disconnectFromServer())
        qDebug() << "We don't disconnect";
    setLastError(ErrorCode::InternalError);
}

// After connection 4 was replaced by 5, a late Down for 4 must not end 5; the number comparison
// sees to that.
void Ikev2Protocol::onStateChanged(quint64 connection, platform::IkeConnectionState state,
                                   platform::IkeConnectionEnd end)
{
    // What is left of a connection already ended changes nothing.
    if (connection == 0 || connection != m_connection)
        return;
    using platform::IkeConnectionEnd;
    using platform::IkeConnectionState;
    switch (state) {
    // start() has already announced Connecting, so a normal run shows Connecting, Preparing,
    // Connected.
    case IkeConnectionState::Connecting:
        setConnectionState(Vpn::Preparing);
        return;
    case IkeConnectionState::Connected:
        stopTimeoutTimer();
        setConnectionState(Vpn::Connected);
        return;
    case IkeConnectionState::Down:
        break;
    }
    // Down: the service lets the connection go at once.
    qDebug() << "The IKEv2 connection went down, reason" << quint32(end);
    // Unlike in stop(), the number is dropped even on failure: the connection is already down, and
    // a kept number would make a later stop() try to end it again.
    if (!disconnectFromServer())
        m_connection = 0;
    // Only a silent server is reported as an error; other ends become a plain disconnect.
    if (end == IkeConnectionEnd::ServerNotResponding) {
        failAttempt(ErrorCode::InternalError);
        return;
    }
    // A refused certificate and a lost session end the same way.
    stopTimeoutTimer();
    setConnectionState(Vpn::Disconnected);
}

} // namespace corvel
