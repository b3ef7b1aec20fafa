/*
 * Makes a platform implementation through the factory and passes its signals on as its own;
 * initialize() creates, connects, initializes and then starts it, in that order.
 */
#include "service/network/watcher/networkwatcher.h"

#include <exception>

#include "common/logging/classloggers.h"
#include "service/network/watcher/networkwatcherimpl.h"

namespace corvel {

NetworkWatcher::NetworkWatcher(ImplFactory makeImpl, QObject *parent) : QObject(parent), makeImpl(std::move(makeImpl))
{
}

NetworkWatcher::~NetworkWatcher() = default;

void NetworkWatcher::initialize()
{
    class_loggers::networkWatcher.debug() << "Initialize NetworkWatcher";
    impl = makeImpl(this);
    // Both connections are in place before the implementation is initialized or started, so a
    // signal emitted during either step is passed on.
    connect(impl, &NetworkWatcherImpl::networkChanged, this, &NetworkWatcher::networkChanged);
    connect(impl, &NetworkWatcherImpl::wakeup, this, &NetworkWatcher::wakeup);

    // Outside the try below: an exception here leaves the method before active is set.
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

} // namespace corvel
