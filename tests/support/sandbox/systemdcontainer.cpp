/*
 * Boots the machine's own systemd in a throwaway systemd-nspawn container and runs commands in it.
 * boot() makes cgroups, a notification socket and a machine id, starts nspawn inside those cgroups
 * and waits for its messages, from which it learns the pid of the container's first process. That
 * pid, m_leader, is what launcher(), run() and journal() enter the container by; while it is 0,
 * run() starts nothing. halt() undoes it in order: adopted programs, an orderly shutdown, a kill
 * of the whole cgroup, then its removal. The destructor calls it, so a failed boot() may simply
 * return.
 */
#include "systemdcontainer.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/process/notifysocket.h"
#include "tests/support/process/testprocess.h"

namespace {

// Begins both the machine name and its cgroups' names; makeCgroups() finds leftovers by it.
const QString kPurpose = QStringLiteral("ky-systemd-");
// Kept in the form env takes; boot() cuts off the first five characters, "PATH=", for the
// environment of nspawn.
const QString kPath = QStringLiteral("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
// Units that would manage the container's network, which may be a test's
// namespace with the routes and rules of its run.
const QStringList kMaskedUnits = { QStringLiteral("systemd-networkd.service"),
                                   QStringLiteral("systemd-networkd.socket"),
                                   QStringLiteral("systemd-networkd-wait-online.service"),
                                   QStringLiteral("systemd-resolved.service") };
// A cgroup left by a run that died is removed once it is empty and this old.
constexpr qint64 kStaleCgroupSeconds = 600;

bool isFileSystem(const char *path, long type)
{
    struct statfs fs {};
    return ::statfs(path, &fs) == 0 && long(fs.f_type) == type;
}

// The roots of the cgroup trees a container's processes go into: cgroup2
// alone, or on a hybrid machine its unified tree (first) and the named
// systemd tree. Empty without a cgroup2 tree.
QStringList cgroupRoots()
{
    if (isFileSystem("/sys/fs/cgroup", CGROUP2_SUPER_MAGIC))
        return { QStringLiteral("/sys/fs/cgroup") };
    if (!isFileSystem("/sys/fs/cgroup/unified", CGROUP2_SUPER_MAGIC))
        return {};
    QStringList roots { QStringLiteral("/sys/fs/cgroup/unified") };
    if (isFileSystem("/sys/fs/cgroup/systemd", CGROUP_SUPER_MAGIC))
        roots << QStringLiteral("/sys/fs/cgroup/systemd");
    return roots;
}

// Empty also when the file cannot be read, so a cgroup that is gone counts as not populated.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The kernel counts the cgroups below as well, so one look at the top answers for the whole tree.
// Only cgroup2 has this file, hence the unified path.
bool isPopulated(const QString &unifiedCgroup)
{
    return readText(unifiedCgroup + QStringLiteral("/cgroup.events")).contains(QStringLiteral("populated 1"));
}

// Removes the cgroup and those below it, deepest first; false while one holds processes.
bool removeCgroupTree(const QString &path)
{
    const QStringList children = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &child : children)
        removeCgroupTree(path + u'/' + child);
    // The results of the children can be ignored: a child that stays makes this rmdir() fail too.
    // The kernel's own files in a cgroup do not stop it, and one already gone counts as removed.
    return ::rmdir(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

QList<qint64> processesBelow(const QString &path)
{
    QList<qint64> pids;
    for (const QString &line : readText(path + QStringLiteral("/cgroup.procs")).split(u'\n', Qt::SkipEmptyParts))
        pids << line.toLongLong();
    for (const QString &child : QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        pids << processesBelow(path + u'/' + child);
    return pids;
}

QString findProgram(const QString &name)
{
    return QStandardPaths::findExecutable(name, { QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"),
                                                  QStringLiteral("/bin"), QStringLiteral("/sbin") });
}

} // namespace

QString SystemdContainer::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("a systemd container needs root");
    for (const char *program : { "systemd-nspawn", "nsenter", "journalctl" }) {
        if (findProgram(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is missing (packages systemd-container, util-linux, systemd)").arg(program);
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/systemd/systemd")))
        return QStringLiteral("/usr/lib/systemd/systemd is missing (package systemd)");
    if (cgroupRoots().isEmpty())
        return QStringLiteral("the machine mounts no cgroup2 tree (neither /sys/fs/cgroup nor /sys/fs/cgroup/unified)");
    return {};
}

SystemdContainer::SystemdContainer(Options options)
    : m_options(std::move(options))
    , m_name(kPurpose + QString::number(QRandomGenerator::global()->generate(), 16))
{
}

SystemdContainer::~SystemdContainer()
{
    halt();
}

QString SystemdContainer::makeCgroups()
{
    const QStringList roots = cgroupRoots();
    // Leftovers of runs that died before they could remove theirs.
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleCgroupSeconds);
    for (const QString &entry : QDir(roots.first()).entryList({ kPurpose + u'*' }, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString unified = roots.first() + u'/' + entry;
        // A young empty one may belong to a test that has made it but not yet started nspawn, so
        // it is left alone.
        if (isPopulated(unified) || QFileInfo(unified).lastModified().toUTC() > staleBefore)
            continue;
        for (const QString &root : roots)
            removeCgroupTree(root + u'/' + entry);
    }
    for (const QString &root : roots) {
        const QString cgroup = root + u'/' + m_name;
        if (::mkdir(QFile::encodeName(cgroup).constData(), 0755) != 0)
            return QStringLiteral("cannot make the cgroup %1: %2").arg(cgroup, QString::fromLocal8Bit(std::strerror(errno)));
        // Noted one by one, so that halt() also removes the first when the second cannot be made.
        // The order of the roots stays: the unified one is first, as killCgroups() expects.
        m_cgroups << cgroup;
    }
    return {};
}

void SystemdContainer::killCgroups()
{
    if (m_cgroups.isEmpty())
        return;
    const QString unified = m_cgroups.first();
    QFile kill(unified + QStringLiteral("/cgroup.kill"));
    // One write kills the whole tree, processes that are just forking included.
    if (!kill.open(QIODevice::WriteOnly) || kill.write("1") != 1) {
        // Kernels before 5.14 have no cgroup.kill: one by one until none is left.
        for (int round = 0; round < 100 && isPopulated(unified); ++round) {
            // A process may fork between the listing and its kill, so the listing is made afresh
            // each round, with about a second of waits in all.
            for (const qint64 pid : processesBelow(unified))
                ::kill(pid_t(pid), SIGKILL);
            QTest::qWait(10);
        }
    }
    kill.close();
    // A killed process leaves its cgroup only a little later, and rmdir() fails until then.
    if (!QTest::qWaitFor([&unified] { return !isPopulated(unified); }, kWaitMs))
        qWarning().noquote() << "processes of the container outlived the kill:" << unified;
}

void SystemdContainer::removeCgroups()
{
    for (const QString &cgroup : std::as_const(m_cgroups))
        removeCgroupTree(cgroup);
    m_cgroups.clear();
}

QString SystemdContainer::boot()
{
    if (QString reason = unavailableReason(); !reason.isEmpty())
        return reason;
    // A container outliving a killed test would hold the machine.
    if (::getpid() != 1)
        return QStringLiteral("a systemd container boots only inside runInOwnNamespaces");
    if (!m_folder.isValid())
        return QStringLiteral("no folder for the container's console and notifications");
    for (const QString &path : m_options.readOnlyPaths + m_options.writablePaths) {
        // Cleaned first, so that "/opt/../tmp/x" is seen as "/tmp/x" and refused below.
        const QString clean = QDir::cleanPath(path);
        // nspawn splits a bind argument at colons into source, destination and options, so a path
        // with one would be misread.
        if (!QDir::isAbsolutePath(clean) || clean == QLatin1String("/") || clean.contains(u':'))
            return QStringLiteral("%1 cannot be bound into the container").arg(path);
        for (const QString &emptied : { QStringLiteral("/tmp"), QStringLiteral("/var/tmp") }) {
            if (clean == emptied || clean.startsWith(emptied + u'/'))
                return QStringLiteral("%1 lies in %2, which the container's boot empties").arg(path, emptied);
        }
    }
    if (QString error = makeCgroups(); !error.isEmpty())
        return error;

    m_notify = std::make_unique<ky::test::NotifySocket>(m_folder.filePath(QStringLiteral("notify")));
    if (!m_notify->isBound())
        return QStringLiteral("cannot make the notification socket");

    // A machine id of its own: with none, systemd would take the boot for a
    // first boot and enable every unit the machine has installed.
    const QString machineId = m_folder.filePath(QStringLiteral("machine-id"));
    QFile idFile(machineId);
    // 32 hexadecimal digits and the newline make the 33 bytes.
    if (!idFile.open(QIODevice::WriteOnly)
        || idFile.write(QUuid::createUuid().toByteArray(QUuid::Id128) + '\n') != 33)
        return QStringLiteral("cannot write the container's machine id");
    idFile.close();

    // With --register=no and --keep-unit nspawn neither registers the machine nor asks for a scope
    // unit, so it stays in the cgroups made above, where killCgroups() reaches it.
    QStringList arguments { QStringLiteral("--quiet"),
                            QStringLiteral("--directory=/"),
                            // The machine's /usr and nothing else of its files.
                            QStringLiteral("--volatile=yes"),
                            QStringLiteral("--register=no"),
                            QStringLiteral("--keep-unit"),
                            QStringLiteral("--machine=") + m_name,
                            QStringLiteral("--console=pipe"),
                            QStringLiteral("--link-journal=no"),
                            QStringLiteral("--resolv-conf=off"),
                            QStringLiteral("--timezone=off"),
                            QStringLiteral("--notify-ready=yes") };
    if (m_options.networkNamespace.isEmpty()) {
        arguments << QStringLiteral("--private-network");
    } else {
        // nspawn leaves CAP_NET_ADMIN to a container of its own accord only with
        // --private-network, so for a given namespace it is asked for.
        arguments << QStringLiteral("--network-namespace-path=") + m_options.networkNamespace
                  << QStringLiteral("--capability=CAP_NET_ADMIN");
    }
    arguments << QStringLiteral("--bind-ro=%1:/etc/machine-id").arg(machineId);
    for (const QString &path : std::as_const(m_options.readOnlyPaths))
        arguments << QStringLiteral("--bind-ro=") + path;
    for (const QString &path : std::as_const(m_options.writablePaths))
        arguments << QStringLiteral("--bind=") + path;
    // What follows "--" goes to the container's systemd, which reads it as it would the kernel's
    // command line.
    arguments << QStringLiteral("--boot") << QStringLiteral("--") << QStringLiteral("systemd.show_status=false");
    for (const QString &unit : kMaskedUnits)
        arguments << QStringLiteral("systemd.mask=") + unit;

    // nspawn and with it the container start in the cgroup of their own.
    std::vector<std::string> procs;
    for (const QString &cgroup : std::as_const(m_cgroups))
        procs.push_back(QFile::encodeName(cgroup + QStringLiteral("/cgroup.procs")).toStdString());
    m_nspawn = std::make_unique<ky::test::TestProcess>();
    // dieWithTest() replaces the modifier the constructor set and puts the death signal back after
    // this one has run.
    ky::test::dieWithTest(*m_nspawn, [procs] {
        for (const std::string &path : procs) {
            // Writing "0" stands for the writing process itself, so the child needs no pid; 126
            // ends it when it cannot move.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::write(fd, "0", 1) != 1)
                ::_exit(126);
            ::close(fd);
        }
    });
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), kPath.mid(5));
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), m_notify->path());
    // The container's systemd on cgroup2 alone, also on a hybrid machine.
    environment.insert(QStringLiteral("SYSTEMD_NSPAWN_UNIFIED_HIERARCHY"), QStringLiteral("1"));
    m_nspawn->setProcessEnvironment(environment);
    m_nspawn->setProcessChannelMode(QProcess::MergedChannels);
    m_nspawn->setStandardInputFile(QProcess::nullDevice());
    // A file rather than a pipe: nobody has to drain it while the container runs, and
    // consoleTail() can read it at any time.
    m_nspawn->setStandardOutputFile(m_folder.filePath(QStringLiteral("console.log")));
    m_nspawn->start(findProgram(QStringLiteral("systemd-nspawn")), arguments);
    if (!m_nspawn->waitForStarted(kWaitMs))
        return QStringLiteral("systemd-nspawn did not start: ") + m_nspawn->errorString();

    // nspawn names the container's first process, then says ready once
    // systemd inside has finished starting up.
    QDeadlineTimer deadline(kWaitMs);
    bool ready = false;
    // Waits in slices of at most 200 ms, so that an nspawn that ends early is noticed soon rather
    // than at the deadline.
    while (!ready && !deadline.hasExpired()) {
        for (const QByteArray &line : ky::test::NotifySocket::lines({ m_notify->next(200) })) {
            // From "X_NSPAWN_LEADER_PID=4321" this takes 4321.
            if (line.startsWith("X_NSPAWN_LEADER_PID="))
                m_leader = line.mid(int(std::strlen("X_NSPAWN_LEADER_PID="))).toLongLong();
            ready = ready || line == "READY=1";
        }
        if (m_nspawn->waitForFinished(0))
            return QStringLiteral("systemd-nspawn ended (exit code %1) before the container was up: %2")
                .arg(m_nspawn->exitCode())
                .arg(consoleTail());
    }
    if (!ready || m_leader <= 0)
        return QStringLiteral("the container's systemd did not finish starting up within %1 ms: %2")
            .arg(kWaitMs)
            .arg(consoleTail());
    // From here on its journal records every state change and notification of a unit.
    if (const Result level = run({ QStringLiteral("systemctl"), QStringLiteral("log-level"), QStringLiteral("debug") });
        !level.ok())
        return QStringLiteral("systemctl log-level debug failed: ") + QString::fromUtf8(level.text());
    return {};
}

// May be called more than once and after a failed boot(): each step does nothing when its part was
// never made or is already gone.
void SystemdContainer::halt()
{
    // First, while m_leader still names the container's pid namespace. The kernel lets the first
    // process of a namespace finish only when the others in it are reaped, and those whose parent
    // is the test only the test can reap.
    reapAdoptedPrograms();
    if (m_nspawn && m_nspawn->state() != QProcess::NotRunning) {
        // The first SIGTERM asks systemd inside to halt: every unit stops as at a shutdown.
        ::kill(pid_t(m_nspawn->processId()), SIGTERM);
        m_nspawn->waitForFinished(kWaitMs);
    }
    // nspawn is in the cgroup too: whatever is left goes at once.
    killCgroups();
    if (m_nspawn && m_nspawn->state() != QProcess::NotRunning)
        m_nspawn->waitForFinished(kWaitMs);
    m_nspawn.reset();
    removeCgroups();
    m_leader = 0;
}

// Kills and reaps the programs in the container's pid namespace whose parent is this test. They
// come from launchers that ended first: the test is process 1 of its own namespace, so such
// orphans pass to it.
void SystemdContainer::reapAdoptedPrograms()
{
    struct stat container {};
    // Two processes share a pid namespace when device and inode of this file agree.
    if (m_leader <= 0 || ::stat(QStringLiteral("/proc/%1/ns/pid").arg(m_leader).toLatin1().constData(), &container) != 0)
        return;
    static const QRegularExpression parent(QStringLiteral("^PPid:\\s*(\\d+)$"), QRegularExpression::MultilineOption);
    const QString test = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        struct stat space {};
        // Other processes in the container are left to its own systemd; waitpid() below works for
        // the test's own children alone.
        if (!isPid || ::stat(QStringLiteral("/proc/%1/ns/pid").arg(pid).toLatin1().constData(), &space) != 0
            || space.st_ino != container.st_ino || space.st_dev != container.st_dev
            || parent.match(readText(QStringLiteral("/proc/%1/status").arg(pid))).captured(1) != test)
            continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

QString SystemdContainer::consoleTail() const
{
    const QString console = readText(m_folder.filePath(QStringLiteral("console.log")));
    return console.right(4000);
}

// The words that run a command inside the container; the caller appends the command. nsenter joins
// the leader's namespaces, then env clears the test's environment and sets the one given. Entries
// in environment come last, so they win over the defaults before them.
QStringList SystemdContainer::launcher(const QStringList &environment) const
{
    return QStringList { findProgram(QStringLiteral("nsenter")),
                         QStringLiteral("--target"),
                         QString::number(m_leader),
                         QStringLiteral("--mount"),
                         QStringLiteral("--uts"),
                         QStringLiteral("--ipc"),
                         QStringLiteral("--net"),
                         QStringLiteral("--pid"),
                         QStringLiteral("--cgroup"),
                         QStringLiteral("--"),
                         QStringLiteral("/usr/bin/env"),
                         QStringLiteral("-i"),
                         kPath,
                         QStringLiteral("SYSTEMD_PAGER="),
                         QStringLiteral("SYSTEMD_COLORS=0"),
                         QStringLiteral("LANG=C.UTF-8") }
        + environment;
}

// nsenter forks to enter a pid namespace, so the program is the launcher's first child: "4321 4330
// " gives 4321, and an empty list or a launcher that is gone gives 0.
qint64 SystemdContainer::programOf(qint64 launcherPid)
{
    return readText(QStringLiteral("/proc/%1/task/%1/children").arg(launcherPid)).section(u' ', 0, 0).toLongLong();
}

SystemdContainer::Result SystemdContainer::run(const QStringList &command, int waitMs) const
{
    Result result;
    if (m_leader <= 0)
        return result;
    const QStringList program = launcher() + command;
    ky::test::TestProcess process;
    process.start(program.first(), program.mid(1));
    if (!process.waitForFinished(waitMs)) {
        // Ends nsenter alone; a program it started passes to the test, and halt() reaps it.
        process.kill();
        process.waitForFinished(waitMs);
        result.errors = "no end within the wait";
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QStringList SystemdContainer::journal(const QString &unit) const
{
    // Makes journald write out what it still holds, so that the query below sees messages logged
    // just before.
    run({ QStringLiteral("journalctl"), QStringLiteral("--sync") });
    const Result result = run({ QStringLiteral("journalctl"), QStringLiteral("--no-pager"), QStringLiteral("--boot"),
                                QStringLiteral("--output=cat"), QStringLiteral("--unit=") + unit });
    return QString::fromUtf8(result.output).split(u'\n', Qt::SkipEmptyParts);
}
