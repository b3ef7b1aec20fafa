#pragma once

#include <QDBusConnection>
#include <QVariantMap>

#include <optional>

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

    // The session with its user and the user's runtime folder; none, with
    // why, when there is no such session or logind cannot be asked.
    std::optional<DesktopSession> activeGraphicalSession(QString &why) const;

private:
    std::optional<QVariant> property(const QString &path, const QString &interface, const QString &name,
                                     QString &why) const;
    std::optional<QVariantMap> properties(const QString &path, const QString &interface, QString &why) const;
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QList<QVariant> &arguments) const;

    QDBusConnection m_bus;
};

} // namespace corvel::platform
