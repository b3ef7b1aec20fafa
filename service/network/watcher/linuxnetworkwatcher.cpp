/*
 * Turns reports from the kernel and the system bus into two signals, one for network changes and
 * one for wake-ups. Kernel reports are set up at once, while the bus sources are created later,
 * when an asynchronous question to the bus has been answered. Each source that fails is logged and
 * leaves the others running. Reports are passed on only while the watcher is active.
 */
#include "service/network/watcher/linuxnetworkwatcher.h"

#include <QDBusConnection>

#include "common/logging/classloggers.h"
#include "platform/watch/logindsleep.h"
#include "platform/watch/netlinkchanges.h"
#include "platform/watch/systembusanswer.h"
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
    // Connected before the start, so a report that arrives during it is not lost. A failed start
    // is logged, and the bus is still asked below.
    connect(m_netlink, &platform::NetlinkChanges::changed, this, &LinuxNetworkWatcher::reportChange);
    if (const platform::Status started = m_netlink->start(); !started)
        log.warning() << "No link, address or route changes:" << started.failure();

    // The bus is handed to Qt only once its daemon answers, which nothing
    // here waits for.
    m_busAnswer = new platform::SystemBusAnswer(this);
    connect(m_busAnswer, &platform::SystemBusAnswer::answered, this, &LinuxNetworkWatcher::watchBus);
    m_busAnswer->ask();
}

// Runs when the question to the bus has an outcome, which may be a failure. In that case the sleep
// and Wi-Fi sources are not created and their pointers stay null, while kernel reports go on.
void LinuxNetworkWatcher::watchBus()
{
    Logger &log = class_loggers::networkWatcher;
    if (const platform::Status &answered = m_busAnswer->outcome(); !answered) {
        log.warning() << "No wake-up events or Wi-Fi changes:" << answered.failure();
        return;
    }
    const QDBusConnection bus = QDBusConnection::systemBus();
    m_sleep = new platform::LogindSleep(bus, this);
    connect(m_sleep, &platform::LogindSleep::resumed, this, [this] {
        if (isActive())
            emit wakeup();
    });
    // Whether logind and NetworkManager are there is told when the bus
    // answers: nothing here waits for it.
    connect(&m_sleep->logind(), &platform::BusNameOwner::answered, this, [this] {
        if (const platform::Status &present = m_sleep->logind().presence(); !present)
            class_loggers::networkWatcher.warning() << "No wake-up events:" << present.failure();
    });
    // A failed start here does not return: the Wi-Fi source below does not depend on the sleep
    // source.
    if (const platform::Status started = m_sleep->start(); !started)
        log.warning() << "No wake-up events:" << started.failure();

    m_wifi = new platform::WifiChanges(bus, this);
    connect(m_wifi, &platform::WifiChanges::accessPointChanged, this, &LinuxNetworkWatcher::reportChange);
    connect(&m_wifi->networkManager(), &platform::BusNameOwner::answered, this, [this] {
        if (const platform::Status &present = m_wifi->networkManager().presence(); !present)
            class_loggers::networkWatcher.info() << "No Wi-Fi changes:" << present.failure();
    });
    if (const platform::Status started = m_wifi->start(); !started)
        log.info() << "No Wi-Fi changes:" << started.failure();
}

// Shared by the kernel and Wi-Fi sources, so a listener cannot tell which one reported. Changes
// that arrive while the watcher is inactive are dropped, not kept for later.
void LinuxNetworkWatcher::reportChange()
{
    if (isActive())
        emit networkChanged();
}

} // namespace corvel
