#include "sshserverfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"
#include "tests/support/sourcepath.h"

namespace {

// Parent of both accounts' homes. useradd records these paths, so they stay the same from run to
// run, unlike the temporary folder.
const QString kHomesRoot = QStringLiteral("/var/tmp/kytest-ssh-homes");

bool userExists(const char *name)
{
    return getpwnam(name) != nullptr;
}

// Port 0 lets the kernel pick an unused port. The probe closes on return, so the number can be
// taken again before sshd binds it, which is why start() tries more than once. 0 means that
// nothing could be bound.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Every process whose parent chain leads to root.
QList<qint64> descendantsOf(qint64 root)
{
    QList<qint64> found{root};
    // The list grows while it is walked, which makes this a breadth-first search. With the chain
    // 100, 101, 102 the first pass adds 101 and the second, looking for children of 101, adds 102.
    // /proc is read anew on each pass.
    for (int i = 0; i < found.size(); ++i) {
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric || found.contains(pid))
                continue;
            QFile stat("/proc/" + entry + "/stat");
            // A process may end between the listing and this open; it is then left out.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            // The command name stands in parentheses and may itself hold spaces or a ')', so the
            // split begins after the last one. "12 (a b) S 7 0" leaves "S 7 0": field 0 is the
            // state, field 1 the parent's pid.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == found.at(i))
                found.append(pid);
        }
    }
    return found;
}

} // namespace

// QTemporaryDir replaces the XXXXXX and deletes the folder when the member is destroyed. That
// comes after the destructor's body, so stop() has ended sshd before its files go.
SshServerFixture::SshServerFixture() : m_dir(QStringLiteral("/var/tmp/kytest-sshd-XXXXXX")) {}

SshServerFixture::~SshServerFixture()
{
    stop();
}

// Runs one program to its end; an empty result means a normal exit with code 0. Running out of
// time counts as a failure too.
QString SshServerFixture::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    ky::test::TestProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return program + " did not start";
    process.write(input);
    // A program that reads its input to the end, such as chpasswd, would otherwise wait for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

QString SshServerFixture::start()
{
    if (geteuid() != 0)
        return QStringLiteral("the SSH server fixture needs root");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    // QTemporaryDir opens its folder to the owner alone. Logins run as other users and must pass
    // through it to reach bin and containers, hence mode 755.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Debian's sshd uses this as its privilege separation folder and refuses to start when it is
    // missing.
    QDir().mkpath("/run/sshd");

    QString error = ensureUsers();
    if (error.isEmpty())
        error = makeKeys();
    if (!error.isEmpty())
        return error;

    QDir(m_dir.path()).mkpath("bin");
    QDir(m_dir.path()).mkpath("containers");
    const QString support = sourceFilePath(QStringLiteral("tests/client/servers/support"));
    if (!QFile::copy(support + "/docker-standin.sh", path("bin/docker"))
        || !QFile::copy(support + "/sudo-standin.sh", path("bin/sudo")))
        return QStringLiteral("cannot place the stand-ins");
    QDir().mkpath(userFolder());
    // A copy takes over the permissions of its source, so the execute bits are set explicitly.
    error = run("chmod", {"755", path("bin/docker"), path("bin/sudo")});
    // The folders were made by root; the password user has to own them to write there.
    if (error.isEmpty())
        error = run("chown", {kPasswordUser, path("containers"), userFolder()});
    if (!error.isEmpty())
        return error;

    // Each attempt probes for a new port and rewrites the configuration to match, since another
    // process may grab the port before sshd does.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        error = writeConfig();
        // -t only checks the configuration and keys. An error here would come back with any port,
        // so it ends start() rather than the attempt.
        if (error.isEmpty())
            error = run("/usr/sbin/sshd", {"-t", "-f", path("sshd_config")});
        if (!error.isEmpty())
            return error;

        m_sshd = std::make_unique<ky::test::TestProcess>();
        m_sshd->setProcessChannelMode(QProcess::MergedChannels);
        m_sshd->setStandardOutputFile(path("sshd.log"), QIODevice::Append);
        // -D keeps sshd in the foreground, so the process id held here is the daemon's own. -e
        // sends its log to standard error, which the merged channels carry into sshd.log. sshd
        // executes itself again and therefore insists on an absolute path.
        m_sshd->start("/usr/sbin/sshd", {"-D", "-e", "-f", path("sshd_config")});
        if (!m_sshd->waitForStarted(5000))
            return QStringLiteral("sshd did not start");
        if (waitForBanner())
            return {};
        stop(); // most likely the port was taken meanwhile
    }
    return QStringLiteral("sshd did not answer");
}

void SshServerFixture::stop()
{
    // This folder lies in the shared homes, where the clean-up of the temporary folder does not
    // reach.
    if (m_dir.isValid())
        QDir(userFolder()).removeRecursively();
    if (!m_sshd)
        return;
    if (m_sshd->state() != QProcess::NotRunning) {
        // A stopped process keeps SIGTERM pending until it continues, so a suspended server must
        // be thawed to end in good order. SIGKILL, sent after five seconds, needs no thawing.
        resume();
        ::kill(pid_t(m_sshd->processId()), SIGTERM);
        if (!m_sshd->waitForFinished(5000)) {
            ::kill(pid_t(m_sshd->processId()), SIGKILL);
            m_sshd->waitForFinished(5000);
        }
    }
    m_sshd.reset();
}

// 0 before start() and after stop().
qint64 SshServerFixture::pid() const
{
    return m_sshd ? m_sshd->processId() : 0;
}

// Can be repeated: existing accounts are kept, while the homes, their owners and the password are
// set again each time.
QString SshServerFixture::ensureUsers() const
{
    // Several test programs may start at once: one of them creates the users.
    QDir().mkpath(kHomesRoot);
    // The kernel drops the lock once its descriptor is closed, also when the holder crashes, so
    // the file left behind blocks nobody. The wait for another holder has no time limit.
    const int lock = ::open("/var/tmp/kytest-ssh-users.lock", O_CREAT | O_RDWR, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        return QStringLiteral("cannot lock the user set-up");

    // From here on errors are carried along instead of returned, so that the unlock and close at
    // the end run in every case.
    QString error;
    for (const char *user : {kPasswordUser, kKeyUser}) {
        if (error.isEmpty() && !userExists(user))
            error = run("useradd", {"--no-create-home", "--home-dir", kHomesRoot + "/" + user, "--shell", "/bin/sh",
                                    "--user-group", user});
        if (error.isEmpty()) {
            QDir().mkpath(kHomesRoot + "/" + user);
            error = run("chown", {QString("%1:%1").arg(user), kHomesRoot + "/" + user});
        }
    }
    if (error.isEmpty())
        error = run("chpasswd", {}, QByteArray(kPasswordUser) + ":" + kPassword + "\n");
    // A locked account cannot log in at all, not even with a key.
    if (error.isEmpty())
        error = run("usermod", {"-p", "*", kKeyUser});
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return error;
}

QString SshServerFixture::makeKeys()
{
    // ssh-keygen writes the private key to the file and the public half beside it as .pub. An
    // empty passphrase leaves the key unencrypted.
    const auto keygen = [this](const QString &file, const QString &passphrase) {
        return run("ssh-keygen", {"-q", "-t", "ed25519", "-N", passphrase, "-C", "kytest", "-f", path(file)});
    };
    QString error = keygen("host_key", "");
    // sshd never gets this key; its public part only serves foreignKnownHostsLine().
    if (error.isEmpty())
        error = keygen("foreign_host_key", "");
    if (error.isEmpty())
        error = keygen("client_key", "");
    if (error.isEmpty())
        error = keygen("client_key_protected", kKeyPassphrase);
    if (!error.isEmpty())
        return error;

    // A .pub file reads "type key comment", and only the first two belong in the lines built here:
    // "ssh-ed25519 AAAA kytest" becomes "ssh-ed25519 AAAA".
    const auto publicPart = [this](const QString &file) {
        QFile key(path(file + ".pub"));
        key.open(QIODevice::ReadOnly);
        const QStringList parts = QString::fromUtf8(key.readAll()).split(' ');
        return parts.size() >= 2 ? parts.at(0) + " " + parts.at(1) : QString();
    };
    m_hostPublicKey = publicPart("host_key");
    m_foreignPublicKey = publicPart("foreign_host_key");

    QDir(m_dir.path()).mkpath("authorized_keys");
    // One file per user name, which is what %u in the AuthorizedKeysFile setting resolves to.
    QFile authorized(path(QString("authorized_keys/") + kKeyUser));
    if (!authorized.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write authorized_keys");
    authorized.write((publicPart("client_key") + "\n" + publicPart("client_key_protected") + "\n").toUtf8());
    for (const QString &user : m_options.keyUsers) {
        QFile file(path("authorized_keys/" + user));
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write authorized_keys");
        const QString command = m_options.keyUserCommands.value(user);
        // The command stands in double quotes, so quotes inside it are escaped: echo "a" gives
        // command="echo \"a\"" and a space before the key. Without a command the entry is the bare
        // key.
        const QString entryOptions = command.isEmpty()
            ? QString()
            : QString("command=\"%1\" ").arg(QString(command).replace('"', "\\\""));
        file.write((entryOptions + publicPart("client_key") + "\n").toUtf8());
    }
    return {};
}

QString SshServerFixture::writeConfig() const
{
    QFile config(path("sshd_config"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write sshd_config");
    // AllowUsers shuts out everyone it does not name, so the additional key users must appear here
    // as well as in authorized_keys.
    const QStringList users = QStringList{kPasswordUser, kKeyUser} + m_options.keyUsers;
    const QString loginPath = m_options.path.isEmpty() ? path("bin") + ":/usr/sbin:/usr/bin:/sbin:/bin" : m_options.path;
    // StrictModes would reject key files beneath the world-writable /var/tmp. Root gets in only
    // when the options list it, and then not by password.
    QStringList lines = {
        QString("Port %1").arg(m_port),
        "ListenAddress 127.0.0.1",
        "HostKey " + path("host_key"),
        "PidFile " + path("sshd.pid"),
        "PasswordAuthentication yes",
        "PubkeyAuthentication yes",
        "KbdInteractiveAuthentication no",
        "UsePAM no",
        "StrictModes no",
        m_options.keyUsers.contains("root") ? "PermitRootLogin prohibit-password" : "PermitRootLogin no",
        "AuthorizedKeysFile " + path("authorized_keys/%u"),
        "AllowUsers " + users.join(' '),
        "SetEnv PATH=" + loginPath,
        "MaxStartups 100",
        "LogLevel ERROR",
        "Subsystem sftp internal-sftp",
    };
    if (!m_options.forceCommand.isEmpty())
        lines.append("ForceCommand " + m_options.forceCommand);
    config.write((lines.join('\n') + '\n').toUtf8());
    return {};
}

// A started sshd may not listen yet, so the connection is tried up to 50 times. An SSH server
// sends its version line unasked, so reading is enough to recognise it.
bool SshServerFixture::waitForBanner() const
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (m_sshd->state() == QProcess::NotRunning)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(200) && socket.waitForReadyRead(500)
            && socket.readAll().startsWith("SSH-2.0"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Holds good only after start(), which settles both the port and the key.
QString SshServerFixture::knownHostsLine() const
{
    return QString("[127.0.0.1]:%1 %2").arg(m_port).arg(m_hostPublicKey);
}

QString SshServerFixture::foreignKnownHostsLine() const
{
    return QString("[127.0.0.1]:%1 %2").arg(m_port).arg(m_foreignPublicKey);
}

QString SshServerFixture::writeKnownHostsFile() const
{
    QFile known(path("known_hosts"));
    if (!known.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    known.write((knownHostsLine() + "\n").toUtf8());
    return known.fileName();
}

corvel::ServerCredentials SshServerFixture::passwordCredentials() const
{
    return {QStringLiteral("127.0.0.1"), kPasswordUser, kPassword, m_port};
}

// The private key's text takes the place that passwordCredentials() gives the password. The
// passphrase is not part of the result; a caller using the protected key has to supply
// kKeyPassphrase itself.
corvel::ServerCredentials SshServerFixture::keyCredentials(bool withPassphrase) const
{
    QFile key(path(withPassphrase ? "client_key_protected" : "client_key"));
    key.open(QIODevice::ReadOnly);
    return {QStringLiteral("127.0.0.1"), kKeyUser, QString::fromUtf8(key.readAll()), m_port};
}

// Uses the unprotected client key, the one makeKeys() authorizes for the options' users. Another
// name gets credentials too, but no login.
corvel::ServerCredentials SshServerFixture::keyCredentialsFor(const QString &user) const
{
    corvel::ServerCredentials credentials = keyCredentials(false);
    credentials.userName = user;
    return credentials;
}

QString SshServerFixture::path(const QString &relative) const
{
    return m_dir.filePath(relative);
}

// The temporary folder's random name serves again here: kytest-sshd-Ab12Cd gives a folder of that
// name in the password user's home.
QString SshServerFixture::userFolder() const
{
    return kHomesRoot + "/" + kPasswordUser + "/" + QFileInfo(m_dir.path()).fileName();
}

QString SshServerFixture::createContainer(const QString &name) const
{
    const QString root = path("containers/" + name);
    QDir dir;
    for (const char *sub : {"usr", "dev", "tmp", "opt"})
        dir.mkpath(root + "/" + sub);
    // The targets are relative, so bin leads to the container's own usr/bin and not the host's.
    // usr starts empty, so the links dangle until it is filled.
    for (const char *link : {"bin", "lib", "lib64", "sbin"})
        QFile::link(QString("usr/") + link, root + "/" + link);
    run("chmod", {"1777", root + "/tmp"});
    // Comes last to cover everything made above. -h changes the links themselves instead of what
    // they point to.
    run("chown", {"-R", "-h", kPasswordUser, root});
    return root;
}

void SshServerFixture::suspend()
{
    if (!m_sshd)
        return;
    // A process may have been forking while its parent was stopped: look
    // again until no new one turns up.
    QList<qint64> stopped;
    // Returning needs a round without a new process and an index of at least 2. If round 0 stops
    // everything, rounds 1 and 2 find nothing new and the call ends there, after two pauses of 50
    // ms. The server heads each list, so it is stopped before its children.
    for (int round = 0; round < 10; ++round) {
        const QList<qint64> processes = descendantsOf(m_sshd->processId());
        bool newOne = false;
        for (const qint64 process : processes) {
            if (!stopped.contains(process)) {
                ::kill(pid_t(process), SIGSTOP);
                stopped.append(process);
                newOne = true;
            }
        }
        if (!newOne && round > 1)
            return;
        QThread::msleep(50);
    }
}

// SIGCONT does not disturb a process that is running, so there is no need to remember which ones
// suspend() stopped.
void SshServerFixture::resume()
{
    if (m_sshd)
        for (const qint64 process : descendantsOf(m_sshd->processId()))
            ::kill(pid_t(process), SIGCONT);
}
