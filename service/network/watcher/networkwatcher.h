#pragma once

#include <QObject>

#include <functional>

namespace corvel {

namespace platform {
class PowerEventSource;
class WlanClient;
} // namespace platform

class NetworkWatcherImpl;

// Tells the client that the machine joined another wireless network or woke
// from sleep: the tunnel's sockets are dead then and it reconnects at once.
class NetworkWatcher : public QObject
{
    Q_OBJECT

public:
    // The platform's watcher, made as the watcher's child at initialize.
    using ImplFactory = std::function<NetworkWatcherImpl *(QObject *parent)>;

    // The WlanNetworkWatcher on these wireless-client and power sources.
    NetworkWatcher(platform::WlanClient &wlan, platform::PowerEventSource &power, QObject *parent = nullptr);
    explicit NetworkWatcher(ImplFactory makeImpl, QObject *parent = nullptr);
    ~NetworkWatcher() override;

    // Once, when the service's channel is up.
    void initialize();
    bool isActive() const { return active; }

signals:
    void networkChanged();
    void wakeup();

private:
    void unsecuredNetwork(const QString &networkName, const QString &networkId);

    ImplFactory makeImpl;
    bool active = false;
    // Nothing turns it on yet.
    bool reportUnsecuredNetworks = false;
    NetworkWatcherImpl *impl = nullptr;
};

} // namespace corvel
