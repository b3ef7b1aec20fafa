/*
 * Sleeps in a local event loop until a bus name is taken, its process ends or time runs out. Those
 * events only end the loop; the result comes from asking the bus again.
 */
#include "tests/support/dbus/busname.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

namespace corvel::test {

bool waitForBusName(const QDBusConnection &bus, const QString &name, const QProcess &owner, int maxWaitMs)
{
    QEventLoop loop;
    QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&owner, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(maxWaitMs, &loop, &QEventLoop::quit);
    // Asked after the watch is set, so that a name taken in between is seen.
    const auto holds = [&bus, &name] {
        // A failed query counts as not held.
        const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(name);
        return registered.isValid() && registered.value();
    };
    // A process that has already ended sends no further finished signal, so waiting would last the
    // full time.
    if (!holds() && owner.state() == QProcess::Running)
        loop.exec();
    return holds();
}

} // namespace corvel::test
