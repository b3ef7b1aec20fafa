#pragma once

#include "service/network/watcher/networkwatcherimpl.h"

namespace corvel {

namespace platform {
class NetlinkChanges;
class LogindSleep;
class WifiChanges;
} // namespace platform

// Network changes from the kernel's rtnetlink reports (links, addresses,
// default routes) and from NetworkManager's Wi-Fi devices, wake-ups from
// logind. A source that is not there is logged once; the others carry on.
class LinuxNetworkWatcher : public NetworkWatcherImpl
{
    Q_OBJECT

public:
    explicit LinuxNetworkWatcher(QObject *parent = nullptr);
    ~LinuxNetworkWatcher() override;

    void initialize() override;

private:
    void reportChange();

    platform::NetlinkChanges *m_netlink = nullptr;
    platform::LogindSleep *m_sleep = nullptr;
    platform::WifiChanges *m_wifi = nullptr;
};

} // namespace corvel
