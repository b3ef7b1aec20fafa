#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>

#include "platform/faults/result.h"
#include "platform/watch/busnameowner.h"

namespace corvel::platform {

// NetworkManager's word that a Wi-Fi device joined another access point, on
// the system bus.
class WifiChanges : public QObject
{
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
    static inline const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");

    explicit WifiChanges(const QDBusConnection &bus, QObject *parent = nullptr);

    // Done once listening on the bus, else why there will be no reports, in
    // the bus's words. Waits for no answer of the bus: whether NetworkManager
    // is there comes later from networkManager() (listening goes on where it
    // may still come).
    Status start();
    const BusNameOwner &networkManager() const { return m_networkManager; }

signals:
    void accessPointChanged();

private slots:
    void propertiesChanged(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    BusNameOwner m_networkManager;
    // The access point each device joined last.
    QHash<QString, QString> m_accessPoints;
};

} // namespace corvel::platform
