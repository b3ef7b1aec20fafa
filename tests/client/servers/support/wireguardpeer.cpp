/*
 * Runs wireguard-go in a network namespace of its own and drives it through ip, wg and wg-quick,
 * which gives a test a real peer to tunnel with. setUp() makes the namespace, links it to that of
 * the given process and starts the daemon. configure() has to follow, as it sets the keys, address
 * and route that ping() depends on. The work is done by external commands in sequence, and the
 * first failure ends it with a text saying what went wrong.
 */
#include "wireguardpeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include "tests/support/process/testprocess.h"

namespace {

// Applies to each command by itself, and once more to the wait for wireguard-go's socket.
constexpr int kCommandTimeoutMs = 60000;

// Whether the program ended well; what it printed goes to `output`.
bool succeeds(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    ky::test::TestProcess process;
    // Error messages land in the same text as normal output, so failure() can quote them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is false for a program that could not start as well as for one that ran
    // out of time, so both count as failures.
    const bool done = process.waitForFinished(kCommandTimeoutMs) && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
    if (output)
        *output = process.readAll();
    return done;
}

QString failure(const QString &program, const QStringList &arguments, const QByteArray &output)
{
    return program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(output);
}

} // namespace

WireGuardKeys makeWireGuardKeys()
{
    ky::test::TestProcess genkey;
    genkey.start(QStringLiteral("wg"), {QStringLiteral("genkey")});
    if (!genkey.waitForFinished(kCommandTimeoutMs) || genkey.exitStatus() != QProcess::NormalExit || genkey.exitCode() != 0)
        return {};
    // wg ends the key with a newline, which must not become part of the string.
    const QByteArray privateKey = genkey.readAllStandardOutput().trimmed();
    ky::test::TestProcess pubkey;
    pubkey.start(QStringLiteral("wg"), {QStringLiteral("pubkey")});
    pubkey.write(privateKey);
    // wg pubkey reads the private key from its input, and the closed channel marks the end of it.
    pubkey.closeWriteChannel();
    if (!pubkey.waitForFinished(kCommandTimeoutMs) || pubkey.exitStatus() != QProcess::NormalExit || pubkey.exitCode() != 0)
        return {};
    return {QString::fromLatin1(privateKey), QString::fromLatin1(pubkey.readAllStandardOutput().trimmed())};
}

WireGuardPeer::WireGuardPeer(int number) : m_number(number)
{
    // At most six digits of the pid are kept, which bounds the link names below: pid 4123456 and
    // number 250 give kywg123456250, 13 characters.
    const QString pid = QString::number(QCoreApplication::applicationPid() % 1000000);
    m_namespace = QStringLiteral("ky-wgp-%1-%2").arg(pid).arg(number);
    // Link names hold at most 15 characters.
    m_interface = QStringLiteral("kywg%1%2").arg(pid).arg(number);
    // Both ends of the link are created in the same namespace, so they need different names.
    m_nearEnd = QStringLiteral("kywn%1%2").arg(pid).arg(number);
    m_farEnd = QStringLiteral("kywf%1%2").arg(pid).arg(number);
}

WireGuardPeer::~WireGuardPeer()
{
    // The daemon goes first, because a namespace lives on without its name while a process still
    // runs in it.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(2000);
        }
    }
    // Set only after "netns add" has worked, so a namespace this object did not make is left
    // alone. The near end of the link vanishes with the namespace and takes the far end along.
    if (m_namespaceMade)
        succeeds(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), m_namespace});
}

// Reports the first hindrance found. A WireGuard in user space needs /dev/net/tun to make its
// interface.
QString WireGuardPeer::unavailableReason()
{
    if (geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("no /dev/net/tun");
    for (const char *tool : {"wireguard-go", "wg", "wg-quick", "ip", "nsenter", "ping"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    return {};
}

QString WireGuardPeer::farAddress() const
{
    return QStringLiteral("10.216.%1.1").arg(m_number);
}

QString WireGuardPeer::setUp(qint64 pid)
{
    const QString ip = QStringLiteral("ip");
    const QString nearAddress = QStringLiteral("10.216.%1.2/24").arg(m_number);
    const QString process = QString::number(pid);
    QByteArray output;
    if (!succeeds(ip, {QStringLiteral("netns"), QStringLiteral("add"), m_namespace}, &output))
        return failure(ip, {QStringLiteral("netns add"), m_namespace}, output);
    m_namespaceMade = true;
    const QString nsenter = QStringLiteral("nsenter");
    // Both ends are made in the current namespace and then moved. Addresses and "up" come
    // afterwards, because a link loses both when it changes its namespace. nsenter enters only the
    // network namespace of the process, so the ip it runs is this machine's and a container needs
    // none.
    const QList<std::pair<QString, QStringList>> steps{
        {ip, {"link", "add", m_nearEnd, "type", "veth", "peer", "name", m_farEnd}},
        {ip, {"link", "set", m_farEnd, "netns", process}},
        {ip, {"link", "set", m_nearEnd, "netns", m_namespace}},
        {nsenter, {"-t", process, "-n", "ip", "address", "add", farAddress() + "/24", "dev", m_farEnd}},
        {nsenter, {"-t", process, "-n", "ip", "link", "set", m_farEnd, "up"}},
        {ip, {"-n", m_namespace, "address", "add", nearAddress, "dev", m_nearEnd}},
        {ip, {"-n", m_namespace, "link", "set", m_nearEnd, "up"}},
        {ip, {"-n", m_namespace, "link", "set", "lo", "up"}},
    };
    for (const auto &[program, arguments] : steps)
        if (!succeeds(program, arguments, &output))
            return failure(program, arguments, output);

    m_daemon = std::make_unique<ky::test::TestProcess>();
    // Starts from the system's environment, since the child would otherwise lose PATH and the
    // rest.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD"), QStringLiteral("1"));
    m_daemon->setProcessEnvironment(environment);
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // "ip netns exec" becomes wireguard-go, so the pid is its own.
    m_daemon->start(ip, {QStringLiteral("netns"), QStringLiteral("exec"), m_namespace, QStringLiteral("wireguard-go"),
                         QStringLiteral("-f"), m_interface});
    const QDeadlineTimer deadline(kCommandTimeoutMs);
    // The socket shows that wireguard-go is ready for wg. Network namespaces do not separate the
    // file system, so it is visible from here. The 50 ms wait paces the loop and also notices a
    // daemon that has ended early.
    while (!QFileInfo::exists(QStringLiteral("/var/run/wireguard/%1.sock").arg(m_interface))) {
        if (deadline.hasExpired() || m_daemon->waitForFinished(50))
            return QStringLiteral("wireguard-go did not come up: ") + QString::fromUtf8(m_daemon->readAll());
    }
    // configure() keeps its files in this folder, so a missing one already fails the set-up.
    return m_dir.isValid() ? QString() : QStringLiteral("no folder for the peer's files");
}

QString WireGuardPeer::configure(const QString &conf, const QString &address, const QString &tunnelSubnet)
{
    // wg-quick accepts a file given by path only if its name ends in .conf.
    const QString file = m_dir.filePath(QStringLiteral("peer.conf"));
    const QString strippedFile = m_dir.filePath(QStringLiteral("peer.stripped"));
    QFile written(file);
    if (!written.open(QIODevice::WriteOnly) || written.write(conf.toUtf8()) < 0)
        return QStringLiteral("cannot write ") + file;
    // Closing flushes the text to disk before wg-quick opens the file by name.
    written.close();
    // Holds the reduced configuration on success and the error text on failure. Settings such as
    // Address are gone from it, as wg setconf would reject them.
    QByteArray stripped;
    if (!succeeds(QStringLiteral("wg-quick"), {QStringLiteral("strip"), file}, &stripped))
        return QStringLiteral("wg-quick strip: ") + QString::fromUtf8(stripped);
    QFile strippedOut(strippedFile);
    if (!strippedOut.open(QIODevice::WriteOnly) || strippedOut.write(stripped) != stripped.size())
        return QStringLiteral("cannot write ") + strippedFile;
    strippedOut.close();

    const QString ip = QStringLiteral("ip");
    // The order matters: keys and peers are in place before the interface comes up, and the kernel
    // accepts a route through it only once it is up.
    const QList<QStringList> steps{
        {"netns", "exec", m_namespace, "wg", "setconf", m_interface, strippedFile},
        {"-n", m_namespace, "address", "add", address, "dev", m_interface},
        {"-n", m_namespace, "link", "set", m_interface, "up"},
        {"-n", m_namespace, "route", "add", tunnelSubnet, "dev", m_interface},
    };
    QByteArray output;
    for (const QStringList &arguments : steps)
        if (!succeeds(ip, arguments, &output))
            return failure(ip, arguments, output);
    return {};
}

// Sends three packets 0.2 seconds apart. ping ends with 0 if any reply came, so a single lost
// packet does not fail the check.
bool WireGuardPeer::ping(const QString &address) const
{
    return succeeds(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), m_namespace,
                                           QStringLiteral("ping"), QStringLiteral("-c"), QStringLiteral("3"),
                                           QStringLiteral("-i"), QStringLiteral("0.2"), QStringLiteral("-W"),
                                           QStringLiteral("3"), address});
}

// The outcome of the command is ignored: after a failure the result is the error text.
QByteArray WireGuardPeer::show() const
{
    QByteArray output;
    succeeds(QStringLiteral("ip"),
             {QStringLiteral("netns"), QStringLiteral("exec"), m_namespace, QStringLiteral("wg"), QStringLiteral("show"),
              m_interface},
             &output);
    return output;
}
