#include "platform/strongswan/ikesession.h"

#include <QDebug>
#include <QRegularExpression>

#include <cerrno>

namespace corvel::platform {

bool IkeSession::isAuthenticationFailure(const QStringList &log)
{
    // charon's own words when the server refused our certificate, or when
    // the server's certificate did not chain to an authority we were given.
    static const QRegularExpression refused(QStringLiteral(
        "AUTHENTICATION_FAILED|constraint check failed|no trusted \\S+ public key found|"
        "signature validation failed|no issuer certificate found|tried \\d+ public keys? for .* and failed|"
        "authentication of .* failed|peer requires authentication"));
    for (const QString &line : log) {
        if (refused.match(line).hasMatch())
            return true;
    }
    return false;
}

IkeSession::IkeSession(QString socket, QByteArray connectionName, Waits waits, StateSink sink,
                 std::function<void()> authenticated)
    : m_socket(std::move(socket))
    , m_name(std::move(connectionName))
    , m_waits(waits)
    , m_sink(std::move(sink))
    , m_authenticated(std::move(authenticated))
{
}

IkeSession::~IkeSession()
{
    terminate();
    join();
}

void IkeSession::start()
{
    m_thread = std::thread([this] { run(); });
}

void IkeSession::terminate()
{
    if (m_terminateRequested.exchange(true))
        return;
    // An initiation still waiting for charon's answer ends now; charon's
    // half-made SA goes with the termination that follows.
    m_control.interrupt();
    QMutexLocker locker(&m_mutex);
    m_terminated.wakeAll();
}

void IkeSession::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void IkeSession::deliver(IkeConnectionState state, IkeConnectionEnd end)
{
    m_state = state;
    if (!m_terminateRequested && m_sink)
        m_sink(state, end);
}

void IkeSession::run()
{
    if (const Status listening = registerForUpdowns(); listening)
        m_listener = std::thread([this] { listen(); });
    else
        qWarning().noquote() << "charon's events are not available:" << QString::fromStdString(listening.failure().text());

    deliver(IkeConnectionState::Connecting);
    QStringList log;
    const Result<ViciMessage> answer = initiate(log);
    authenticationOver();

    bool established = false;
    if (!m_terminateRequested) {
        if (answer) {
            established = true;
            if (!m_connected.exchange(true))
                deliver(IkeConnectionState::Connected);
        } else if (isAuthenticationFailure(log)) {
            qWarning().noquote() << "IKE authentication failed:" << log.join(QStringLiteral(" | ")).left(2000);
            deliver(IkeConnectionState::Down, IkeConnectionEnd::AuthenticationFailed);
        } else {
            // A silent server, or one that refused the proposals.
            qWarning().noquote() << "IKE initiation failed:" << QString::fromStdString(answer.failure().text())
                                 << log.join(QStringLiteral(" | ")).right(2000);
            deliver(IkeConnectionState::Down, IkeConnectionEnd::ServerNotResponding);
        }
    }

    // A failed initiation is over at once, as is a session that went down;
    // an established one stays until the termination.
    if (established) {
        QMutexLocker locker(&m_mutex);
        while (!m_terminateRequested && !m_wentDown)
            m_terminated.wait(&m_mutex);
    }
    cleanUp();
    m_state = IkeConnectionState::Down;
    m_ended = true;
    m_events.interrupt();
    if (m_listener.joinable())
        m_listener.join();
    m_finished = true;
}

Status IkeSession::registerForUpdowns()
{
    if (Status opened = m_events.open(m_socket, m_waits.commandMs); !opened)
        return opened;
    if (Status registered = m_events.registerEvent("ike-updown", m_waits.commandMs); !registered)
        return registered;
    return m_events.registerEvent("child-updown", m_waits.commandMs);
}

Result<ViciMessage> IkeSession::initiate(QStringList &log)
{
    if (m_terminateRequested)
        return Failure::system("VICI initiate", ECANCELED);
    // charon streams an initiation's log only to a connection registered for it.
    if (Status opened = m_control.open(m_socket, m_waits.commandMs); !opened)
        return opened.failure();
    if (Status registered = m_control.registerEvent("control-log", m_waits.commandMs); !registered)
        return registered.failure();
    ViciMessage request;
    request.add("child", m_name);
    request.add("ike", m_name);
    // charon's own wait ends before ours, so its answer says why.
    request.add("timeout", QByteArray::number(qMax(1000, m_waits.initiateMs - 2000)));
    request.add("init-limits", "no");
    request.add("loglevel", "1");
    return m_control.command("initiate", request, m_waits.initiateMs, [&log](const ViciPacket &packet) {
        if (packet.name == "control-log" && log.size() < 256)
            log << QString::fromUtf8(packet.message.value("msg").value_or(QByteArray()));
    });
}

void IkeSession::listen()
{
    while (!m_ended) {
        const Result<ViciPacket> packet = m_events.readPacket(500);
        if (packet) {
            handleEvent(*packet);
            continue;
        }
        if (!m_events.isOpen())
            return;
    }
}

void IkeSession::handleEvent(const ViciPacket &packet)
{
    if (packet.type != ViciPacket::Event || !packet.message.section(m_name))
        return;
    const bool up = packet.message.value("up") == QByteArray("yes");
    if (packet.name == "child-updown" && up) {
        // The SA's event may come before initiate's answer: the key leaves
        // charon before anyone hears Connected.
        authenticationOver();
        if (!m_connected.exchange(true))
            deliver(IkeConnectionState::Connected);
    } else if (packet.name == "ike-updown" && !up) {
        // The server went away (dead peer detection) or ended the session.
        if (m_connected.exchange(false))
            deliver(IkeConnectionState::Down, IkeConnectionEnd::SessionLost);
        QMutexLocker locker(&m_mutex);
        m_wentDown = true;
        m_terminated.wakeAll();
    }
}

void IkeSession::authenticationOver()
{
    // Either thread may come first; the other waits until the key is gone.
    if (m_authenticated)
        std::call_once(m_authenticationOver, m_authenticated);
}

void IkeSession::cleanUp()
{
    ViciConnection connection;
    if (const Status opened = connection.open(m_socket, m_waits.commandMs); !opened) {
        qWarning().noquote() << "charon is gone; nothing to unload:" << QString::fromStdString(opened.failure().text());
        return;
    }
    ViciMessage terminate;
    terminate.add("ike", m_name);
    terminate.add("force", "yes");
    terminate.add("timeout", QByteArray::number(m_waits.terminateMs));
    terminate.add("loglevel", "-1");
    // A connection that is down already has nothing to terminate: the unload says what counts.
    static_cast<void>(connection.command("terminate", terminate, m_waits.terminateMs + m_waits.commandMs));
    ViciMessage unload;
    unload.add("name", m_name);
    if (const Result<ViciMessage> unloaded = connection.command("unload-conn", unload, m_waits.commandMs); !unloaded)
        qWarning().noquote() << "charon did not unload the connection:" << QString::fromStdString(unloaded.failure().text());
}

} // namespace corvel::platform
