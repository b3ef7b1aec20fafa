#pragma once

#include <QString>

#include "tests/support/dbus/dbusmock.h"

class PrivateBus;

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
