#include "platform/watch/logindsleep.h"

#include <QDBusConnectionInterface>

namespace corvel::platform {

LogindSleep::LogindSleep(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
}

Status LogindSleep::start()
{
    if (!m_bus.isConnected())
        return Failure::refused("system bus", m_bus.lastError().message().toStdString());
    // Only logind's own name may send it: on the system bus no one else can hold it.
    if (!m_bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)))) {
        return Failure::refused("PrepareForSleep", m_bus.lastError().message().toStdString());
    }
    const QDBusReply<bool> present = m_bus.interface()->isServiceRegistered(kService);
    if (!present.isValid() || !present.value())
        return Failure::refused("logind", "logind is not on the system bus");
    return {};
}

void LogindSleep::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit resumed();
}

} // namespace corvel::platform
