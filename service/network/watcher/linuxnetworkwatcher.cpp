#include "service/network/watcher/linuxnetworkwatcher.h"

#include <QDBusConnection>

#include "common/logging/classloggers.h"
#include "platform/watch/logindsleep.h"
#include "platform/watch/netlinkchanges.h"
#include "platform/watch/wifichanges.h"

namespace corvel {

LinuxNetworkWatcher::LinuxNetworkWatcher(QObject *parent) : NetworkWatcherImpl(parent)
{
}

LinuxNetworkWatcher::~LinuxNetworkWatcher() = default;

void LinuxNetworkWatcher::initialize()
{
    Logger &log = class_loggers::networkWatcher;
    m_netlink = new platform::NetlinkChanges(this);
    connect(m_netlink, &platform::NetlinkChanges::changed, this, &LinuxNetworkWatcher::reportChange);
    if (const platform::Status started = m_netlink->start(); !started)
        log.warning() << "No link, address or route changes:" << started.failure();

    const QDBusConnection bus = QDBusConnection::systemBus();
    m_sleep = new platform::LogindSleep(bus, this);
    connect(m_sleep, &platform::LogindSleep::resumed, this, [this] {
        if (isActive())
            emit wakeup();
    });
    if (const platform::Status started = m_sleep->start(); !started)
        log.warning() << "No wake-up events:" << started.failure();

    m_wifi = new platform::WifiChanges(bus, this);
    connect(m_wifi, &platform::WifiChanges::accessPointChanged, this, &LinuxNetworkWatcher::reportChange);
    if (const platform::Status started = m_wifi->start(); !started)
        log.info() << "No Wi-Fi changes:" << started.failure();
}

void LinuxNetworkWatcher::reportChange()
{
    if (isActive())
        emit networkChanged();
}

} // namespace corvel
