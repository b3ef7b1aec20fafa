#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <chrono>

#include "platform/faults/result.h"

namespace corvel {

// The service's reports to systemd on the notification socket systemd gives
// a Type=notify unit (NOTIFY_SOCKET), through libsystemd's sd_notify: one
// datagram of "NAME=value" lines per notification (READY=1, STOPPING=1,
// STATUS=..., EXTEND_TIMEOUT_USEC=...).
class SystemdNotifier
{
public:
    // As systemd started this process. The socket stays in the environment,
    // where sd_notify reads it; the programs the service starts (OpenVPN
    // among them) get an environment without it (childProcessEnvironment),
    // so none reports as if it were the service.
    static SystemdNotifier fromEnvironment();
    // A process systemd did not start as a Type=notify service.
    static SystemdNotifier none();

    // Whether systemd started this process as a Type=notify service.
    bool startedBySystemd() const;
    platform::Status notify(const QByteArrayList &lines) const;

    // The status systemd shows for the unit, on one line.
    static QByteArray statusLine(const QString &text);
    // Gives the current state (the stop) this much longer from now on.
    static QByteArray extendTimeoutLine(std::chrono::microseconds time);

private:
    explicit SystemdNotifier(bool started) : started(started) {}

    bool started = false;
};

} // namespace corvel
