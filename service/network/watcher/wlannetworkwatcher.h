#pragma once

#include "platform/wlan/wlanclient.h"
#include "service/network/watcher/networkwatcherimpl.h"

namespace corvel {

namespace platform {
class PowerEventSource;
}

// Wireless network changes from a wireless client's notifications (the
// access point joined and how it is secured), and resume from sleep from a
// power-event source. The service watches this machine with
// LinuxNetworkWatcher; this one runs on the sources it is given.
class WlanNetworkWatcher : public NetworkWatcherImpl
{
    Q_OBJECT

public:
    WlanNetworkWatcher(platform::WlanClient &wlan, platform::PowerEventSource &power, QObject *parent = nullptr);
    // Closing the WLAN handle ends the notifications.
    ~WlanNetworkWatcher() override;

    void initialize() override;

    // "AA-BB-CC-DD-EE-FF\n" of the access point's BSSID.
    static QString networkId(const QByteArray &bssid);

private:
    static void wlanCallback(const platform::WlanNotification &notification, void *context);
    void processWlan(const platform::WlanNotification &notification);
    bool watchWlan();
    void watchPower();
    void powerBroadcast(std::uint32_t powerEvent);

    platform::WlanClient &wlan;
    platform::PowerEventSource &power;
    platform::WlanClient::Handle wlanHandle = 0;
    bool wlanOpen = false;
    // Only the notification thread touches it once watching began.
    QString lastNetworkId;
};

} // namespace corvel
