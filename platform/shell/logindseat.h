#pragma once

#include <QDBusConnection>
#include <QVariantMap>


#include "platform/shell/desktopshell.h"

namespace corvel::platform {

// Asks logind, on the system bus, who sits in front of the machine: the
// session active at seat0, taken only when it is a local graphical session
// of a user (not a text console, a remote login or a greeter).
class LogindSeat
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kSeat = QStringLiteral("seat0");

    explicit LogindSeat(const QDBusConnection &systemBus);

    // The session with its user and the user's runtime folder; else why
    // there is no such session or logind cannot be asked ("logind", in
    // words).
    Result<DesktopSession> activeGraphicalSession() const;

private:
    Result<QVariant> property(const QString &path, const QString &interface, const QString &name) const;
    Result<QVariantMap> properties(const QString &path, const QString &interface) const;
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QList<QVariant> &arguments) const;

    QDBusConnection m_bus;
};

} // namespace corvel::platform
