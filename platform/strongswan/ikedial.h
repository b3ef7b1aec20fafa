#pragma once

#include <QByteArray>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/remoteaccess/remoteaccess.h"
#include "platform/strongswan/viciconnection.h"

namespace corvel::platform {

// One dial of a loaded connection on a thread of its own: initiates it,
// turns charon's answers and events into dial states, and terminates and
// unloads the connection on hang-up, or by itself once the dial failed or
// the session went down.
class IkeDial
{
public:
    using StateSink = std::function<void(std::uint32_t state, std::uint32_t error)>;

    struct Waits
    {
        int commandMs = 5000;
        int initiateMs = 25000;
        int terminateMs = 3000;
    };

    // Whether charon's log of a failed initiation tells of a refused
    // certificate, on either side.
    static bool isAuthenticationFailure(const QStringList &log);

    // authenticated: called once on the dial's thread when the
    // authentication is over, whatever its outcome.
    IkeDial(QString socket, QByteArray connectionName, Waits waits, StateSink sink,
            std::function<void()> authenticated = {});
    // Hangs up and waits for the thread.
    ~IkeDial();
    IkeDial(const IkeDial &) = delete;
    IkeDial &operator=(const IkeDial &) = delete;

    void start();
    // Answers at once; the thread terminates and unloads the connection.
    void hangUp();
    // Waits for the thread's end.
    void join();
    // True once the thread has unloaded the connection and is ending.
    bool isFinished() const { return m_finished; }

private:
    void run();
    // The events connection, registered for the SA's coming and going.
    Status registerForUpdowns();
    // charon's answer to the initiation; its log lines go to `log`.
    Result<ViciMessage> initiate(QStringList &log);
    void listen();
    void handleEvent(const ViciPacket &packet);
    void deliver(std::uint32_t state, std::uint32_t error = 0);
    void cleanUp();
    // Lets the client key leave charon, once, whichever thread learns first that authentication is over.
    void authenticationOver();

    const QString m_socket;
    const QByteArray m_name;
    const Waits m_waits;
    const StateSink m_sink;
    const std::function<void()> m_authenticated;

    QMutex m_mutex;
    QWaitCondition m_hungUp;
    std::atomic<bool> m_hangUpRequested = false;
    std::atomic<bool> m_connected = false;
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
