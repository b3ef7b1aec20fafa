/*
 * Runs each connection from request to end. connect() checks the request, gets a charon that
 * answers, loads the key and then the connection, and hands over to a session whose thread reports
 * back through a sink; terminate() moves the session to a list that pruneEnded() later joins. One
 * mutex guards the maps, the observer and the stop flag, and is released around calls to charon
 * and joins, which can take seconds. Keys are counted, as connections can share one.
 */
#include "platform/strongswan/ikeconnections.h"

#include <QDebug>

#include <cerrno>

#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/ikeconnectionprofile.h"
#include "platform/strongswan/ikesession.h"
#include "platform/strongswan/viciconnection.h"

namespace corvel::platform {

namespace {

// charon answers one command on a connection of its own.
Result<ViciMessage> runViciCommand(const QString &socket, const QByteArray &command, const ViciMessage &request,
                                   int waitMs)
{
    ViciConnection connection;
    if (Status opened = connection.open(socket, waitMs); !opened)
        return opened.failure();
    return connection.command(command, request, waitMs);
}

} // namespace

IkeConnections::IkeConnections(std::shared_ptr<CharonDaemon> daemon) : IkeConnections(std::move(daemon), Waits())
{
}

IkeConnections::IkeConnections(std::shared_ptr<CharonDaemon> daemon, Waits waits)
    : m_daemon(std::move(daemon)), m_waits(waits)
{
}

IkeConnections::~IkeConnections()
{
    shutdown();
}

void IkeConnections::setStateObserver(StateObserver observer)
{
    QMutexLocker locker(&m_mutex);
    m_observer = std::move(observer);
}

Result<IkeConnectionId> IkeConnections::connect(const IkeConnectionRequest &request)
{
    pruneEnded();
    const IkeClientIdentity &identity = request.identity;
    if (identity.privateKey.isEmpty() || identity.certificate.isEmpty() || identity.authorities.isEmpty()
        || !IkeConnectionProfile::isServerAddress(request.server))
        return Failure::system("IKE connect", EINVAL);
    {
        QMutexLocker locker(&m_mutex);
        if (m_shutDown)
            return Failure::refused("IKE connect", "the service stops");
        // A connection that went down still counts here until it is terminated; one in m_ending
        // does not.
        if (m_connections.size() >= kMaxConnections)
            return Failure::system("IKE connect", EBUSY);
    }
    const Result<QString> running = m_daemon->ensureRunning();
    if (!running)
        return running.failure();
    const QString socket = *running;
    // This counts one user of the key; each failure below gives it back, and a started session
    // does so through its callback.
    const Result<QByteArray> keyId = loadKey(socket, identity.privateKey);
    if (!keyId)
        return keyId.failure();

    IkeConnectionId id = 0;
    {
        QMutexLocker locker(&m_mutex);
        id = m_nextId++;
    }
    const QByteArray name = IkeConnectionProfile::connectionName(id);
    const std::optional<ViciMessage> connection = IkeConnectionProfile::loadConnMessage(
        name, request.server, IkeClientCredentials { identity.certificate, identity.authorities, *keyId });
    Result<ViciMessage> loaded = Failure::system("VICI load-conn", EINVAL);
    if (connection)
        loaded = runViciCommand(socket, "load-conn", *connection, m_waits.commandMs);
    if (!loaded) {
        releaseKey(socket, *keyId);
        return loaded.failure();
    }

    auto sink = [this, id](IkeConnectionState state, IkeConnectionEnd end) {
        // Copied under the mutex and called without it, so the observer can call state() or
        // ownerOf(), which lock it again.
        StateObserver observer;
        {
            QMutexLocker locker(&m_mutex);
            observer = m_observer;
        }
        if (observer)
            observer(id, state, end);
    };
    // The key is needed only to authenticate (no re-authentication is configured).
    auto authenticated = [this, socket, key = *keyId] { releaseKey(socket, key); };
    auto session = std::make_shared<IkeSession>(
        socket, name, IkeSession::Waits { m_waits.commandMs, m_waits.initiateMs, m_waits.terminateMs }, sink,
        authenticated);
    {
        QMutexLocker locker(&m_mutex);
        // The service began to stop meanwhile: its shutdown ends only what it found.
        if (m_shutDown) {
            // releaseKey() locks the mutex itself, and it is not recursive. The answer to the
            // unloading is ignored, as charon may be gone by now.
            locker.unlock();
            releaseKey(socket, *keyId);
            static_cast<void>(runViciCommand(socket, "unload-conn", ViciMessage().add("name", name), m_waits.commandMs));
            return Failure::refused("IKE connect", "the service stops");
        }
        // Held before it starts, so an observer told of the first state already finds the id.
        m_connections.insert(id, Held { session, request.ownerUserId });
    }
    session->start();
    return id;
}

Result<QByteArray> IkeConnections::loadKey(const QString &socket, const QByteArray &privateKey)
{
    ViciMessage request;
    request.add("type", "any");
    request.add("data", privateKey);
    const Result<ViciMessage> answer = runViciCommand(socket, "load-key", request, m_waits.commandMs);
    if (!answer)
        return answer.failure();
    const QByteArray keyId = answer->value("id").value_or(QByteArray());
    if (keyId.isEmpty())
        return Failure::system("VICI load-key", EPROTO);
    QMutexLocker locker(&m_mutex);
    // The same key loaded twice has one identifier: it stays while any connection needs it.
    ++m_keyUsers[keyId];
    return keyId;
}

// With two connections on one key the count is 2: the first release leaves 1 and the key stays,
// the second reaches 0 and unloads it. A key no longer counted was taken over by shutdown(), which
// unloads it itself.
void IkeConnections::releaseKey(const QString &socket, const QByteArray &keyId)
{
    {
        QMutexLocker locker(&m_mutex);
        const auto users = m_keyUsers.find(keyId);
        if (users == m_keyUsers.end())
            return;
        if (--users.value() > 0)
            return;
        m_keyUsers.erase(users);
    }
    unloadKey(socket, keyId);
}

// A failure is logged and goes no further, so it does not fail a connect or a shutdown.
void IkeConnections::unloadKey(const QString &socket, const QByteArray &keyId)
{
    ViciMessage request;
    request.add("id", keyId);
    if (const Result<ViciMessage> answer = runViciCommand(socket, "unload-key", request, m_waits.commandMs); !answer)
        qWarning().noquote() << "charon did not unload the client's key:"
                             << QString::fromStdString(answer.failure().text());
}

Status IkeConnections::terminate(IkeConnectionId id)
{
    pruneEnded();
    std::shared_ptr<IkeSession> session;
    {
        QMutexLocker locker(&m_mutex);
        // An unknown id takes out an empty entry, hence the null session; a second call for the
        // same id ends the same way.
        session = m_connections.take(id).session;
        if (session)
            m_ending.append(session);
    }
    if (!session)
        return Failure::system("IKE terminate", ENOENT);
    // The termination runs on the session's own thread.
    session->terminate();
    return {};
}

// The entry stays after the connection went down, until terminate() or shutdown() takes it out, so
// its last state can still be asked for.
std::optional<IkeConnectionState> IkeConnections::state(IkeConnectionId id) const
{
    QMutexLocker locker(&m_mutex);
    const auto held = m_connections.constFind(id);
    if (held == m_connections.cend())
        return std::nullopt;
    return held->session->state();
}

// Null rather than 0 for an id not held, as 0 is a user id of its own.
std::optional<std::uint32_t> IkeConnections::ownerOf(IkeConnectionId id) const
{
    QMutexLocker locker(&m_mutex);
    const auto held = m_connections.constFind(id);
    if (held == m_connections.cend())
        return std::nullopt;
    return held->owner;
}

bool IkeConnections::holdsAny() const
{
    QMutexLocker locker(&m_mutex);
    return !m_connections.isEmpty();
}

void IkeConnections::pruneEnded()
{
    QList<std::shared_ptr<IkeSession>> done;
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = m_ending.begin(); it != m_ending.end();) {
            if ((*it)->isFinished()) {
                done.append(*it);
                it = m_ending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<IkeSession> &session : done)
        session->join();
}

void IkeConnections::beginShutdown()
{
    {
        QMutexLocker locker(&m_mutex);
        m_shutDown = true;
    }
    // The daemon's close() takes no mutex, so it reaches a connect() now waiting in
    // ensureRunning().
    m_daemon->close();
}

// Can run again, as the destructor does after an explicit call: the second run finds the lists
// empty.
void IkeConnections::shutdown()
{
    QList<std::shared_ptr<IkeSession>> sessions;
    {
        QMutexLocker locker(&m_mutex);
        m_shutDown = true;
        for (const Held &held : std::as_const(m_connections))
            sessions.append(held.session);
        sessions += m_ending;
        m_connections.clear();
        m_ending.clear();
        m_observer = nullptr;
    }
    // All are told first and joined after, so their endings overlap: 64 sessions of 3 s each can
    // take about 3 s, not 192.
    for (const std::shared_ptr<IkeSession> &session : sessions)
        session->terminate();
    // Each session lets its key go when its authentication is over.
    for (const std::shared_ptr<IkeSession> &session : sessions)
        session->join();
    QList<QByteArray> keys;
    {
        QMutexLocker locker(&m_mutex);
        // What is left can belong to a connect() caught between loading its key and being held;
        // with the count gone, its own releaseKey() does nothing.
        keys = m_keyUsers.keys();
        m_keyUsers.clear();
    }
    const QString socket = m_daemon->socketPath();
    // Matters most with the machine's charon, which runs on after stop() and would keep the keys.
    if (!socket.isEmpty()) {
        for (const QByteArray &keyId : std::as_const(keys))
            unloadKey(socket, keyId);
    }
    // Comes last, as the terminations and the unloading need charon running.
    m_daemon->stop();
}

} // namespace corvel::platform
