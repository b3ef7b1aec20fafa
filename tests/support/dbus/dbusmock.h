#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

#include <sys/types.h>

#include "tests/support/process/testprocess.h"

// python3-dbusmock standing in, on a bus of the test's own, for a D-Bus
// service that cannot run here: one of dbusmock's templates ("logind",
// "networkmanager") or a template file of the test's. The mock dies with the
// test (and when this object goes).
class DBusMock
{
public:
    struct Setup
    {
        // A template of dbusmock's, or the path of a template file.
        QString templateName;
        // The name the template takes on the bus.
        QString busName;
        QString busAddress;
        // Whether the bus stands for the system bus or a session bus.
        bool systemBus = true;
        QJsonObject parameters;
        // The user the mock runs as; the test's own when none.
        std::optional<uid_t> user;
        // Set in the mock's environment, which what it starts inherits.
        QHash<QString, QString> environment;
    };

    DBusMock() = default;
    ~DBusMock();
    DBusMock(const DBusMock &) = delete;
    DBusMock &operator=(const DBusMock &) = delete;

    // Empty once the mock holds its name, which the test watches for on its
    // own connection to the bus, else why not.
    QString start(const Setup &setup, const QDBusConnection &bus);
    // For a bus the test cannot join (another user's): the template prints
    // "ready" on its standard output once it holds its name.
    QString startAnnounced(const Setup &setup);

    // A method of the mock's control interface (org.freedesktop.DBus.Mock)
    // on one of its objects, or of any interface it serves; the reply.
    QDBusMessage control(const QString &path, const QString &method, const QList<QVariant> &arguments = {});
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QList<QVariant> &arguments = {});
    // Has the object at path send a signal; empty, or the mock's error.
    QString emitSignal(const QString &path, const QString &interface, const QString &name,
                       const QString &signature = {}, const QVariantList &arguments = {});

    // The reply's error in words, empty for a reply that is none.
    static QString errorOf(const QDBusMessage &reply);

private:
    QString launch(const Setup &setup);
    QString waitForName();

    ky::test::TestProcess m_process;
    std::optional<QDBusConnection> m_bus;
    QString m_busName;
};
