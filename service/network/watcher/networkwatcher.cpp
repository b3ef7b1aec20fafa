#include "service/network/watcher/networkwatcher.h"

#include <exception>

#include "common/logging/classloggers.h"
#include "service/network/watcher/wlannetworkwatcher.h"

namespace corvel {

NetworkWatcher::NetworkWatcher(platform::WlanClient &wlan, platform::PowerEventSource &power, QObject *parent)
    : NetworkWatcher([&wlan, &power](QObject *owner) { return new WlanNetworkWatcher(wlan, power, owner); }, parent)
{
}

NetworkWatcher::NetworkWatcher(ImplFactory makeImpl, QObject *parent) : QObject(parent), makeImpl(std::move(makeImpl))
{
}

NetworkWatcher::~NetworkWatcher() = default;

void NetworkWatcher::initialize()
{
    class_loggers::networkWatcher.debug() << "Initialize NetworkWatcher";
    impl = makeImpl(this);
    connect(impl, &NetworkWatcherImpl::unsecuredNetwork, this, &NetworkWatcher::unsecuredNetwork);
    // The id is not passed on: the client only needs to know that it changed.
    connect(impl, &NetworkWatcherImpl::networkChanged, this, &NetworkWatcher::networkChanged);
    connect(impl, &NetworkWatcherImpl::wakeup, this, &NetworkWatcher::wakeup);

    impl->initialize();
    class_loggers::networkWatcher.debug() << "Starting NetworkWatcher for sleep/wake monitoring";
    try {
        impl->start();
    } catch (const std::exception &error) {
        class_loggers::networkWatcher.error() << "Exception in m_impl->start():" << error.what();
    } catch (...) {
        class_loggers::networkWatcher.error() << "Unknown exception in m_impl->start()";
    }
    active = true;
}

void NetworkWatcher::unsecuredNetwork(const QString &networkName, const QString &networkId)
{
    class_loggers::networkWatcher.debug() << "Unsecured network:" << Logger::sensitive(networkName)
                                          << "id:" << Logger::sensitive(networkId);
    if (!reportUnsecuredNetworks) {
        class_loggers::networkWatcher.debug() << "Disabled. Ignoring unsecured network";
        return;
    }
}

} // namespace corvel
