#pragma once

#include "service/network/watcher/networkwatcherimpl.h"

namespace corvel {

namespace platform {
class NetlinkChanges;
class LogindSleep;
class SystemBusAnswer;
class WifiChanges;
} // namespace platform

// Network changes from the kernel's rtnetlink reports (links, addresses,
// default routes) and from NetworkManager's Wi-Fi devices, wake-ups from
// logind. A source that is not there is logged once; the others carry on.
// Nothing waits for the system bus: a bus that does not answer holds
// neither the service's start nor its other work.
class LinuxNetworkWatcher : public NetworkWatcherImpl
{
    Q_OBJECT

public:
    explicit LinuxNetworkWatcher(QObject *parent = nullptr);
    ~LinuxNetworkWatcher() override;

    void initialize() override;

private:
    void watchBus();
    void reportChange();

    platform::NetlinkChanges *m_netlink = nullptr;
    platform::SystemBusAnswer *m_busAnswer = nullptr;
    platform::LogindSleep *m_sleep = nullptr;
    platform::WifiChanges *m_wifi = nullptr;
};

} // namespace corvel
