/*
 * Turns two event sources into signals: wireless notifications become networkChanged and
 * unsecuredNetwork, power events become wakeup. initialize() sets up both, and a failure to set up
 * the first does not keep the second from being tried. A wireless notification enters through the
 * static callback, which finds the object through its context pointer, and is filtered by state,
 * source and code before the current connection is queried. The handle opened during setup serves
 * those queries until the destructor closes it.
 */
#include "service/network/watcher/wlannetworkwatcher.h"

#include "common/logging/classloggers.h"
#include "common/utils/errnotext.h"
#include "platform/power/powereventsource.h"

namespace corvel {

namespace {

constexpr std::uint32_t kWlanClientVersion = 2;
const QString kPowerMonitorClass = QStringLiteral("PowerMonitorClass");

Logger &logger()
{
    return class_loggers::wlanNetworkWatcher;
}

} // namespace

WlanNetworkWatcher::WlanNetworkWatcher(platform::WlanClient &wlan, platform::PowerEventSource &power,
                                       QObject *parent)
    : NetworkWatcherImpl(parent)
    , wlan(wlan)
    , power(power)
{
}

WlanNetworkWatcher::~WlanNetworkWatcher()
{
    if (wlanOpen)
        wlan.close(wlanHandle);
}

QString WlanNetworkWatcher::networkId(const QByteArray &bssid)
{
    QString id;
    for (qsizetype i = 0; i < 6; ++i) {
        // A short BSSID is filled up with zero bytes and a longer one is cut at six: the two bytes
        // 0A 1B give "0A-1B-00-00-00-00" and the line feed.
        const quint8 byte = i < bssid.size() ? quint8(bssid.at(i)) : 0;
        id += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        id += i < 5 ? QLatin1Char('-') : QLatin1Char('\n');
    }
    return id;
}

void WlanNetworkWatcher::initialize()
{
    logger().debug() << "initialize";
    // A machine without a wireless service still sleeps and wakes.
    watchWlan();
    watchPower();
}

bool WlanNetworkWatcher::watchWlan()
{
    std::uint32_t error = wlan.open(kWlanClientVersion, &wlanHandle);
    if (error) {
        ErrnoText::logError(QStringLiteral("Failed to open the WLAN handle"), int(error));
        return false;
    }
    // Set before the registration is tried, so that the destructor closes the handle even when
    // registering fails.
    wlanOpen = true;
    error = wlan.registerNotification(wlanHandle, platform::wlan::NotificationSourceMsm, true,
                                      &WlanNetworkWatcher::wlanCallback, this);
    if (error) {
        ErrnoText::logError(QStringLiteral("Failed to register a wlan callback"), int(error));
        return false;
    }
    return true;
}

void WlanNetworkWatcher::watchPower()
{
    if (!power.registerMonitorClass(kPowerMonitorClass)) {
        logger().error() << "Failed to register the power monitor's class.";
        return;
    }
    // The window is created from the class registered above, so that step has to succeed first.
    const bool created = power.createMonitorWindow(kPowerMonitorClass, QStringLiteral("Power Monitor"), this,
                                                   [this](std::uint32_t powerEvent) { powerBroadcast(powerEvent); });
    if (created)
        logger().debug() << "callback registered";
    else
        logger().error() << "Failed to create the power monitor.";
}

void WlanNetworkWatcher::powerBroadcast(std::uint32_t powerEvent)
{
    // An automatic resume alone may be a scheduled wake with nobody at the machine.
    if (powerEvent == platform::power_event::ResumeSuspend)
        emit wakeup();
}

void WlanNetworkWatcher::wlanCallback(const platform::WlanNotification &notification, void *context)
{
    logger().debug() << "Callback";
    static_cast<WlanNetworkWatcher *>(context)->processWlan(notification);
}

void WlanNetworkWatcher::processWlan(const platform::WlanNotification &notification)
{
    logger().debug() << "Processing wlan data";
    // The callback is registered in initialize(), so notifications can arrive before start() sets
    // the flag; they are dropped, not kept for later.
    if (!isActive()) {
        logger().debug() << "The watcher is off";
        return;
    }
    if (notification.source != platform::wlan::NotificationSourceMsm) {
        logger().debug() << "The wlan source is not MSM";
        return;
    }
    if (notification.code != platform::wlan::MsmConnected) {
        logger().debug() << "Wlan unprocessed code: " << QString::number(notification.code);
        return;
    }

    platform::WlanConnectionAttributes *attributes = nullptr;
    const std::uint32_t error = wlan.queryCurrentConnection(wlanHandle, notification.interfaceGuid, &attributes);
    if (error || !attributes) {
        ErrnoText::logError(QStringLiteral("Failed to query the interface"), int(error));
        return;
    }

    const QString id = networkId(attributes->bssid);
    // Joining the same access point again is not announced as a change, but the security check
    // below still runs and can emit unsecuredNetwork again.
    if (id != lastNetworkId) {
        emit networkChanged(id);
        lastNetworkId = id;
    }

    const std::uint32_t cipher = attributes->cipherAlgorithm;
    const bool wep = cipher == platform::wlan::CipherAlgoWep40 || cipher == platform::wlan::CipherAlgoWep104
        || cipher == platform::wlan::CipherAlgoWep;
    // Passing takes both an authentication other than open and a cipher other than WEP: an open
    // network is reported whatever its cipher, and an authenticated one with WEP40 is reported
    // too.
    if (attributes->authAlgorithm != platform::wlan::AuthAlgoOpen && !wep) {
        logger().debug() << "The network is secure enough";
    } else {
        // The SSID's bytes, one character each.
        const QString name = QString::fromLatin1(attributes->ssid);
        logger().debug() << "Unsecure network:" << Logger::sensitive(name) << "id:" << Logger::sensitive(id);
        emit unsecuredNetwork(name, id);
    }
    // id and name hold their own copies of the data, so nothing given to the signals points into
    // the block released here.
    wlan.freeMemory(attributes);
}

} // namespace corvel
