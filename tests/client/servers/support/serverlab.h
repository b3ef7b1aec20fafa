#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/model/servercredentials.h"
#include "sshserverfixture.h"
#include "tests/support/fixtureunavailable.h"

// Ends a test whose lab could not start, naming why (a failure where CI is
// set); labError is what ServerLab::start() answered.
#define KY_REQUIRE_SERVER_LAB(labError)                                                                                \
    do {                                                                                                               \
        if (!(labError).isEmpty())                                                                                     \
            KY_FIXTURE_UNAVAILABLE(labError);                                                                          \
    } while (false)

// A Linux host of the test's own that server scripts may break: the test
// program runs in a mount and network namespace of its own (registered with
// ky_add_lab_test), where the lab lays private /etc, /opt, /tmp, /var/tmp and
// dpkg folders, Debian's sudo with lab users, Docker's bridge and filter
// chains, and recording stand-ins for docker, the package managers,
// systemctl, sysctl, reboot and sleep. The test sshd runs inside, with a
// command wrapper that logs every SSH command and can cut the connection.
// Everything goes with the test program; start it once per program.
class ServerLab
{
public:
    // The lab's users; all log in with the fixture's client key.
    static constexpr const char *kRoot = "root";
    static constexpr const char *kAdmin = "kylab-admin";       // sudo group, no password asked
    static constexpr const char *kAskPass = "kylab-askpass";   // sudo group, password asked
    static constexpr const char *kNoRule = "kylab-norule";     // sudo group, no sudoers rule
    static constexpr const char *kPlain = "kylab-plain";       // in neither sudo nor wheel
    static constexpr const char *kNoHome = "kylab-nohome";     // like kAdmin, home folder missing
    static QStringList users();

    // Programs the lab stands in for.
    static QStringList standIns();

    ServerLab() = default;
    ~ServerLab();
    ServerLab(const ServerLab &) = delete;
    ServerLab &operator=(const ServerLab &) = delete;

    // Which docker and sudo the SSH logins find first.
    enum class Programs {
        LabStandIns,       // the lab's recording ones, over a host the scripts may change
        ContainerStandIns, // the sshd fixture's: containers as folders the commands run in
    };

    // Empty on success, else why the lab cannot run here.
    QString start(Programs programs = Programs::LabStandIns);
    // Back to a fresh host: no Docker, apt-get as the package manager, empty
    // logs, answers and state, /opt empty, the firewall as Docker leaves it.
    void reset();

    bool started() const { return m_started; }
    // Valid once start() succeeded: a clean-up after a failed start asks started() first.
    SshServerFixture &sshd() const { return *m_sshd; }
    corvel::ServerCredentials credentials(const QString &user = QString::fromLatin1(kAdmin)) const;

    // A stand-in or any other program appears on, or goes from, the host:
    // a program taken away is gone from every PATH.
    bool setInstalled(const QString &program, bool installed);
    enum class AnswerManner {
        Instead,         // print, end with the status instead of acting
        OnStandardError, // the same on standard error
        ThenAct,         // print, then act as without an answer
        ThenReadReply,   // print, read one line of input (replies()), act
    };
    // The next calls of `program` whose arguments contain `callText` print
    // `output` and end with `exitStatus` instead of acting, or as `manner` says.
    void answer(const QString &program, const QString &callText, const QByteArray &output, int exitStatus = 0,
                AnswerManner manner = AnswerManner::Instead);
    // No scripted answers any more.
    void clearAnswers();
    // "program: line" for each line a ThenReadReply answer read, in order.
    QStringList replies() const;

    // "program arg ...", one per stand-in call, in order.
    QStringList calls() const;
    // The commands the SSH clients sent, in order.
    QStringList sshCommands() const;
    // From now on (until reset) the arrival of every SSH command is timed:
    // nanoseconds since the epoch, one per command sent since; and the SSH
    // connection each came through is noted (the pid of the server process
    // that serves it).
    void timeSshCommands();
    QList<qint64> sshCommandTimes() const;
    QList<qint64> sshCommandConnections() const;

    enum class Cut { Drop, Freeze };
    // At the `occurrence`-th SSH command or stand-in call containing `text`
    // (empty: any), the connection it came through is dropped or frozen;
    // a frozen one thaws with sshd().resume().
    void cutConnectionAt(Cut cut, const QString &text, int occurrence = 1);
    // From now on every stand-in call containing `text` drops the connection
    // it came through; SSH commands are left alone.
    void dropEveryCallContaining(const QString &text);
    void clearConnectionCut();

    // The stand-in Docker's state.
    void addContainer(const QString &name, const QString &image, const QString &state = QStringLiteral("running"));
    // What `docker ps` shows as the container's ports from now on, as it
    // is (for instance "0.0.0.0:443->443/tcp, [::]:443->443/tcp", or
    // "80/tcp" for a port that is not published).
    void showPorts(const QString &name, const QString &ports);
    void addImage(const QString &name);
    void addVolume(const QString &name);
    void addNetwork(const QString &name);
    QStringList containers() const;
    QStringList images() const;
    QStringList volumes() const;
    // Network name to the options it was created with.
    QMap<QString, QString> networks() const;
    QString serviceState(const QString &unit) const;

    // Containers that `docker run` starts run for real (lab/container.sh):
    // their root folder, and a command run inside one as its root (stdout,
    // empty on failure; not in the call log).
    QString containerRoot(const QString &name) const;
    QByteArray runInContainer(const QString &name, const QStringList &command) const;
    // The pid of a running container's first process, whose network
    // namespace its programs share (to move a link in); 0 when none runs.
    qint64 containerPid(const QString &name) const;
    // For containers of this name started from now on: a program in their
    // /usr/local/bin, a line "NAME=VALUE" added to their environment.
    bool addContainerProgram(const QString &name, const QString &program, const QByteArray &script);
    void addContainerEnvironment(const QString &name, const QString &line);
    // Keys and values the sysctl stand-in was given.
    QMap<QString, QString> sysctlValues() const;

    // Runs a program in the lab, or in the namespaces the test program was
    // started from (to see what the host kept); stdout, or empty on failure.
    static QByteArray run(const QString &program, const QStringList &arguments);
    QByteArray runOutside(const QString &program, const QStringList &arguments) const;

private:
    static QString labPath(const QString &relative);
    // One number per line of a lab log.
    static QList<qint64> numbersIn(const QString &log);
    static QString writeFile(const QString &path, const QByteArray &data);
    QString startServer(Programs programs);
    // Every process of every running container ends.
    void stopContainers();
    // Words for the lab's program script: "install A B remove C".
    static bool changePrograms(const QStringList &changes);

    // Made after the lab's folders are laid, so its files land inside.
    std::unique_ptr<SshServerFixture> m_sshd;
    bool m_started = false;
    qint64 m_outsidePid = 0;
    QByteArray m_freshFirewall;
    QStringList m_hidden; // real programs taken away
};
