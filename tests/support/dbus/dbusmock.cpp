/*
 * Runs python3's dbusmock as a child process on a given bus, waits until it is ready and sends it
 * method calls. start and startAnnounced share launch but learn of readiness differently: one
 * watches the bus for the name, the other reads the child's output. Only start stores the
 * connection that call uses, so call, control and emitSignal need it to have run first.
 */
#include "dbusmock.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <csignal>
#include <unistd.h>

#include "tests/support/dbus/busname.h"

namespace {

const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// Only a hang guard: every wait ends on the event itself.
constexpr int kWaitMs = 30000;

} // namespace

DBusMock::~DBusMock()
{
    // Without a running process the id is 0, and kill with 0 would signal the test's own process
    // group.
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // SIGTERM lets the mock end by itself; after five seconds it is killed outright.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
}

QString DBusMock::launch(const Setup &setup)
{
    // Debian's, which python3-dbusmock is installed for.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        return QStringLiteral("python3 is not installed");
    // Kept for the waits, the error texts and the destination of later calls.
    m_busName = setup.busName;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(setup.systemBus ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")
                                       : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       setup.busAddress);
    // Applied after the bus address, so an entry of the same name replaces it.
    for (auto it = setup.environment.cbegin(); it != setup.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    if (setup.user) {
        // The inherited HOME is that of the user running the test, not of the user the mock runs
        // as.
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
        ky::test::runAsUser(m_process, *setup.user);
    }
    m_process.setProcessEnvironment(environment);
    // Its call log is not read: the templates record what the tests look at.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments { QStringLiteral("-m"), QStringLiteral("dbusmock"),
                            setup.systemBus ? QStringLiteral("--system") : QStringLiteral("--session"),
                            QStringLiteral("--template"), setup.templateName, QStringLiteral("-l"),
                            QStringLiteral("/dev/null") };
    // The parameters travel as one compact JSON argument; the option is left out when there are
    // none.
    if (!setup.parameters.isEmpty())
        arguments << QStringLiteral("-p")
                  << QString::fromUtf8(QJsonDocument(setup.parameters).toJson(QJsonDocument::Compact));
    m_process.start(python, arguments);
    // Shows only that the process runs, not that it holds its name; the callers wait for that.
    if (!m_process.waitForStarted(kWaitMs))
        return QStringLiteral("python3 -m dbusmock did not start: ") + m_process.errorString();
    return {};
}

QString DBusMock::start(const Setup &setup, const QDBusConnection &bus)
{
    // Set before launch, because waitForName reads it.
    m_bus = bus;
    if (const QString error = launch(setup); !error.isEmpty())
        return error;
    return waitForName();
}

QString DBusMock::startAnnounced(const Setup &setup)
{
    if (const QString error = launch(setup); !error.isEmpty())
        return error;
    // Output may arrive in pieces, so this repeats until a whole line is there. The limit applies
    // to each wait, and a mock that ends early makes the wait fail.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(kWaitMs))
            return QStringLiteral("the %1 mock never said it was ready").arg(m_busName);
    }
    // Only the first line counts, and it must match exactly.
    return m_process.readLine() == "ready\n" ? QString() : QStringLiteral("the %1 mock did not start").arg(m_busName);
}

QString DBusMock::waitForName()
{
    if (!m_bus->isConnected())
        return QStringLiteral("the test is not on the bus: ") + m_bus->lastError().message();
    if (corvel::test::waitForBusName(*m_bus, m_busName, m_process, kWaitMs))
        return {};
    // Tells a mock that is still running without its name from one that has exited.
    return m_process.state() == QProcess::Running
               ? QStringLiteral("the %1 mock did not take its name").arg(m_busName)
               : QStringLiteral("the %1 mock ended (is python3-dbusmock installed?)").arg(m_busName);
}

QDBusMessage DBusMock::call(const QString &path, const QString &interface, const QString &method,
                            const QList<QVariant> &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_busName, path, interface, method);
    message.setArguments(arguments);
    // Blocks until the reply or the time limit; a timeout comes back as an error message, which
    // errorOf turns into text.
    return m_bus->call(message, QDBus::Block, kWaitMs);
}

QDBusMessage DBusMock::control(const QString &path, const QString &method, const QList<QVariant> &arguments)
{
    return call(path, kMockInterface, method, arguments);
}

QString DBusMock::emitSignal(const QString &path, const QString &interface, const QString &name,
                             const QString &signature, const QVariantList &arguments)
{
    // The signal's arguments go as one list in fourth place, not spread out as arguments of
    // EmitSignal itself.
    return errorOf(control(path, QStringLiteral("EmitSignal"), { interface, name, signature, QVariant(arguments) }));
}

QString DBusMock::errorOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return {};
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}
