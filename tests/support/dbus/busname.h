#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace corvel::test {

// Waits until `name` has an owner on `bus`, or `owner` (the process that
// should take it) has ended, or maxWaitMs has passed; sleeps until the bus
// says the name was taken. Whether the name is held when it returns.
bool waitForBusName(const QDBusConnection &bus, const QString &name, const QProcess &owner, int maxWaitMs);

} // namespace corvel::test
