#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMutex>
#include <QString>

#include "platform/faults/result.h"

namespace corvel::platform {

// Who is at the machine, as logind told it at one moment.
struct MachineSessions
{
    // False where logind does not run (no system bus, or no logind on it):
    // nothing is known of who sits at the machine.
    bool logindRuns = false;
    // The users of a session that is the active one of its seat, local (not
    // a remote login) and a user's own (not a greeter's).
    QList<quint32> activeLocalUsers;
    // The users with any session that is not closing, wherever it is.
    QList<quint32> usersWithASession;

    bool isActiveLocalUser(quint32 userId) const { return activeLocalUsers.contains(userId); }
    bool hasASession(quint32 userId) const { return usersWithASession.contains(userId); }
};

// Asks logind (org.freedesktop.login1) on the system bus who is at the
// machine, anew at every read. The test build lets a test name a bus of its
// own instead ("KY_LOGIND_BUS_ADDRESS"). Any thread.
class LogindSessions
{
public:
    // The most sessions read: logind keeps far fewer.
    static constexpr int kMaxSessions = 1024;

    LogindSessions();
    // A bus at that address in place of the system bus.
    explicit LogindSessions(const QString &busAddress);
    ~LogindSessions();
    LogindSessions(const LogindSessions &) = delete;
    LogindSessions &operator=(const LogindSessions &) = delete;

    // The sessions now; logindRuns false where logind does not run; the
    // failed call when logind runs but did not answer in full.
    Result<MachineSessions> read();

private:
    // The connection, made again when the bus was not there before.
    QDBusConnection bus();
    Result<QVariantMap> sessionProperties(QDBusConnection &connection, const QString &path, int waitMs) const;

    const QString m_address;
    const QString m_connectionName;
    QMutex m_mutex;
};

} // namespace corvel::platform
