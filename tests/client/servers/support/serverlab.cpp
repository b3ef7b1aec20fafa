#include "serverlab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <utility>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "client/remotehost/ssh/client.h"
#include "client/remotehost/ssh/clientsettings.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sandbox/privatefolders.h"
#include "tests/support/sourcepath.h"

namespace {

const QString kLabRoot = QStringLiteral("/tmp/ky-lab");
// A fresh host has these stand-ins only once something installs them.
const QStringList kAbsentAtFirst = {"docker", "conntrack", "dnf", "yum", "zypper", "pacman"};
const char kFieldSeparator = '\037';
const char kRecordSeparator = '\036';

QString namespaceOf(qint64 pid, const char *kind)
{
    return QFileInfo(QString("/proc/%1/ns/%2").arg(pid).arg(kind)).symLinkTarget();
}

// Sorted by name; a missing folder gives an empty list, so callers need no check of their own.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

QStringList ServerLab::users()
{
    return {kRoot, kAdmin, kAskPass, kNoRule, kPlain, kNoHome};
}

QStringList ServerLab::standIns()
{
    return {"docker", "conntrack", "apt-get", "dnf", "yum", "zypper", "pacman", "systemctl", "sysctl", "reboot", "sleep"};
}

ServerLab::~ServerLab()
{
    // The sshd is stopped even after a start that failed half-way, since the fixture is made
    // before the steps that can still fail.
    if (m_started)
        stopContainers();
    if (m_sshd)
        m_sshd->stop();
}

// A lab command's limit only stops a command that hangs; making a PKI in a
// container can take minutes on a machine that runs the whole suite at once,
// and CTest's time-out still ends a test that truly hangs.
constexpr int kLabCommandLimitMs = 5 * 60 * 1000;

QByteArray ServerLab::run(const QString &program, const QStringList &arguments)
{
    ky::test::TestProcess process;
    process.start(program, arguments);
    // A program that reads its input sees the end at once instead of waiting for the limit.
    process.closeWriteChannel();
    // A time-out, a crash and a non-zero status all give an empty array, and so does a success
    // that prints nothing; callers that must know the difference cannot use this result.
    if (!process.waitForFinished(kLabCommandLimitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QByteArray ServerLab::runOutside(const QString &program, const QStringList &arguments) const
{
    // Enters only the mount and network namespaces of the parent process, which therefore has to
    // be alive still.
    return run("nsenter", QStringList{"-t", QString::number(m_outsidePid), "-m", "-n", "--", program} + arguments);
}

QString ServerLab::start(Programs programs)
{
    // A second call answers success without looking at its argument; the programs chosen by the
    // first call stay.
    if (m_started)
        return {};
    if (geteuid() != 0)
        return QStringLiteral("the server lab needs root");
    m_outsidePid = getppid();
    if (!qEnvironmentVariableIsSet("KY_SERVER_LAB_NAMESPACES")
        || namespaceOf(getpid(), "net") == namespaceOf(m_outsidePid, "net")
        || namespaceOf(getpid(), "mnt") == namespaceOf(m_outsidePid, "mnt"))
        return QStringLiteral("the test program was not started in namespaces of its own (ky_add_lab_test)");

    // The host's own folders the scripts may fill; the test's checkout,
    // build tree and home stay visible wherever they lie.
    const std::string covered = layPrivateFolders({"/opt", "/tmp", "/var/tmp", "/var/lib/dpkg"}, testRunFolders(), 0);
    // setup.sh must not run before this succeeded: the lab root lies under /tmp, which has to be
    // the private one by then.
    if (!covered.empty())
        return "the lab's host could not be laid out: " + QString::fromStdString(covered);
    ky::test::TestProcess setup;
    setup.setProcessChannelMode(QProcess::MergedChannels);
    const QString labScripts = sourceFilePath(QStringLiteral("tests/client/servers/support/lab"));
    setup.start("sh", QStringList{labScripts + "/setup.sh", labScripts} + users());
    if (!setup.waitForFinished(120000) || setup.exitStatus() != QProcess::NormalExit || setup.exitCode() != 0)
        return "the lab's host could not be laid out: " + QString::fromLocal8Bit(setup.readAll());
    // Taken after setup.sh, so the chains it laid are part of what reset() restores.
    m_freshFirewall = run("iptables-save", {});
    if (m_freshFirewall.isEmpty())
        return QStringLiteral("iptables-save gave nothing");
    const QString error = startServer(programs);
    // Set last: after a failed start reset() does nothing, and start() can be called again.
    if (error.isEmpty())
        m_started = true;
    return error;
}

QString ServerLab::startServer(Programs programs)
{
    m_sshd = std::make_unique<SshServerFixture>();
    SshServerFixture::Options options;
    options.keyUsers = users();
    options.path = kLabRoot + "/shims:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    if (programs == Programs::ContainerStandIns)
        options.path = m_sshd->path("bin") + ":" + options.path;
    // sshd runs this wrapper in place of whatever command a client asks for, which is how the
    // commands get logged and cut.
    options.forceCommand = kLabRoot + "/bin/ssh-command.sh";
    m_sshd->setOptions(options);
    const QString error = m_sshd->start();
    if (!error.isEmpty())
        return error;

    const QString knownHosts = m_sshd->path(QStringLiteral("known_hosts"));
    const QString written = writeFile(knownHosts, (m_sshd->knownHostsLine() + '\n').toUtf8());
    if (!written.isEmpty())
        return written;
    libssh::ClientSettings settings;
    settings.knownHostsFile = knownHosts;
    settings.globalKnownHostsFile = m_sshd->path(QStringLiteral("no_global_known_hosts"));
    settings.connectTimeout = std::chrono::seconds(30);
    settings.inactivityLimit = std::chrono::seconds(120);
    // A static call: the settings hold for the program's SSH clients, not just for ones tied to
    // this object.
    libssh::Client::setSettings(settings);
    return {};
}

void ServerLab::reset()
{
    if (!m_started)
        return;
    // A frozen connection is thawed and the cut rule disarmed before anything else, so the last
    // test's rule cannot act during the clean-up.
    m_sshd->resume();
    clearConnectionCut();
    // Has to come before the container folders are removed below, since the pids to kill are read
    // from them.
    stopContainers();
    QDir(labPath("container-extras")).removeRecursively();
    // Emptied rather than removed: writeFile() leaves them writable for the lab users, while a log
    // created by one user could shut out the others.
    for (const QString &log : {"calls.log", "commands.log", "answers", "replies.log"})
        writeFile(labPath(log), {});
    // Its presence is what turns timing on, so removing it ends what timeSshCommands() began.
    QFile::remove(labPath("time-commands"));
    for (const QString &folder : {"state", "docker/containers", "docker/images", "docker/networks", "docker/volumes"}) {
        for (const QString &entry : entriesOf(labPath(folder))) {
            const QString path = labPath(folder + "/" + entry);
            QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        }
    }
    for (const QString &entry : entriesOf("/opt")) {
        const QString path = "/opt/" + entry;
        // A link to a folder is removed as a link; removeRecursively() on it would empty the
        // folder it points to.
        QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    }
    // Only what differs from a fresh host changes: each change costs
    // processes, and most tests change one program or none.
    const QStringList shims = entriesOf(labPath("shims"));
    // Each list starts with its own keyword, so a size of 1 means nothing to change. If a test
    // added dnf and took away sysctl, the script gets "install sysctl remove dnf".
    QStringList install{"install"};
    QStringList remove{"remove"};
    for (const QString &program : standIns()) {
        const bool wanted = !kAbsentAtFirst.contains(program);
        if (wanted != shims.contains(program))
            (wanted ? install : remove).append(program);
    }
    // Real programs have no entry among the shims to compare, so the noted ones are put back and
    // the note is emptied in the same step.
    install += std::exchange(m_hidden, {});
    if (install.size() > 1 || remove.size() > 1)
        changePrograms(install + remove);
    ky::test::TestProcess restore;
    restore.start("iptables-restore", {});
    restore.write(m_freshFirewall);
    // iptables-restore reads rules until its input ends; without this it would wait until the
    // time-out.
    restore.closeWriteChannel();
    restore.waitForFinished(30000);
}

void ServerLab::stopContainers()
{
    for (const QString &name : containers()) {
        QFile pidFile(labPath("docker/containers/" + name + "/pid"));
        // No pid file means no process to end, as for the records addContainer() makes.
        if (!pidFile.open(QIODevice::ReadOnly))
            continue;
        // An empty or malformed file gives 0, and kill() with 0 would signal the test program's
        // own process group; hence only pids above 1 are killed.
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
        // The first process of the container's pid namespace: the kernel
        // ends the others with it.
        if (pid > 1)
            ::kill(pid, SIGKILL);
        pidFile.close();
        // Without the file containerPid() answers 0, and a later stop cannot hit another process
        // that got the same pid.
        pidFile.remove();
    }
}

QString ServerLab::containerRoot(const QString &name) const
{
    return labPath("docker/containers/" + name + "/root");
}

QByteArray ServerLab::runInContainer(const QString &name, const QStringList &command) const
{
    // Calls docker.sh by its path instead of through the shims, and run() gives the command an
    // input that is already closed.
    return run("sh", QStringList{labPath("bin/docker.sh"), "exec", "-i", name} + command);
}

qint64 ServerLab::containerPid(const QString &name) const
{
    QFile file(labPath("docker/containers/" + name + "/pid"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool ServerLab::addContainerProgram(const QString &name, const QString &program, const QByteArray &script)
{
    // A second script for the same container name and program replaces the first; reset() drops
    // them all.
    const QString folder = labPath("container-extras/" + name + "/local/bin");
    if (!QDir().mkpath(folder) || !writeFile(folder + "/" + program, script).isEmpty())
        return false;
    // writeFile() leaves the file at mode 0666, which cannot be executed, so 0755 is set after it.
    return QFile::setPermissions(folder + "/" + program, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                     | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                     | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

void ServerLab::addContainerEnvironment(const QString &name, const QString &line)
{
    QDir().mkpath(labPath("container-extras/" + name));
    // Lines add up over several calls until reset() removes the folder.
    QFile file(labPath("container-extras/" + name + "/env"));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + "\n");
}

corvel::ServerCredentials ServerLab::credentials(const QString &user) const
{
    return m_sshd->keyCredentialsFor(user);
}

bool ServerLab::setInstalled(const QString &program, bool installed)
{
    // A stand-in already as asked costs nothing.
    if (standIns().contains(program) && QFileInfo::exists(labPath("shims/" + program)) == installed)
        return true;
    // On failure the note of hidden programs stays as it was.
    if (!changePrograms({installed ? "install" : "remove", program}))
        return false;
    if (!standIns().contains(program)) {
        m_hidden.removeAll(program);
        if (!installed)
            m_hidden.append(program);
    }
    return true;
}

bool ServerLab::changePrograms(const QStringList &changes)
{
    ky::test::TestProcess change;
    change.start("sh", QStringList{labPath("bin/program.sh")} + changes);
    return change.waitForFinished(kLabCommandLimitMs) && change.exitStatus() == QProcess::NormalExit && change.exitCode() == 0;
}

// Appends one line of five fields to the answers file. Base64 keeps line breaks and separators in
// the texts from breaking that format: program "docker", call text "ps" and output "up" become
// docker, 0, cHM=, dXA= and an empty manner, joined by the field separator.
void ServerLab::answer(const QString &program, const QString &callText, const QByteArray &output, int exitStatus,
                       AnswerManner manner)
{
    QFile answers(labPath("answers"));
    if (!answers.open(QIODevice::Append))
        return;
    static const QMap<AnswerManner, QByteArray> words{{AnswerManner::Instead, ""},
                                                      {AnswerManner::OnStandardError, "stderr"},
                                                      {AnswerManner::ThenAct, "act"},
                                                      {AnswerManner::ThenReadReply, "reply"}};
    answers.write(program.toUtf8() + kFieldSeparator + QByteArray::number(exitStatus) + kFieldSeparator
                  + callText.toUtf8().toBase64() + kFieldSeparator + output.toBase64() + kFieldSeparator
                  + words.value(manner) + "\n");
}

// The replies go too, since they were read by answers that no longer exist.
void ServerLab::clearAnswers()
{
    writeFile(labPath("answers"), {});
    writeFile(labPath("replies.log"), {});
}

QStringList ServerLab::replies() const
{
    QFile log(labPath("replies.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList ServerLab::calls() const
{
    QFile log(labPath("calls.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList ServerLab::sshCommands() const
{
    QFile log(labPath("commands.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // A command may span lines, so each entry ends with a record separator instead of a line
    // break. Two commands split into three pieces, the last one empty; an empty log splits into
    // one empty piece, so dropping the last always leaves just the commands.
    QStringList commands = QString::fromUtf8(log.readAll()).split(QLatin1Char(kRecordSeparator));
    commands.removeLast(); // after the last separator
    return commands;
}

void ServerLab::timeSshCommands()
{
    // Both logs are emptied before the time-commands file switches timing on, so no entry of the
    // new round is lost.
    writeFile(labPath("command-times.log"), {});
    writeFile(labPath("command-connections.log"), {});
    writeFile(labPath("time-commands"), {});
}

QList<qint64> ServerLab::sshCommandTimes() const
{
    return numbersIn(labPath("command-times.log"));
}

QList<qint64> ServerLab::sshCommandConnections() const
{
    return numbersIn(labPath("command-connections.log"));
}

QList<qint64> ServerLab::numbersIn(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Nanoseconds since the epoch need 64 bits.
    QList<qint64> numbers;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            numbers.append(line.toLongLong());
    return numbers;
}

void ServerLab::cutConnectionAt(Cut cut, const QString &text, int occurrence)
{
    // Takes away the old text, so no half-written rule is armed, and any scope or repeat left by
    // dropEveryCallContaining(), which would change what this rule matches.
    clearConnectionCut();
    writeFile(labPath("rule/action"), cut == Cut::Drop ? "drop" : "freeze");
    writeFile(labPath("rule/count"), QByteArray::number(occurrence));
    // The text file arms the rule, so it comes last.
    writeFile(labPath("rule/text"), text.toUtf8());
}

void ServerLab::dropEveryCallContaining(const QString &text)
{
    clearConnectionCut();
    writeFile(labPath("rule/action"), "drop");
    writeFile(labPath("rule/scope"), "calls");
    writeFile(labPath("rule/repeat"), {});
    writeFile(labPath("rule/text"), text.toUtf8());
}

// The action and count files may stay: without a text there is no rule, and cutConnectionAt()
// writes both anew.
void ServerLab::clearConnectionCut()
{
    // Disarmed first, then the rule's other parts go.
    for (const char *part : {"text", "scope", "repeat"})
        QFile::remove(labPath(QString("rule/") + part));
}

// Makes only a record, with no pid file and no process behind it, so containerPid() gives 0 for a
// new name. The id has the 64 characters of a real one but is the same for each container added
// here.
void ServerLab::addContainer(const QString &name, const QString &image, const QString &state)
{
    const QString folder = labPath("docker/containers/" + name);
    QDir().mkpath(folder);
    writeFile(folder + "/id", QByteArray(64, 'c'));
    writeFile(folder + "/image", image.toUtf8());
    writeFile(folder + "/command", "/bin/sh");
    writeFile(folder + "/state", state.toUtf8());
    writeFile(folder + "/ports", {});
}

// The container's folder must exist already: writeFile() creates none, and its error is not passed
// on.
void ServerLab::showPorts(const QString &name, const QString &ports)
{
    writeFile(labPath("docker/containers/" + name + "/ports-shown"), ports.toUtf8());
}

void ServerLab::addImage(const QString &name)
{
    // A file name cannot hold a slash, so "corvel/app" is stored as "corvel%app" and images()
    // turns it back.
    writeFile(labPath("docker/images/" + QString(name).replace('/', '%')), QByteArray(64, 'a'));
}

void ServerLab::addVolume(const QString &name)
{
    writeFile(labPath("docker/volumes/" + name), {});
}

void ServerLab::addNetwork(const QString &name)
{
    writeFile(labPath("docker/networks/" + name), "--driver bridge");
}

QStringList ServerLab::containers() const
{
    return entriesOf(labPath("docker/containers"));
}

QStringList ServerLab::images() const
{
    QStringList names;
    for (const QString &entry : entriesOf(labPath("docker/images")))
        if (!entry.endsWith(QLatin1String(".env"))) // an image's environment, beside it
            names.append(QString(entry).replace('%', '/'));
    return names;
}

QStringList ServerLab::volumes() const
{
    return entriesOf(labPath("docker/volumes"));
}

QMap<QString, QString> ServerLab::networks() const
{
    QMap<QString, QString> found;
    for (const QString &name : entriesOf(labPath("docker/networks"))) {
        QFile file(labPath("docker/networks/" + name));
        file.open(QIODevice::ReadOnly);
        // simplified() folds line breaks and runs of spaces, so the options compare as one line.
        found.insert(name, QString::fromUtf8(file.readAll()).simplified());
    }
    return found;
}

QString ServerLab::serviceState(const QString &unit) const
{
    QFile file(labPath("state/service-" + unit));
    // A unit without a state file counts as inactive, the same as one never touched.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QStringLiteral("inactive");
}

QMap<QString, QString> ServerLab::sysctlValues() const
{
    QMap<QString, QString> values;
    QFile file(labPath("state/sysctl"));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        values.insert(line.section('=', 0, 0), line.section('=', 1));
    return values;
}

QString ServerLab::labPath(const QString &relative)
{
    return kLabRoot + "/" + relative;
}

// Replaces the whole content and answers empty on success, else a message start() can hand on. It
// makes no folders, so a missing one fails the open.
QString ServerLab::writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return "cannot write " + path;
    // The stand-ins run as every lab user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    return {};
}
