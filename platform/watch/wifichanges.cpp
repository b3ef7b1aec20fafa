#include "platform/watch/wifichanges.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace corvel::platform {

WifiChanges::WifiChanges(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
}

Status WifiChanges::start()
{
    if (!m_bus.isConnected())
        return Failure::refused("system bus", m_bus.lastError().message().toStdString());
    // Every device's properties: an empty path matches them all.
    if (!m_bus.connect(kService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QDBusMessage)))) {
        return Failure::refused("PropertiesChanged", m_bus.lastError().message().toStdString());
    }
    const QDBusReply<bool> present = m_bus.interface()->isServiceRegistered(kService);
    if (!present.isValid() || !present.value())
        return Failure::refused("NetworkManager", "NetworkManager is not on the system bus");
    return {};
}

void WifiChanges::propertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != kWirelessInterface)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    const auto it = changed.constFind(QStringLiteral("ActiveAccessPoint"));
    if (it == changed.cend())
        return;
    const QString accessPoint = qdbus_cast<QDBusObjectPath>(*it).path();
    // Leaving a network ("/") is no network joined, and coming back to the
    // access point it left is no other network.
    if (accessPoint == QLatin1String("/"))
        return;
    QString &last = m_accessPoints[message.path()];
    if (accessPoint == last)
        return;
    last = accessPoint;
    emit accessPointChanged();
}

} // namespace corvel::platform
