#include "platform/watch/logindsleep.h"

namespace corvel::platform {

LogindSleep::LogindSleep(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_logind(bus, kService)
{
}

Status LogindSleep::start()
{
    if (!m_bus.isConnected())
        return Failure::refused("system bus", m_bus.lastError().message().toStdString());
    // From any sender, as naming logind would have Qt ask the bus for its
    // owner and wait; the sender is checked on arrival instead.
    if (!m_bus.connect(QString(), kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool, QDBusMessage)))) {
        return Failure::refused("PrepareForSleep", m_bus.lastError().message().toStdString());
    }
    return m_logind.start();
}

void LogindSleep::prepareForSleep(bool sleeping, const QDBusMessage &message)
{
    // Only logind's own name may send it: on the system bus no one else can hold it.
    if (!sleeping && m_logind.isOwner(message.service()))
        emit resumed();
}

} // namespace corvel::platform
