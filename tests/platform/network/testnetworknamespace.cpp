/*
 * Gives a test its own network namespace by running the ip program and moving the calling thread
 * with setns. enter() builds on create(), which first clears leftovers, and leave() undoes both;
 * the destructor calls it. Functions that return text report success as an empty string. The ip()
 * and ipBatch() calls name the namespace themselves and so need create() but not enter(), while
 * openTun() acts in whichever namespace the thread is in.
 */
#include "tests/platform/network/testnetworknamespace.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"

namespace {

QString ipProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ip"), { "/usr/sbin", "/sbin", "/usr/bin", "/bin" });
}

bool runIp(const QStringList &arguments, const QByteArray &input, QString *error)
{
    const QString program = ipProgram();
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("ip (iproute2) is not installed");
        return false;
    }
    ky::test::TestProcess ip;
    ip.start(program, arguments);
    if (!input.isEmpty()) {
        ip.write(input);
        // Closing the channel marks the end of the input; without it, ip would go on waiting for
        // more batch commands.
        ip.closeWriteChannel();
    }
    const bool ok = ip.waitForFinished(60000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    if (!ok && error)
        *error = QStringLiteral("ip %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(ip.readAllStandardError()).trimmed());
    return ok;
}

// Namespaces of this purpose whose run ended without removing them (CTest
// kills a test at its time-out): their names hold a pid that no longer lives.
void removeStaleNamespaces(const QString &purpose)
{
    const QString prefix = QStringLiteral("ky-%1-").arg(purpose);
    for (const QString &entry : QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!entry.startsWith(prefix))
            continue;
        bool isPid = false;
        const qint64 pid = entry.mid(prefix.size()).toLongLong(&isPid);
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means it is
        // gone; EPERM would mean that it lives under another user. For the purpose "bench",
        // ky-bench-4711 is checked as pid 4711, and a name whose rest is no number is left alone.
        if (isPid && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            runIp({ "netns", "delete", entry }, {}, nullptr);
    }
}

} // namespace

// The pid in the name keeps test programs running at the same time apart.
TestNetworkNamespace::TestNetworkNamespace(const QString &purpose)
    : m_purpose(purpose), m_name(QStringLiteral("ky-%1-%2").arg(purpose).arg(QCoreApplication::applicationPid()))
{
}

TestNetworkNamespace::~TestNetworkNamespace()
{
    leave();
}

QString TestNetworkNamespace::create()
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    QString error;
    removeStaleNamespaces(m_purpose);
    // A namespace of this name can only be a leftover of a crashed run of this pid.
    runIp({ "netns", "delete", m_name }, {}, nullptr);
    if (!runIp({ "netns", "add", m_name }, {}, &error))
        return error;
    // Set only after the add succeeded, so leave() deletes nothing that was not created here.
    m_created = true;
    ip({ "link", "set", "lo", "up" });
    return {};
}

QString TestNetworkNamespace::enter()
{
    if (const QString error = create(); !error.isEmpty())
        return error;
    // Kept open as the way back for leave().
    m_originalNamespace = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(QStringLiteral("/run/netns/%1").arg(m_name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    const bool entered = m_originalNamespace >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    // The descriptor is no longer needed, as the thread's membership keeps the namespace alive.
    if (target >= 0)
        ::close(target);
    if (!entered)
        return QStringLiteral("cannot enter the namespace %1").arg(m_name);
    return {};
}

void TestNetworkNamespace::leave()
{
    // A TUN link that was not made persistent disappears with its last descriptor. After that the
    // thread goes back, and only then is the name deleted, since a namespace lives on while a
    // thread is in it. Each step resets its field, so a second call does nothing.
    for (const int fd : std::as_const(m_tunFds))
        ::close(fd);
    m_tunFds.clear();
    if (m_originalNamespace >= 0) {
        ::setns(m_originalNamespace, CLONE_NEWNET);
        ::close(m_originalNamespace);
        m_originalNamespace = -1;
    }
    if (m_created) {
        runIp({ "netns", "delete", m_name }, {}, nullptr);
        m_created = false;
    }
}

bool TestNetworkNamespace::ip(const QStringList &arguments, QString *error) const
{
    return runIp(QStringList { "-n", m_name } + arguments, {}, error);
}

bool TestNetworkNamespace::ipBatch(const QByteArray &commands, QString *error) const
{
    // The "-" makes ip read its commands from standard input. It stops at the first one that
    // fails, and the commands before it stay in effect.
    return runIp({ "-n", m_name, "-batch", "-" }, commands, error);
}

bool TestNetworkNamespace::openTun(const QString &name)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Stored before the ioctl, so leave() closes it even when the link cannot be made.
    m_tunFds.append(fd);
    ifreq request {};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // Cuts the name to 15 characters and always ends it with a zero byte.
    qstrncpy(request.ifr_name, name.toLocal8Bit().constData(), IFNAMSIZ);
    return ::ioctl(fd, TUNSETIFF, &request) == 0;
}

// Runs work inside the named namespace and then returns the thread to where it was. The result
// says whether work ran at all, not how it went.
bool TestNetworkNamespace::runIn(const QString &namespaceName, const std::function<void()> &work)
{
    // setns moves a single thread, so the way back is this thread's own entry; /proc/self would
    // give the main thread's.
    const int back = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(QStringLiteral("/run/netns/%1").arg(namespaceName).toLocal8Bit().constData(),
                              O_RDONLY | O_CLOEXEC);
    const bool entered = back >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (entered) {
        work();
        ::setns(back, CLONE_NEWNET);
    }
    for (const int fd : { back, target }) {
        if (fd >= 0)
            ::close(fd);
    }
    return entered;
}
