#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "platform/faults/result.h"
#include "platform/watch/busnameowner.h"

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

    // Done once listening on the bus, else why there will be no reports,
    // in the bus's words. Waits for no answer of the bus: whether logind is
    // there comes later from logind() (listening goes on where logind may
    // still come).
    Status start();
    const BusNameOwner &logind() const { return m_logind; }

signals:
    void resumed();

private slots:
    void prepareForSleep(bool sleeping, const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    BusNameOwner m_logind;
};

} // namespace corvel::platform
