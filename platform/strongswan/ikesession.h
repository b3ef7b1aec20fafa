#pragma once

#include <QByteArray>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/strongswan/ikeconnection.h"
#include "platform/strongswan/viciconnection.h"

namespace corvel::platform {

// One loaded connection on a thread of its own: initiates it, turns
// charon's answers and events into its states, and terminates and unloads
// it on termination, or by itself once the initiation failed or the session went
// down.
class IkeSession
{
public:
    using StateSink = std::function<void(IkeConnectionState state, IkeConnectionEnd end)>;

    struct Waits
    {
        int commandMs = 5000;
        int initiateMs = 25000;
        int terminateMs = 3000;
    };

    // Whether charon's log of a failed initiation tells of a refused
    // certificate, on either side.
    static bool isAuthenticationFailure(const QStringList &log);

    // authenticated: called once on the session's thread when the
    // authentication is over, whatever its outcome.
    IkeSession(QString socket, QByteArray connectionName, Waits waits, StateSink sink,
            std::function<void()> authenticated = {});
    // Terminates and waits for the thread.
    ~IkeSession();
    IkeSession(const IkeSession &) = delete;
    IkeSession &operator=(const IkeSession &) = delete;

    void start();
    // Answers at once; the thread terminates and unloads the connection.
    void terminate();
    // Waits for the thread's end.
    void join();
    // True once the thread has unloaded the connection and is ending.
    bool isFinished() const { return m_finished; }
    IkeConnectionState state() const { return m_state; }

private:
    void run();
    // The events connection, registered for the SA's coming and going.
    Status registerForUpdowns();
    // charon's answer to the initiation; its log lines go to `log`.
    Result<ViciMessage> initiate(QStringList &log);
    void listen();
    void handleEvent(const ViciPacket &packet);
    void deliver(IkeConnectionState state, IkeConnectionEnd end = IkeConnectionEnd::None);
    void cleanUp();
    // Lets the client key leave charon, once, whichever thread learns first that authentication is over.
    void authenticationOver();

    const QString m_socket;
    const QByteArray m_name;
    const Waits m_waits;
    const StateSink m_sink;
    const std::function<void()> m_authenticated;

    QMutex m_mutex;
    QWaitCondition m_terminated;
    std::atomic<bool> m_terminateRequested = false;
    std::atomic<bool> m_connected = false;
    std::atomic<IkeConnectionState> m_state = IkeConnectionState::Connecting;
    std::once_flag m_authenticationOver;
    std::atomic<bool> m_wentDown = false;
    std::atomic<bool> m_ended = false;
    std::atomic<bool> m_finished = false;
    ViciConnection m_control;
    ViciConnection m_events;
    std::thread m_thread;
    std::thread m_listener;
};

} // namespace corvel::platform
