/*
 * Finds a charon that answers, or starts one, and ends the one it started. ensureRunning() tries
 * the socket it last used, then the machine's, and last calls startChild(), which writes the
 * configuration, forks into a private mount namespace and polls until VICI answers. One mutex
 * guards the child's pid and the socket and stays held through a whole start, so other callers
 * wait for its outcome. The closed flag is atomic and needs no mutex, which lets close() cut short
 * a start under way.
 */
#include "platform/strongswan/charondaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/installation/installationlayout.h"
#include "platform/strongswan/viciconnection.h"
#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel::platform {

namespace {

constexpr char kSocketName[] = "charon.vici";
constexpr char kConfigurationName[] = "strongswan.conf";

// A socket file proves nothing, as a dead charon can leave one behind; only a version answer that
// names a daemon counts. The wait applies to the opening and to the command separately.
Status answers(const QString &socket, int timeoutMs)
{
    ViciConnection connection;
    if (Status opened = connection.open(socket, timeoutMs); !opened)
        return opened;
    const Result<ViciMessage> version = connection.command("version", {}, timeoutMs);
    if (!version)
        return version.failure();
    if (!version->value("daemon"))
        return Failure::system("VICI version", EPROTO);
    return {};
}

} // namespace

CharonDaemon::Settings CharonDaemon::serviceSettings()
{
    Settings settings;
    // Beside the service's sockets, so that a test build's stays in its own.
    settings.runtimeFolder = InstallationLayout::runtimeFolder() + QStringLiteral("/charon");
#if KY_TEST_HOOKS
    if (const QString overridden = testHookSetting("KY_IKE_RUNTIME_DIR"); !overridden.isEmpty())
        settings.runtimeFolder = overridden;
#endif
    return settings;
}

// Joined by spaces into the load line, in this order: kernel-libipsec stands before
// kernel-netlink, so its userspace ESP comes first.
QStringList CharonDaemon::plugins()
{
    return { "random", "nonce", "x509", "revocation", "constraints", "pubkey", "pkcs1", "pkcs7", "pkcs8",
             "pkcs12", "pem", "openssl", "gmp", "aes", "sha1", "sha2", "hmac", "gcm", "kdf", "drbg",
             "kernel-libipsec", "kernel-netlink", "socket-default", "vici", "attr" };
}

// The retransmission waits are 2, 2.8, 3.92 and 5.49 s, 14.2 s in sum. Only stderr gets a log:
// startChild() leaves that stream as it is and points stdin and stdout at /dev/null.
QByteArray CharonDaemon::configuration()
{
    // Inside the child's namespace the runtime folder is /run. Three
    // retransmissions 2 s apart growing by 1.4 give up after about 14 s.
    return QByteArray("charon {\n"
                      "  load = ") + plugins().join(u' ').toLatin1() + "\n"
           "  install_virtual_ip = yes\n"
           "  retransmit_tries = 3\n"
           "  retransmit_timeout = 2.0\n"
           "  retransmit_base = 1.4\n"
           "  syslog {\n"
           "    daemon {\n"
           "      default = -1\n"
           "    }\n"
           "  }\n"
           "  filelog {\n"
           "    stderr {\n"
           "      default = 0\n"
           "      ike = 1\n"
           "      cfg = 1\n"
           "    }\n"
           "  }\n"
           "  plugins {\n"
           "    vici {\n"
           "      socket = unix:///run/" + QByteArray(kSocketName) + "\n"
           "    }\n"
           "  }\n"
           "}\n";
}

CharonDaemon::CharonDaemon(Settings settings) : m_settings(std::move(settings))
{
}

// The body ends the child before the members go, so the launcher thread outlives it.
CharonDaemon::~CharonDaemon()
{
    stop();
}

QString CharonDaemon::socketPath() const
{
    QMutexLocker locker(&m_mutex);
    return m_socket;
}

bool CharonDaemon::ownsDaemon() const
{
    QMutexLocker locker(&m_mutex);
    return m_child > 0;
}

// Needs m_mutex held. waitpid answers 0 while the child runs; its pid means it ended and is now
// reaped, and -1 that the wait failed, as when there is no such child. Both of these clear
// m_child, since a reaped pid may be given to another process and must not be signalled.
bool CharonDaemon::childAlive()
{
    if (m_child <= 0)
        return false;
    int status = 0;
    const pid_t result = ::waitpid(m_child, &status, WNOHANG);
    if (result == 0)
        return true;
    m_child = -1;
    return false;
}

Result<QString> CharonDaemon::ensureRunning()
{
    QMutexLocker locker(&m_mutex);
    if (m_closed)
        return Failure::refused("charon", "the service stops");
    // A socket without a child is the machine's charon, so only its answer is asked for; ours must
    // also still run.
    if (!m_socket.isEmpty() && (m_child <= 0 || childAlive()) && answers(m_socket, 2000))
        return m_socket;
    m_socket.clear();
    if (m_child <= 0 && !m_settings.systemSocket.isEmpty() && QFileInfo::exists(m_settings.systemSocket)
        && answers(m_settings.systemSocket, 2000)) {
        m_socket = m_settings.systemSocket;
        return m_socket;
    }
    if (m_child > 0) {
        // Ours stopped answering: it is replaced, not trusted again.
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }
    Result<QString> started = startChild();
    if (started)
        m_socket = *started;
    return started;
}

Result<QString> CharonDaemon::startChild()
{
    const QString folder = m_settings.runtimeFolder;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return Failure::system("charon runtime folder", EINVAL);
    // Checked here for a clear errno: a failing execve in the child would show only as an early
    // end.
    if (::access(QFile::encodeName(m_settings.program).constData(), X_OK) != 0)
        return Failure::system("access charon", errno);
    // A folder that could not be made fails the change of its mode.
    QDir().mkpath(folder);
    // Also narrows a folder that was there before with a wider mode.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return Failure::system("chmod charon runtime folder", errno);
    const QString socket = folder + QLatin1Char('/') + QLatin1String(kSocketName);
    const QString conf = folder + QLatin1Char('/') + QLatin1String(kConfigurationName);
    // What a dead run left behind.
    QFile::remove(socket);
    QFile::remove(folder + QStringLiteral("/charon.pid"));
    QFile confFile(conf);
    if (!confFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || confFile.write(configuration()) < 0
        || !confFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Failure::refused("write strongswan.conf", confFile.errorString().toStdString());
    confFile.close();

    // Everything the child needs is made before the fork: after it, only
    // system calls.
    const QByteArray program = QFile::encodeName(m_settings.program);
    const QByteArray runFolder = QFile::encodeName(folder);
    // The child sees the folder as its /run: the configuration's path must be
    // the one it has there, not the one the service wrote it at.
    const QByteArray confVariable = QByteArray("STRONGSWAN_CONF=/run/") + kConfigurationName;
    const QByteArray pathVariable = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char *const argv[] = { const_cast<char *>(program.constData()), nullptr };
    char *const envp[] = { const_cast<char *>(confVariable.constData()), const_cast<char *>(pathVariable.constData()),
                           nullptr };
    const pid_t parent = ::getpid();

    // Forked on a thread that lives as long as this object: the parent-death
    // signal follows the forking thread. A fork that fails answers its errno, negated.
    const pid_t child = m_launcher.fork([&] {
        const pid_t forked = ::fork();
        // For EAGAIN, 11 on Linux, this returns -11, which the caller turns back into 11.
        if (forked != 0)
            return forked > 0 ? forked : pid_t(-errno);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect sends no signal, so a changed parent pid
        // ends the child here.
        if (::getppid() != parent)
            ::_exit(127);
        // Private propagation comes before the bind: on a shared root the bind mount would also
        // cover /run for the rest of the machine.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(runFolder.constData(), "/run", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
        }
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    });
    if (child < 0)
        return Failure::system("fork", -child);
    m_child = child;

    const QDeadlineTimer deadline(m_settings.startWaitMs);
    // Why the last try went unanswered, until one is answered.
    Status answered = Failure::system("VICI version", ETIMEDOUT);
    while (!deadline.hasExpired() && !m_closed) {
        if (!childAlive())
            return Failure::refused("charon", "ended while starting");
        // The old socket was removed above, so one found here is this child's; it may exist before
        // charon answers, hence the retries.
        if (QFileInfo::exists(socket)) {
            answered = answers(socket, 1000);
            if (answered)
                return socket;
        }
        QThread::msleep(50);
    }
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    m_child = -1;
    if (m_closed)
        return Failure::refused("charon", "the service stops");
    // Holds a failure here, as an answered try has already returned from the loop.
    return answered.failure();
}

// Takes no mutex: a start under way holds it, and the flag could not be set until that start was
// over.
void CharonDaemon::close()
{
    m_closed = true;
}

void CharonDaemon::stop()
{
    close();
    // A start under way holds this until it sees the flag; a child it still brought up is ended
    // below.
    QMutexLocker locker(&m_mutex);
    m_socket.clear();
    // No child means the machine's charon or none: neither is stopped, and no files are removed.
    if (m_child <= 0)
        return;
    ::kill(m_child, SIGTERM);
    const QDeadlineTimer deadline(m_settings.stopWaitMs);
    while (childAlive()) {
        if (deadline.hasExpired()) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
            m_child = -1;
            break;
        }
        QThread::msleep(20);
    }
    QFile::remove(m_settings.runtimeFolder + QLatin1Char('/') + QLatin1String(kSocketName));
    QFile::remove(m_settings.runtimeFolder + QStringLiteral("/charon.pid"));
    QFile::remove(m_settings.runtimeFolder + QLatin1Char('/') + QLatin1String(kConfigurationName));
}

} // namespace corvel::platform
