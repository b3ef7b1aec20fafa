#include "platform/watch/wifichanges.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace corvel::platform {

WifiChanges::WifiChanges(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_networkManager(bus, kService)
{
}

Status WifiChanges::start()
{
    if (!m_bus.isConnected())
        return Failure::refused("system bus", m_bus.lastError().message().toStdString());
    // Every Wi-Fi device's properties: an empty path matches them all, the
    // first argument names the interface. From any sender, as naming
    // NetworkManager would have Qt ask the bus for its owner and wait; the
    // sender is checked on arrival instead.
    if (!m_bus.connect(QString(), QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), { kWirelessInterface }, QString(), this,
                       SLOT(propertiesChanged(QDBusMessage)))) {
        return Failure::refused("PropertiesChanged", m_bus.lastError().message().toStdString());
    }
    return m_networkManager.start();
}

void WifiChanges::propertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (!m_networkManager.isOwner(message.service()) || arguments.size() < 2
        || arguments.at(0).toString() != kWirelessInterface)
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
