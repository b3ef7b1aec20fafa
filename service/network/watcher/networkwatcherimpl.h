#pragma once

#include <QObject>
#include <QString>

#include <atomic>

namespace corvel {

// A platform's watching of networks and power.
class NetworkWatcherImpl : public QObject
{
    Q_OBJECT

public:
    enum TransportType {
        TransportType_Unknown = 0,
        TransportType_Ethernet = 1,
        TransportType_WiFi = 2,
        TransportType_Cellular = 3,
        TransportType_Other = 4,
        TransportType_None = 5,
    };
    Q_ENUM(TransportType)

    using QObject::QObject;

    virtual void initialize() = 0;
    virtual void start() { active = true; }
    virtual void stop() { active = false; }
    bool isActive() const { return active; }

signals:
    void unsecuredNetwork(const QString &networkName, const QString &networkId);
    void networkChanged(const QString &newBSSID);
    void wakeup();

private:
    // Read on the threads notifications arrive on.
    std::atomic<bool> active = false;
};

} // namespace corvel
