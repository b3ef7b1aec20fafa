#pragma once

#include <QObject>

#include <atomic>

namespace corvel {

// A platform's watching of networks and power.
class NetworkWatcherImpl : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void initialize() = 0;
    virtual void start() { active = true; }
    virtual void stop() { active = false; }
    bool isActive() const { return active; }

signals:
    void networkChanged();
    void wakeup();

private:
    // Read on the threads notifications arrive on.
    std::atomic<bool> active = false;
};

} // namespace corvel
