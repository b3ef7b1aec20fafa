#pragma once

#include <QDBusConnection>
#include <QObject>

#include "platform/faults/result.h"

namespace corvel::platform {

// logind's word that the machine went to sleep or woke, on the system bus.
class LogindSleep : public QObject
{
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

    explicit LogindSleep(const QDBusConnection &bus, QObject *parent = nullptr);

    // Done once listening with logind on the bus, else why there will be
    // no reports, in the bus's words (listening goes on where logind
    // may still come).
    Status start();

signals:
    void resumed();

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection m_bus;
};

} // namespace corvel::platform
