#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/faults/result.h"

class QSocketNotifier;

namespace corvel {

// Notices a VLESS server that has gone away while the Xray tunnel stands:
// VLESS has no liveness of its own, so without this the window says
// "Connected" for as long as the core keeps failing. Every interval one TCP
// connect to the server's address and port leaves outside the tunnel, from a
// socket bound to the link the core reaches the server by (the kill switch
// lets the server through there), and is closed as soon as it is
// established, without a byte sent. A refusal, or no answer by the next
// attempt, is one failure; a number of them in a row means the server is
// gone. One established connect clears the count.
class XrayServerWatch : public QObject
{
    Q_OBJECT
public:
    struct Target
    {
        QHostAddress address;
        quint16 port = 0;
        QString link; // the link's name, as SO_BINDTODEVICE takes it
    };

    // Opens a non-blocking socket on the target's link and begins its
    // connect; the socket, whose end the watch waits for, or why not. A
    // failed "connect" is an attempt the server failed; any other failure
    // means the link cannot be used and nothing is watched.
    using Connector = std::function<platform::Result<int>(const Target &)>;

    struct Options
    {
        int intervalMs = 5000;
        int failureLimit = 3;
        Connector connector; // empty: connectThroughLink
    };

    // The system's connector: a TCP socket bound to the link with
    // SO_BINDTODEVICE (an unprivileged process may do that on a socket not
    // yet bound), connecting without blocking.
    static platform::Result<int> connectThroughLink(const Target &target);

    explicit XrayServerWatch(QObject *parent = nullptr);
    ~XrayServerWatch() override;

    void setOptions(const Options &options) { m_options = options; }

    // Begins watching with a first attempt; false, with a log line, when the
    // link cannot be used: then nothing is watched.
    bool start(const Target &target);
    void stop();
    bool isWatching() const { return m_timer.isActive(); }
    bool hasPendingAttempt() const { return m_socket >= 0; }
    int consecutiveFailures() const { return m_failures; }

signals:
    // Each attempt's end: whether the server answered, and the failures in a row since.
    void attemptFinished(bool reached, int consecutiveFailures);
    // The failure limit was reached; the watch has stopped.
    void serverLost();

private:
    void beginAttempt();
    void onConnectSettled();
    void finishAttempt(bool reached);
    void closeAttempt();

    Options m_options;
    Target m_target;
    QTimer m_timer;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_failures = 0;
    quint64 m_generation = 0;
};

} // namespace corvel
