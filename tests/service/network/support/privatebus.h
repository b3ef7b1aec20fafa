#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/support/process/testprocess.h"

// A D-Bus daemon of the test's own, standing in for the system bus: a
// program started with DBUS_SYSTEM_BUS_ADDRESS set to address() takes it for
// the system bus. The daemon dies with the test (and when this object goes).
class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty once the daemon answers, else why not.
    QString start();
    QString address() const { return m_address; }
    // A connection of the test's own to it, under this name.
    QDBusConnection connect(const QString &connectionName) const;

private:
    ky::test::TestProcess m_daemon;
    QString m_address;
    mutable QStringList m_connectionNames;
};
