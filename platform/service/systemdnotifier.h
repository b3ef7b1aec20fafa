#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <chrono>

#include "platform/faults/result.h"

namespace corvel {

// The service's reports to systemd on the notification socket systemd gives
// a Type=notify unit (NOTIFY_SOCKET): one datagram of "NAME=value" lines per
// notification, as systemd reads them (READY=1, STOPPING=1, STATUS=...,
// EXTEND_TIMEOUT_USEC=...).
class SystemdNotifier
{
public:
    // The socket systemd gave this process, if any, taken out of the
    // environment: the programs the service starts (OpenVPN among them)
    // must not report on it as if they were the service.
    static SystemdNotifier fromEnvironment();
    // A path, or an abstract name written with a leading "@"; empty: none.
    explicit SystemdNotifier(QByteArray socketName);

    // Whether systemd started this process as a Type=notify service.
    bool startedBySystemd() const;
    platform::Status notify(const QByteArrayList &lines) const;

    // The status systemd shows for the unit, on one line.
    static QByteArray statusLine(const QString &text);
    // Gives the current state (the stop) this much longer from now on.
    static QByteArray extendTimeoutLine(std::chrono::microseconds time);

private:
    QByteArray socketName;
};

} // namespace corvel
