#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>

#include "platform/network/socketcontrol.h"

namespace libssh {

// Ends a blocking library call that has made no progress for too long by
// shutting its socket down, which makes every pending read or write fail.
// Lives on the waiting thread; touch() may be called from any thread.
class InactivityWatchdog : public QObject
{
    Q_OBJECT
public:
    InactivityWatchdog(std::chrono::milliseconds limit, int socketFd,
                       corvel::SocketControl &sockets = corvel::SocketControl::system(), QObject *parent = nullptr);

    void touch();
    bool hasFired() const { return m_fired.load(); }
    // False when there was nothing to watch: no socket or no limit.
    bool isWatching() const { return m_timer.isActive(); }

signals:
    void fired();

private:
    void check();
    static qint64 nowMs();

    const std::chrono::milliseconds m_limit;
    const int m_socketFd;
    corvel::SocketControl &m_sockets;
    std::atomic<qint64> m_lastProgressMs;
    std::atomic<bool> m_fired{false};
    QTimer m_timer;
};

} // namespace libssh
