#pragma once

#include <QString>

#include "tests/support/dbus/dbusmock.h"
#include "tests/support/dbus/privatebus.h"

// logind as dbusmock's template plays it on a bus of the test's own, with
// the sessions, seats and users a test adds and the signals it sends.
class LogindMock
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");

    struct Session
    {
        QString id;
        QString seat = QStringLiteral("seat0");
        quint32 userId = 1000;
        QString userName = QStringLiteral("user");
        QString type = QStringLiteral("wayland");
        QString kind = QStringLiteral("user"); // logind's "Class"
        bool remote = false;
        // The active session of its seat ("Active"); the seat's own record
        // names the session added to it last either way.
        bool active = true;

        // A session of that user ("user<id>") at that seat, the rest as above.
        static Session of(const QString &id, quint32 userId, const QString &seat = QStringLiteral("seat0"));
    };

    // Empty once logind is on the bus, else why not.
    QString start(const PrivateBus &bus);

    // Each answers empty, or the mock's error. A seat's active session is the
    // one added to it last; its user is made with it.
    QString reset();
    QString addSeat(const QString &seat);
    QString addSession(const Session &session);
    // The session is gone from logind, as at its user's logout.
    QString removeSession(const QString &id);
    // A property of the session's (such as "Active", "State").
    QString setSessionProperty(const QString &id, const QString &name, const QVariant &value);
    QString setRuntimeFolder(quint32 userId, const QString &folder);
    QString prepareForSleep(bool sleeping);
    // Any signal of logind's manager object.
    QString emitSignal(const QString &interface, const QString &name, const QString &signature = {},
                       const QVariantList &arguments = {});

private:
    QString setProperty(const QString &path, const QString &interface, const QString &name, const QVariant &value);

    DBusMock m_mock;
};

// logind on a private bus of the test's own, as a test of logind's answers
// keeps it for all its cases.
struct PrivateLogind
{
    PrivateBus bus;
    LogindMock logind;

    // Empty once both run, else why not.
    QString start()
    {
        const QString error = bus.start();
        return error.isEmpty() ? logind.start(bus) : error;
    }
};
