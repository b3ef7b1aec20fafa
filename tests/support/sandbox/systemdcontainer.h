#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ky::test {
class NotifySocket;
class TestProcess;
}

// systemd as the first process of a container of the test's own
// (systemd-nspawn), for a test of a service as systemd runs it.
//
// The container sees nothing of the machine's file systems but a read-only
// /usr and the paths a test binds in: its root is a fresh tmpfs
// (--volatile=yes), and it has its own /tmp, /var/tmp, /run, /etc and /var,
// so the boot's clean-up (tmpfiles.d) cannot reach the machine's. Its
// processes live in a cgroup of its own, the only part of the machine's
// cgroup trees it sees; its network is its own or a namespace the test made.
// Units that would manage that network are masked. Once booted, PID 1 logs
// at debug level, so its journal holds every state change and notification
// of a unit.
//
// Boot it only inside runInOwnNamespaces (tests/support/sandbox): when the
// test dies for whatever reason, the kernel ends the container with it.
// Otherwise halt() or the destructor stop it (its units stopped as at a
// shutdown), kill whatever is left and remove its cgroup.
class SystemdContainer
{
public:
    static constexpr int kWaitMs = 60000;

    struct Options
    {
        // Absolute paths seen at the same place inside; boot() refuses those
        // in /tmp or /var/tmp, which the boot empties.
        QStringList readOnlyPaths;
        QStringList writablePaths;
        // A network namespace file (/run/netns/<name>) the container runs
        // in, with the right to administer it; empty: a network of its own.
        QString networkNamespace;
    };

    struct Result
    {
        // -1 when the program did not end by itself within the wait.
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
        bool ok() const { return exitCode == 0; }
        // What it printed, for a failing check to show.
        QByteArray text() const { return output + errors; }
    };

    // Empty when a container can boot here; otherwise why not.
    static QString unavailableReason();

    explicit SystemdContainer(Options options);
    ~SystemdContainer();
    SystemdContainer(const SystemdContainer &) = delete;
    SystemdContainer &operator=(const SystemdContainer &) = delete;

    // Empty once systemd inside has finished starting up; otherwise why
    // not, with the end of the container's console output.
    QString boot();
    // Stops it as a shutdown does, then kills what is left; its cgroup goes.
    void halt();

    QString name() const { return m_name; }

    // The command that runs a program inside (all its namespaces, its root)
    // with only these environment entries ("NAME=value") and a PATH. The
    // program runs as a child of the command, not in its place.
    QStringList launcher(const QStringList &environment = {}) const;
    // The program a launcher() command started, by its pid as the test sees
    // it (the launcher's one child); 0 while there is none.
    static qint64 programOf(qint64 launcherPid);
    // Runs the program inside to its end.
    Result run(const QStringList &command, int waitMs = kWaitMs) const;
    // What systemd and the unit logged about the unit since the boot, one
    // message a line (journalctl -u, after the journal took all it was sent).
    QStringList journal(const QString &unit) const;

private:
    // Programs run inside whose launcher (outside) ended before them were
    // handed to the test, the first process of its pid namespace: reaped
    // here, or systemd inside would wait for them at its halt.
    void reapAdoptedPrograms();
    QString makeCgroups();
    void killCgroups();
    void removeCgroups();
    QString consoleTail() const;

    Options m_options;
    QString m_name;
    QStringList m_cgroups;
    QTemporaryDir m_folder;
    std::unique_ptr<ky::test::NotifySocket> m_notify;
    std::unique_ptr<ky::test::TestProcess> m_nspawn;
    qint64 m_leader = 0;
};
