#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <sys/types.h>

#include "tests/support/process/testprocess.h"

// A D-Bus daemon of the test's own, standing in for the system bus or a
// user's bus: a program started with DBUS_SYSTEM_BUS_ADDRESS set to
// address() takes it for the system bus. The daemon dies with the test (and
// when this object goes).
class PrivateBus
{
public:
    struct Options
    {
        // The socket's path; one the daemon chooses when empty.
        QString socketPath;
        // The user the daemon runs as: as a user's bus does, it admits that
        // user alone, unless everyUser.
        std::optional<uid_t> user;
        // Admits every user, as the system bus does.
        bool everyUser = false;
    };

    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty once the daemon answers, else why not. Without options it is a
    // session bus of the test's user.
    QString start();
    QString start(const Options &options);
    QString address() const { return m_address; }
    // Stops the daemon (SIGSTOP): it still takes connections but answers
    // nothing, as a bus that is held; resume() lets it go on.
    bool pause();
    bool resume();
    // A connection of the test's own to it, under this name.
    QDBusConnection connect(const QString &connectionName) const;

private:
    QString run(const QStringList &arguments);
    QString writeConfiguration(const Options &options);

    ky::test::TestProcess m_daemon;
    // Under /tmp and open to all: a daemon of another user reads its
    // configuration there and may put its socket there.
    QTemporaryDir m_folder { QStringLiteral("/tmp/ky-bus-XXXXXX") };
    QString m_address;
    mutable QStringList m_connectionNames;
};
