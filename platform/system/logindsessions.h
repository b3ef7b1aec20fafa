#pragma once

#include <QList>
#include <QString>

#include "platform/faults/result.h"

namespace corvel::platform {

// A session in front of a seat: the active one of its seat, local (not a
// remote login), a user's own (class "user": not a greeter's, a lock
// screen's or a background one) and not closing, graphical or a text
// console alike.
struct ActiveLocalSession
{
    QString id;
    quint32 userId = 0;
    QString seat;
    // logind's session type: "x11", "wayland", "mir", "tty", "unspecified".
    QString type;
};

// Who is at the machine, as logind's records told it at one moment.
struct MachineSessions
{
    // False only where the machine has no logind at all (a container):
    // nothing is known of who sits at the machine.
    bool logindRuns = false;
    // The users of an active local session (ActiveLocalSession).
    QList<quint32> activeLocalUsers;
    // The users with any session that is not closing, wherever it is.
    QList<quint32> usersWithASession;
    // The active local sessions themselves, one at most for each seat.
    QList<ActiveLocalSession> activeLocalSessions;

    bool isActiveLocalUser(quint32 userId) const { return activeLocalUsers.contains(userId); }
    bool hasASession(quint32 userId) const { return usersWithASession.contains(userId); }
};

// The one reader of who is at the machine, for the service and the tools
// alike: logind's own records under /run/systemd, read through sd-login,
// anew at every read. No bus and no other process is asked, so nothing
// waits on one: a stopped or flooded system bus changes no answer. A
// session, seat or user that goes while it is read is left out; a record
// that is there but cannot be read whole fails the read. Any thread.
class LogindSessions
{
public:
    // The most seats and users read: logind keeps far fewer.
    static constexpr int kMaxSeats = 256;
    static constexpr int kMaxUsers = 4096;

    // The sessions now; logindRuns false only where the machine has no
    // logind (no /run/systemd/seats); the failed call when logind's records
    // are there but cannot be read.
    Result<MachineSessions> read() const;

private:
    Result<bool> logindRuns() const;
    Result<QList<ActiveLocalSession>> activeLocalSessions() const;
    Result<QList<quint32>> usersWithASession() const;
};

} // namespace corvel::platform
