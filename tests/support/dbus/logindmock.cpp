/*
 * Turns typed calls into D-Bus messages for a dbusmock process that plays logind on a private bus.
 * start() comes first, since the other calls go through the same m_mock. Template requests such as
 * AddSession travel through control() on the manager's path, while property writes go to the
 * Properties interface of a session's or user's own path. Results are error strings, empty on
 * success, so a caller can stop at the first one that is not.
 */
#include "logindmock.h"

#include <QDBusVariant>

#include "tests/support/dbus/privatebus.h"

namespace {

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// The id goes in unescaped, so it may hold only what a D-Bus object path allows: "c1" gives
// /org/freedesktop/login1/session/c1.
QString sessionPath(const QString &id)
{
    return QStringLiteral("/org/freedesktop/login1/session/") + id;
}

} // namespace

LogindMock::Session LogindMock::Session::of(const QString &id, quint32 userId, const QString &seat)
{
    Session made;
    made.id = id;
    made.userId = userId;
    // The name follows from the id, 1000 giving "user1000", so sessions of different users never
    // share one.
    made.userName = QStringLiteral("user%1").arg(userId);
    made.seat = seat;
    return made;
}

QString LogindMock::start(const PrivateBus &bus)
{
    DBusMock::Setup setup;
    setup.templateName = QStringLiteral("logind");
    setup.busName = kService;
    setup.busAddress = bus.address();
    // The bus has to run already: its address is read above and this connection is opened to it.
    return m_mock.start(setup, bus.connect(QStringLiteral("logind-mock-control")));
}

QString LogindMock::reset()
{
    return DBusMock::errorOf(m_mock.control(kManagerPath, QStringLiteral("Reset")));
}

QString LogindMock::addSeat(const QString &seat)
{
    return DBusMock::errorOf(m_mock.control(kManagerPath, QStringLiteral("AddSeat"), { seat }));
}

QString LogindMock::setProperty(const QString &path, const QString &interface, const QString &name,
                                const QVariant &value)
{
    // Set takes its value as a D-Bus variant. Without the QDBusVariant wrapper a bool would go out
    // as a plain "b" and the call would not match the method's signature.
    return DBusMock::errorOf(m_mock.call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("Set"),
                                         { interface, name, QVariant::fromValue(QDBusVariant(value)) }));
}

QString LogindMock::addSession(const Session &session)
{
    // The arguments are positional, so their order matters. Type, Class and Remote are not among
    // them and follow as property writes.
    const QDBusMessage added = m_mock.control(kManagerPath, QStringLiteral("AddSession"),
                                              { session.id, session.seat, session.userId, session.userName,
                                                session.active });
    if (const QString error = DBusMock::errorOf(added); !error.isEmpty())
        return error;
    for (const auto &[name, value] : { std::pair<QString, QVariant> { QStringLiteral("Type"), session.type },
                                       { QStringLiteral("Class"), session.kind },
                                       { QStringLiteral("Remote"), session.remote } }) {
        // A failure here leaves the session added, with the properties after it unwritten.
        if (const QString error = setSessionProperty(session.id, name, value); !error.isEmpty())
            return error;
    }
    return {};
}

QString LogindMock::removeSession(const QString &id)
{
    return DBusMock::errorOf(m_mock.control(kManagerPath, QStringLiteral("RemoveObject"), { sessionPath(id) }));
}

QString LogindMock::setSessionProperty(const QString &id, const QString &name, const QVariant &value)
{
    return setProperty(sessionPath(id), kSessionInterface, name, value);
}

QString LogindMock::setRuntimeFolder(quint32 userId, const QString &folder)
{
    // The user's object is made along with its session, so addSession() for that user has to come
    // before this.
    return setProperty(QStringLiteral("/org/freedesktop/login1/user/%1").arg(userId),
                       QStringLiteral("org.freedesktop.login1.User"), QStringLiteral("RuntimePath"), folder);
}

QString LogindMock::prepareForSleep(bool sleeping)
{
    return emitSignal(kManagerInterface, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), { sleeping });
}

QString LogindMock::emitSignal(const QString &interface, const QString &name, const QString &signature,
                               const QVariantList &arguments)
{
    return m_mock.emitSignal(kManagerPath, interface, name, signature, arguments);
}
