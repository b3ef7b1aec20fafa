#pragma once

#include <QMap>
#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

#include "platform/faults/result.h"
#include "platform/strongswan/ikeconnection.h"

namespace corvel::platform {

class CharonDaemon;
class IkeSession;

// The service's IKEv2 connections in charon over VICI. A connect loads the
// client's key and the connection and initiates it on a thread of its own;
// charon's answers and events become the connection's states. The key leaves
// charon once the connection's authentication is over, whatever its
// outcome; a termination ends the SA and unloads the connection. Any thread:
// a connect waits for charon on its caller's thread.
class IkeConnections
{
public:
    // Each connection's states, on the connection's own thread.
    using StateObserver = std::function<void(IkeConnectionId, IkeConnectionState, IkeConnectionEnd)>;

    struct Waits
    {
        int commandMs = 5000;   // for charon's answer to one command
        int initiateMs = 25000; // for an initiation, within the client's connect time-out
        int terminateMs = 3000; // for a termination
    };

    // The most connections held at once, whoever holds them.
    static constexpr int kMaxConnections = 64;

    explicit IkeConnections(std::shared_ptr<CharonDaemon> daemon);
    IkeConnections(std::shared_ptr<CharonDaemon> daemon, Waits waits);
    ~IkeConnections();
    IkeConnections(const IkeConnections &) = delete;
    IkeConnections &operator=(const IkeConnections &) = delete;

    void setStateObserver(StateObserver observer);

    // Loads the key and the connection and starts the initiation; its
    // states follow on the observer. The failed call with charon's words or
    // errno when nothing was started; nothing stays loaded then.
    Result<IkeConnectionId> connect(const IkeConnectionRequest &request);
    // Ends the SA and unloads the connection on its own thread; the caller
    // does not wait. ENOENT for a connection not held.
    Status terminate(IkeConnectionId id);
    // Null for a connection not held.
    std::optional<IkeConnectionState> state(IkeConnectionId id) const;
    std::optional<std::uint32_t> ownerOf(IkeConnectionId id) const;
    // Whether any connection is held (made and not terminated), whoever holds it.
    bool holdsAny() const;

    // From now on nothing new is loaded, and a start of charon under way
    // gives up at once; what runs is left to shutdown().
    void beginShutdown();
    // Terminates every connection, unloads every key loaded here and ends
    // our own charon, which is gone when this returns.
    void shutdown();

private:
    struct Held
    {
        std::shared_ptr<IkeSession> session;
        std::uint32_t owner = 0;
    };

    Result<QByteArray> loadKey(const QString &socket, const QByteArray &privateKey);
    // The key leaves charon once no connection authenticating needs it.
    void releaseKey(const QString &socket, const QByteArray &keyId);
    void unloadKey(const QString &socket, const QByteArray &keyId);
    // Joins the terminated sessions whose threads are done.
    void pruneEnded();

    std::shared_ptr<CharonDaemon> m_daemon;
    Waits m_waits;
    mutable QMutex m_mutex;
    QMap<IkeConnectionId, Held> m_connections;
    // Terminated, still ending on their own threads.
    QList<std::shared_ptr<IkeSession>> m_ending;
    // The keys loaded here, with the number of connections still authenticating with each.
    QMap<QByteArray, int> m_keyUsers;
    StateObserver m_observer;
    IkeConnectionId m_nextId = 1;
    bool m_shutDown = false;
};

} // namespace corvel::platform
