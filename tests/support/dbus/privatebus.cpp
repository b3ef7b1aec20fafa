/*
 * Runs dbus-daemon as a child process and hands out connections to it. Both start() forms end in
 * run(), one with the stock session configuration and one with a file written for the given
 * options. run() reads the address the daemon prints into m_address, which connect() and address()
 * depend on, so they are of use only after a start that returned empty. connect() also collects
 * the names that the destructor closes.
 */
#include "privatebus.h"

#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"

PrivateBus::~PrivateBus()
{
    // A paused daemon would hold the goodbyes.
    resume();
    // Qt keeps named connections for the whole process, so they would outlive this object unless
    // closed by name.
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_daemon.processId()), SIGTERM);
        // SIGKILL follows only when SIGTERM has not ended the daemon within five seconds.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
}

QString PrivateBus::start()
{
    return run({ "--session" });
}

QString PrivateBus::start(const Options &options)
{
    const QString configuration = writeConfiguration(options);
    if (configuration.isEmpty())
        return QStringLiteral("cannot write the bus configuration");
    // Has to come before run(), as it concerns the process about to be started.
    if (options.user)
        ky::test::runAsUser(m_daemon, *options.user);
    return run({ QStringLiteral("--config-file=") + configuration });
}

QString PrivateBus::writeConfiguration(const Options &options)
{
    // Readable by a daemon that runs as another user.
    if (!m_folder.isValid() || ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755) != 0)
        return {};
    // With unix:dir= the daemon picks the socket's name in the folder itself, so the real address
    // is known only from what it prints.
    const QString listen = options.socketPath.isEmpty()
                               ? QStringLiteral("unix:dir=") + m_folder.path()
                               : QStringLiteral("unix:path=") + options.socketPath;
    // Without this line the daemon's own default decides which users may connect.
    const QString everyUser = options.everyUser ? QStringLiteral("    <allow user=\"*\"/>\n") : QString();
    // The address is escaped because a socket path may hold characters that XML reserves, such as
    // an ampersand.
    const QString text = QStringLiteral(
                             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <listen>%1</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "%2"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n")
                             .arg(listen.toHtmlEscaped(), everyUser);
    const QString path = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return {};
    file.close();
    // Set explicitly to 0644, so a strict umask cannot hide the file from a daemon of another
    // user.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther) ? path
                                                                                                         : QString();
}

QString PrivateBus::run(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        return QStringLiteral("dbus-daemon is not installed");
    // --nofork keeps the daemon the direct child, so m_daemon's pid and state are the daemon's
    // own. --print-address=1 sends the address to standard output, which is read below.
    m_daemon.start(program, arguments + QStringList { "--nofork", "--nopidfile", "--print-address=1" });
    if (!m_daemon.waitForStarted(10000))
        return QStringLiteral("dbus-daemon did not start");
    // A read may bring only part of the line, hence the loop until a whole one is there. The 20
    // seconds count for each wait; a daemon that ends early fails the wait, and its error output
    // goes into the message.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(20000))
            return QStringLiteral("dbus-daemon printed no address: ")
                   + QString::fromLocal8Bit(m_daemon.readAllStandardError());
    }
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    return m_address.isEmpty() ? QStringLiteral("dbus-daemon printed no address") : QString();
}

bool PrivateBus::pause()
{
    // The state check matters: processId() is 0 for a process that does not run, and kill() with
    // pid 0 signals the test's whole process group.
    return m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0;
}

bool PrivateBus::resume()
{
    return m_daemon.state() == QProcess::Running && ::kill(pid_t(m_daemon.processId()), SIGCONT) == 0;
}

QDBusConnection PrivateBus::connect(const QString &connectionName) const
{
    // Names are per daemon: one of an earlier bus would be handed back.
    const QString name = connectionName + QLatin1Char('@') + m_address;
    // Recorded for the destructor; the list is mutable because this method is const.
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
