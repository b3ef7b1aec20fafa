/*
 * Notes from the environment whether systemd expects reports, and sends them as lines through
 * sd_notify.
 */
#include "platform/service/systemdnotifier.h"

#include <systemd/sd-daemon.h>

#include <cerrno>

namespace corvel {

SystemdNotifier SystemdNotifier::fromEnvironment()
{
    return SystemdNotifier(qEnvironmentVariableIsSet("NOTIFY_SOCKET"));
}

SystemdNotifier SystemdNotifier::none()
{
    return SystemdNotifier(false);
}

bool SystemdNotifier::startedBySystemd() const
{
    return started;
}

platform::Status SystemdNotifier::notify(const QByteArrayList &lines) const
{
    // sd_notify returns the error as a negative errno, hence the sign change below. The 0 keeps
    // NOTIFY_SOCKET in the environment for later calls.
    const int sent = ::sd_notify(0, lines.join('\n').constData());
    if (sent < 0)
        return platform::Failure::system("sd_notify", -sent);
    // No socket in the environment: nothing was sent.
    if (sent == 0)
        return platform::Failure::system("sd_notify", ENOTCONN);
    return {};
}

QByteArray SystemdNotifier::statusLine(const QString &text)
{
    // A line break would start another assignment in the datagram, so each becomes a space.
    return QByteArrayLiteral("STATUS=") + text.toUtf8().replace('\n', ' ');
}

QByteArray SystemdNotifier::extendTimeoutLine(std::chrono::microseconds time)
{
    return QByteArrayLiteral("EXTEND_TIMEOUT_USEC=") + QByteArray::number(qint64(time.count()));
}

} // namespace corvel
