#pragma once

#include <QObject>

#include <functional>

namespace corvel {

class NetworkWatcherImpl;

// Tells the client that the machine joined another network or woke from
// sleep: the tunnel's sockets are dead then and it reconnects at once.
class NetworkWatcher : public QObject
{
    Q_OBJECT

public:
    // The platform's watcher, made as the watcher's child at initialize.
    using ImplFactory = std::function<NetworkWatcherImpl *(QObject *parent)>;

    explicit NetworkWatcher(ImplFactory makeImpl, QObject *parent = nullptr);
    ~NetworkWatcher() override;

    // Once, when the service's channel is up.
    void initialize();
    bool isActive() const { return active; }

signals:
    void networkChanged();
    void wakeup();

private:
    ImplFactory makeImpl;
    bool active = false;
    NetworkWatcherImpl *impl = nullptr;
};

} // namespace corvel
