/*
 * Runs a dbus-daemon as a child process, stores the address it prints and opens named connections
 * to it. start() has to succeed before connect(), which builds both the target and the registered
 * name from that address.
 */
#include "privatebus.h"

#include <QStandardPaths>

#include <csignal>

#include "tests/support/process/testprocess.h"

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_daemon.processId()), SIGTERM);
        // SIGTERM lets the daemon exit by itself; it is killed only if it has not finished after
        // five seconds.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
}

QString PrivateBus::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        return QStringLiteral("dbus-daemon is not installed");
    m_daemon.start(program, { "--session", "--nofork", "--nopidfile", "--print-address=1" });
    if (!m_daemon.waitForStarted(10000))
        return QStringLiteral("dbus-daemon did not start");
    // Only a complete line counts as the address, and each wait for more output is bounded by 20
    // seconds.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(20000))
            return QStringLiteral("dbus-daemon printed no address");
    }
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    return m_address.isEmpty() ? QStringLiteral("dbus-daemon printed no address") : QString();
}

QDBusConnection PrivateBus::connect(const QString &connectionName) const
{
    // Names are per daemon: one of an earlier bus would be handed back.
    const QString name = connectionName + QLatin1Char('@') + m_address;
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
