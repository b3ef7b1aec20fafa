/*
 * Runs the shared host scripts over SSH against a lab host and checks what they print, which
 * programs they call and what they leave behind. Each run goes through runShared, which fills in
 * the script's variables, sends the text and gathers the output; the tests then compare that with
 * the calls, containers, firewall rules and kernel settings the lab reports. Before every data row
 * init makes a new session and resets the lab, while the state of the host outside and the
 * outcomes of clean runs are kept from row to row. The order of the slots matters, since the last
 * one compares the outside host with the picture taken at the start.
 */
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/serverlayout.h"
#include "client/remotehost/ssh/sshsession.h"
#include "serverlab.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

// Lets the enum be the type of a QTest data column. The macro has to stand at global scope,
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(corvel::SharedScriptKind)

namespace {

// What runShared hands back. The output stays empty when building the variables already fails,
// since nothing is sent then.
struct ScriptRun
{
    ErrorCode error = ErrorCode::NoError;
    QString output; // standard output and error, as the client reads them
};

// True when `expected` appears in `calls` in this order, others between.
bool inOrder(const QStringList &calls, const QStringList &expected)
{
    // Counts the expected calls found so far. With expected {a, b}, the calls {a, x, b} take it to
    // 1, 1 and 2, a match; {b, a} leaves it at 1. Taking the earliest match is enough, as it
    // leaves the most calls for the rest. A call that is expected twice has to be logged twice.
    qsizetype next = 0;
    for (const QString &call : calls)
        if (next < expected.size() && call == expected.at(next))
            ++next;
    // An empty expectation counts as met.
    return next == expected.size();
}

// The space after the prefix makes it a whole program name: "yum" finds "yum -y" but not a program
// whose name merely begins with yum. A call logged without arguments has no such space and is not
// found.
bool anyStartsWith(const QStringList &calls, const QStringList &prefixes)
{
    for (const QString &call : calls)
        for (const QString &prefix : prefixes)
            if (call.startsWith(prefix + " "))
                return true;
    return false;
}

// Read both by keepOnlyPackageManager and by the checks that no manager was called, so a manager
// missing here would stay on the host and its calls would go unnoticed.
const QStringList kPackageManagers = {"apt-get", "dnf", "yum", "zypper", "pacman"};

// The filter table as iptables-save prints it, without its time stamps.
QByteArray firewallRules(const QByteArray &saved)
{
    // The packet and byte counters grow with traffic, so two saves of the same rules would differ.
    // ":INPUT ACCEPT [12:3456]" becomes ":INPUT ACCEPT ", with the space left at the end.
    static const QRegularExpression counters(QStringLiteral("\\[[0-9]+:[0-9]+\\]"));
    QString rules;
    // The saved text ends in a line break, so the last part is empty and adds one more break. Both
    // sides of a comparison pass through here, which cancels it out.
    for (const QString &line : QString::fromUtf8(saved).split('\n'))
        if (!line.startsWith('#'))
            rules += QString(line).remove(counters) + '\n';
    return rules.toUtf8();
}

} // namespace

class TestHostScripts : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    // Empty once the lab has started. Every test hands it to KY_REQUIRE_SERVER_LAB before it
    // touches the lab.
    QString m_labError;
    // Taken once in initTestCase and compared in hostOutsideTheLabIsUntouched; it stays empty when
    // the lab did not start.
    QMap<QString, QByteArray> m_hostBefore;
    // One SSH connection for the runs of a test function, as the client
    // keeps one for the steps of an installation; one that was cut is made
    // afresh by the next run.
    std::unique_ptr<SshSession> m_session;
    // What one clean run of a script leaves, by script.
    QMap<SharedScriptKind, QStringList> m_cleanOutcomes;

    // What the host outside the lab shows of the things the scripts touch.
    QMap<QString, QByteArray> hostState() const
    {
        // The dpkg folder is listed with times in seconds, so a lock file that is touched later
        // shows up even when its size stays the same. The firewall goes through firewallRules
        // because the host's own traffic keeps moving the counters during the tests.
        return {
            {"/opt", m_lab.runOutside("ls", {"-lA", "/opt"})},
            {"dpkg lock", m_lab.runOutside("ls", {"-l", "--time-style=+%s", "/var/lib/dpkg/"})},
            {"firewall", firewallRules(m_lab.runOutside("iptables-save", {}))},
            {"fs.file-max", m_lab.runOutside("cat", {"/proc/sys/fs/file-max"})},
            {"net.core.rmem_max", m_lab.runOutside("cat", {"/proc/sys/net/core/rmem_max"})},
        };
    }

    // Runs one shared script to its end and returns its error and tidied output. Credentials given
    // with a host name replace those of `user`, which is then ignored; without a host name the
    // lab's credentials for `user` are taken.
    ScriptRun runShared(SharedScriptKind kind, const QString &user = QString::fromLatin1(ServerLab::kAdmin),
                        const ServerCredentials &given = {})
    {
        const ServerCredentials credentials = given.hostName.isEmpty() ? m_lab.credentials(user) : given;
        ScriptRun run;
        // The variables are built for the OpenVPN container whatever the script. That is why
        // removeContainer expects corvel-openvpn to go and prepareHostTwice looks at OpenVPN's
        // build folder.
        const ScriptVariables vars = genBaseVars(credentials, DockerContainer::OpenVpn, {}, {}, &run.error);
        // A refused value ends the run before anything is sent, which refusedValueSendsNothing
        // checks.
        if (run.error != ErrorCode::NoError)
            return run;
        // Chunks end anywhere, even inside a line (sudo writes its complaint
        // in pieces), so they are joined as they came.
        const SshSession::OutputCallback collect = [&run](const QString &chunk, libssh::Client &) {
            run.output += chunk;
            return ErrorCode::NoError;
        };
        run.error = m_session->runScript(credentials, SshSession::replaceVars(sharedScriptData(kind), vars), collect,
                                         collect);
        if (run.error != ErrorCode::NoError)
            m_session = std::make_unique<SshSession>(); // a failed connection is not reused
        // One line each, without empty ones.
        const QStringList lines = run.output.split('\n', Qt::SkipEmptyParts);
        // "a\n\n\nb" becomes "a\nb\n", and output of nothing but line breaks becomes empty. Tests
        // can therefore compare whole texts such as "fuser not installed\n" however many blank
        // lines a script prints.
        run.output = lines.isEmpty() ? QString() : lines.join('\n') + '\n';
        return run;
    }

    // Only `manager` of the five is on the host; empty for none.
    void keepOnlyPackageManager(const QString &manager)
    {
        for (const QString &each : kPackageManagers)
            m_lab.setInstalled(each, each == manager);
    }

    // What a host script run leaves behind, for comparing runs.
    QStringList hostOutcome()
    {
        // Flattens the host's state into one list of strings, so that a single QCOMPARE covers all
        // of it and names the first entry that differs.
        QStringList outcome;
        outcome << "docker installed: " + QString::number(QFileInfo::exists("/tmp/ky-lab/shims/docker"))
                << "docker service: " + m_lab.serviceState("docker") << m_lab.containers() << m_lab.images()
                << m_lab.networks().keys();
        // A QMap is walked in key order, so two runs that set the same values in a different order
        // still give equal lists.
        const QMap<QString, QString> sysctl = m_lab.sysctlValues();
        for (auto it = sysctl.cbegin(); it != sysctl.cend(); ++it)
            outcome << it.key() + "=" + it.value();
        outcome << QString::fromUtf8(firewallRules(ServerLab::run("iptables-save", {})));
        return outcome;
    }

private slots:
    void initTestCase()
    {
        // The outside host is recorded after the lab has started, so whatever the start itself
        // changes there belongs to the baseline and is not put down to a script.
        m_labError = m_lab.start();
        if (m_labError.isEmpty())
            m_hostBefore = hostState();
    }

    void init()
    {
        // Runs before each data row, not just once per function. Checks such as an empty call log
        // or exactly one network creation hold only when nothing of an earlier row remains.
        m_session = std::make_unique<SshSession>();
        m_lab.reset();
    }

    void checkUserInSudo_data()
    {
        // Every text in `shown` has to occur somewhere in the output and none of those in
        // `notShown` may.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        QTest::newRow("root") << "root" << QStringList{} << QStringList{"sudo"};
        // The bare word "sudo" has to appear, but "sudo:", which sudo puts before its own
        // complaints, must not. A mention of the group passes and a refusal fails.
        QTest::newRow("no password asked") << ServerLab::kAdmin << QStringList{"sudo"} << QStringList{"sudo:", "sudoers"};
        QTest::newRow("password asked") << ServerLab::kAskPass << QStringList{"sudo: a password is required"}
                                        << QStringList{};
        QTest::newRow("sudo group without a rule")
            << ServerLab::kNoRule << QStringList{"is not in the sudoers file"} << QStringList{};
        QTest::newRow("outside sudo and wheel") << ServerLab::kPlain << QStringList{} << QStringList{"sudo"};
        // The shell's complaint about the missing folder may stand in the output, as long as sudo
        // itself has nothing to complain about.
        QTest::newRow("home folder missing") << ServerLab::kNoHome << QStringList{"can't cd to"}
                                             << QStringList{"sudo:"};
    }

    void checkUserInSudo()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, user);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        const ScriptRun run = runShared(SharedScriptKind::CheckUserInSudo, user);
        // Holds for every row, including the accounts that cannot use sudo: the script's finding
        // lies in its text, not in the error code.
        QCOMPARE(run.error, ErrorCode::NoError);
        for (const QString &text : shown)
            QVERIFY2(run.output.contains(text), qPrintable(run.output));
        for (const QString &text : notShown)
            QVERIFY2(!run.output.contains(text), qPrintable(run.output));
        // Stricter than the row's lists: for this account the output has to be empty, not merely
        // free of "sudo".
        if (user == ServerLab::kPlain)
            QCOMPARE(run.output, QString());
    }

    void checkServerIsBusy_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        // "<holder>" is a placeholder. The id of the locking process is known only once it runs,
        // so the test fills it in.
        QTest::newRow("lock held") << "held" << "<holder>";
        QTest::newRow("lock free") << "free" << "";
        QTest::newRow("without fuser") << "no fuser" << "fuser not installed\n";
        QTest::newRow("no package manager") << "no manager" << "Packet manager not found\nInternal error\n";
    }

    void checkServerIsBusy()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        ky::test::TestProcess holder;
        if (situation == "held") {
            // Holds the lock until its input closes; says so once it has it.
            holder.start("flock", {"/var/lib/dpkg/lock-frontend", "sh", "-c", "echo locked; exec cat"});
            // Waits for the "locked" line. Without it the script could look at the lock file
            // before flock has taken it and find it free.
            QVERIFY(holder.waitForReadyRead(30000));
            // This is the id of flock itself, which keeps the file open while its command runs.
            expected = QString::number(holder.processId());
        } else if (situation == "no fuser") {
            QVERIFY(m_lab.setInstalled("fuser", false));
        } else if (situation == "no manager") {
            keepOnlyPackageManager({});
        }
        const ScriptRun run = runShared(SharedScriptKind::CheckServerIsBusy);
        // Closing the input ends cat, then flock, and so frees the lock. It comes before the
        // checks because a failing QCOMPARE leaves the function at once.
        holder.closeWriteChannel();
        holder.waitForFinished(30000);
        QCOMPARE(run.error, ErrorCode::NoError);
        // The command inherits flock's open file, so more than one id may be listed. Comparing
        // whole words finds the right one among them and keeps 123 from being found inside 41234.
        if (situation == "held")
            QVERIFY2(run.output.split(QRegularExpression("\\s+")).contains(expected), qPrintable(run.output));
        else
            QCOMPARE(run.output, expected);
    }

    void installDocker_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QStringList>("expectedCalls");
        // Each row names four calls in order: a refresh or update query, a trial that installs
        // nothing, the real installation, and the start of the service. They are compared as whole
        // lines, so a changed option fails the row, while other calls in between are allowed.
        QTest::newRow("apt-get") << "apt-get"
                                 << QStringList{"apt-get -yq update", "apt-get -s install docker.io",
                                                "apt-get -yq install --install-recommends docker.io",
                                                "systemctl enable --now docker"};
        QTest::newRow("dnf") << "dnf"
                             << QStringList{"dnf -yq check-update", "dnf --assumeno install --setopt=tsflags=test docker",
                                            "dnf -yq install docker", "systemctl enable --now docker"};
        QTest::newRow("yum") << "yum"
                             << QStringList{"yum -y -q check-update",
                                            "yum --assumeno install --setopt=tsflags=test docker",
                                            "yum -y -q install docker", "systemctl enable --now docker"};
        QTest::newRow("zypper") << "zypper"
                                << QStringList{"zypper -nq refresh", "zypper --dry-run install docker",
                                               "zypper -nq install docker", "systemctl enable --now docker"};
        QTest::newRow("pacman") << "pacman"
                                << QStringList{"pacman -Sup", "pacman -Sp docker",
                                               "pacman -S --noconfirm --noprogressbar --quiet docker",
                                               "systemctl enable --now docker"};
    }

    void installDocker()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, manager);
        QFETCH(QStringList, expectedCalls);
        // With the other four gone the script can find just this manager, so the row exercises its
        // branch.
        keepOnlyPackageManager(manager);
        const ScriptRun run = runShared(SharedScriptKind::InstallDocker);
        QCOMPARE(run.error, ErrorCode::NoError);
        QVERIFY2(inOrder(m_lab.calls(), expectedCalls), qPrintable(m_lab.calls().join('\n')));
        QCOMPARE(m_lab.serviceState("docker"), QStringLiteral("active"));
        const QStringList lines = run.output.split('\n', Qt::SkipEmptyParts);
        // Also guards the index below: with fewer than two lines, size() - 2 would be negative. A
        // failing QVERIFY2 returns before at() is reached.
        QVERIFY2(lines.size() >= 2, qPrintable(run.output));
        QVERIFY2(lines.at(lines.size() - 2).startsWith("Docker version "), qPrintable(run.output));
        // The output has to end with the Docker version and then the kernel's name and release,
        // and has to begin with the "Dist: " line.
        QCOMPARE(lines.last(), QString::fromUtf8(ServerLab::run("uname", {"-sr"})).trimmed());
        QVERIFY(lines.first().startsWith("Dist: "));
    }

    void installDockerEdgeCases_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("user");
        QTest::newRow("dry run offers podman") << "podman" << ServerLab::kAdmin;
        QTest::newRow("docker present and active") << "present" << ServerLab::kAdmin;
        QTest::newRow("service stays inactive") << "inactive" << ServerLab::kAdmin;
        // Runs as root, since an account that depends on sudo could install nothing here.
        QTest::newRow("host without sudo") << "no sudo" << ServerLab::kRoot;
    }

    void installDockerEdgeCases()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, situation);
        QFETCH(QString, user);
        if (situation == "podman") {
            // Makes the trial installation announce podman-docker, so the script has to stop
            // before it installs anything.
            m_lab.answer("apt-get", "-s install", "The following NEW packages will be installed:\n  podman-docker\n");
        } else if (situation == "present") {
            m_lab.setInstalled("docker", true);
            m_lab.answer("systemctl", "is-active", "active\n");
        } else if (situation == "inactive") {
            // Both answers are replaced, since either call could bring the service up. It then
            // stays down and the script has to say so.
            m_lab.answer("systemctl", "enable", {});
            m_lab.answer("systemctl", "start", {});
        } else if (situation == "no sudo") {
            QVERIFY(m_lab.setInstalled("sudo", false));
        }
        const ScriptRun run = runShared(SharedScriptKind::InstallDocker, user);
        // No situation here gives an error code, not even the unsupported runtime or the stopped
        // service; the text and the logged calls tell them apart.
        QCOMPARE(run.error, ErrorCode::NoError);
        const QStringList calls = m_lab.calls();
        if (situation == "podman") {
            QVERIFY2(run.output.contains("Container runtime is not supported"), qPrintable(run.output));
            // The trial call "apt-get -s install docker.io" lacks --install-recommends and so does
            // not match; only a real installation would.
            QVERIFY(!calls.filter(" install --install-recommends docker.io").size());
            QVERIFY(!QFileInfo::exists("/tmp/ky-lab/shims/docker"));
        } else if (situation == "present") {
            QVERIFY2(!anyStartsWith(calls, kPackageManagers), qPrintable(calls.join('\n')));
            QVERIFY(!run.output.contains("Container runtime service not running"));
        } else if (situation == "inactive") {
            QVERIFY2(run.output.contains("Container runtime service not running"), qPrintable(run.output));
        } else if (situation == "no sudo") {
            QVERIFY2(calls.size() >= 2, qPrintable(calls.join('\n')));
            // sudo has to come first, because the steps after it are run through it.
            QCOMPARE(calls.mid(0, 2), (QStringList{"apt-get -yq update",
                                                   "apt-get -yq install --install-recommends sudo"}));
        }
    }

    void installConntrack_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QString>("installCall");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("already present") << "present" << "" << "conntrack already installed";
        QTest::newRow("apt-get") << "apt-get" << "apt-get -yq install --install-recommends conntrack"
                                 << "conntrack installed";
        QTest::newRow("dnf") << "dnf" << "dnf -yq install conntrack-tools" << "conntrack installed";
        QTest::newRow("yum") << "yum" << "yum -y -q install conntrack-tools" << "conntrack installed";
        QTest::newRow("zypper") << "zypper" << "zypper -nq install conntrack-tools" << "conntrack installed";
        QTest::newRow("pacman") << "pacman" << "pacman -S --noconfirm --noprogressbar --quiet conntrack-tools"
                                << "conntrack installed";
        // An empty manager takes all five off the host, and an empty call means that no manager
        // may have been run.
        QTest::newRow("no package manager") << "" << "" << "Packet manager not found";
    }

    void installConntrack()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, manager);
        QFETCH(QString, installCall);
        QFETCH(QString, lastLine);
        // The managers stay as the reset left them, so the later check that none was called tests
        // the script's choice and not their absence.
        if (manager == "present")
            m_lab.setInstalled("conntrack", true);
        else
            keepOnlyPackageManager(manager);
        const ScriptRun run = runShared(SharedScriptKind::InstallConntrack);
        QCOMPARE(run.error, ErrorCode::NoError);
        // Takes the last line only, as a package manager may print its own text before it: "a\nb"
        // gives "b".
        QCOMPARE(run.output.trimmed().section('\n', -1), lastLine);
        if (installCall.isEmpty())
            QVERIFY2(!anyStartsWith(m_lab.calls(), kPackageManagers), qPrintable(m_lab.calls().join('\n')));
        else
            QVERIFY2(m_lab.calls().contains(installCall), qPrintable(m_lab.calls().join('\n')));
    }

    void prepareHostTwice()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        m_lab.setInstalled("docker", true);
        QCOMPARE(runShared(SharedScriptKind::PrepareHost).error, ErrorCode::NoError);
        QCOMPARE(runShared(SharedScriptKind::PrepareHost).error, ErrorCode::NoError);
        // Counted over both runs, as the log is not cleared between them. The second run has to
        // notice the network and leave it alone.
        QCOMPARE(m_lab.calls().filter("docker network create").size(), 1);
        const QString options = m_lab.networks().value(ServerLayout::kDnsNetwork);
        QVERIFY2(options.contains(QString("--subnet ") + ServerLayout::kDnsSubnet), qPrintable(options));
        QVERIFY2(options.contains(QString("com.docker.network.bridge.name=") + ServerLayout::kDnsBridge),
                 qPrintable(options));
        // Asks for the account that logged in, not merely for a folder that exists. A missing
        // folder has an empty owner and fails as well.
        QCOMPARE(QFileInfo(ServerLayout::buildFolder(DockerContainer::OpenVpn)).owner(),
                 QString::fromLatin1(ServerLab::kAdmin));
    }

    void setupHostFirewallTwice()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QCOMPARE(runShared(SharedScriptKind::SetupHostFirewall).error, ErrorCode::NoError);
        // Every command line of the script is one SSH round trip.
        qsizetype commands = 0;
        // Blank lines are dropped by the split and comment lines add nothing, so "# a\n\nx\ny"
        // counts as 2.
        for (const QString &line : sharedScriptData(SharedScriptKind::SetupHostFirewall).split('\n', Qt::SkipEmptyParts))
            commands += line.startsWith('#') ? 0 : 1;
        // Has to come before the second run, which would add its own commands to the log.
        QCOMPARE(m_lab.sshCommands().size(), commands);
        const QByteArray first = firewallRules(ServerLab::run("iptables-save", {}));
        // Type 8 is the echo request, so the host stops answering pings.
        QVERIFY(first.contains("-A INPUT -p icmp -m icmp --icmp-type 8 -j DROP"));
        QVERIFY(first.contains("-A FORWARD -i docker0 -o docker0 -j ACCEPT"));
        QCOMPARE(runShared(SharedScriptKind::SetupHostFirewall).error, ErrorCode::NoError);
        // A rule appended a second time would show as an extra line, and one removed and not
        // restored as a missing line.
        QCOMPARE(firewallRules(ServerLab::run("iptables-save", {})), first);

        // The whole map is compared, so a setting the script gains or loses has to change here
        // too. 67108864 bytes are 64 MiB. tcp_mem counts memory pages, unlike tcp_rmem and
        // tcp_wmem, which count bytes.
        const QMap<QString, QString> expected = {
            {"net.ipv4.ip_forward", "1"},
            {"net.netfilter.nf_conntrack_max", "262144"},
            {"fs.file-max", "51200"},
            {"net.core.rmem_max", "67108864"},
            {"net.core.wmem_max", "67108864"},
            {"net.core.netdev_max_backlog", "250000"},
            {"net.core.somaxconn", "4096"},
            {"net.ipv4.tcp_syncookies", "1"},
            {"net.ipv4.tcp_tw_reuse", "1"},
            {"net.ipv4.tcp_tw_recycle", "0"},
            {"net.ipv4.tcp_fin_timeout", "30"},
            {"net.ipv4.tcp_keepalive_time", "1200"},
            {"net.ipv4.ip_local_port_range", "10000 65000"},
            {"net.ipv4.tcp_max_syn_backlog", "8192"},
            {"net.ipv4.tcp_max_tw_buckets", "5000"},
            {"net.ipv4.tcp_fastopen", "3"},
            {"net.ipv4.tcp_mem", "25600 51200 102400"},
            {"net.ipv4.tcp_rmem", "4096 87380 67108864"},
            {"net.ipv4.tcp_wmem", "4096 65536 67108864"},
            {"net.ipv4.tcp_mtu_probing", "1"},
            {"net.ipv4.tcp_congestion_control", "hybla"},
        };
        QCOMPARE(m_lab.sysctlValues(), expected);
    }

    void removeContainer()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        m_lab.setInstalled("docker", true);
        m_lab.addContainer("corvel-openvpn", "corvel-openvpn");
        m_lab.addImage("corvel-openvpn");
        m_lab.addContainer("corvel-xray", "corvel-xray");
        QCOMPARE(runShared(SharedScriptKind::RemoveContainer).error, ErrorCode::NoError);
        // The second container shows that the script removes the one it was given and not every
        // container of the product.
        QCOMPARE(m_lab.containers(), QStringList{"corvel-xray"});
        QCOMPARE(m_lab.images(), QStringList{});
    }

    void removeAllContainers_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("empty host") << false;
        QTest::newRow("busy host") << true;
    }

    void removeAllContainers()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(bool, busy);
        m_lab.setInstalled("docker", true);
        // Made for both rows, so that even the host without containers has a folder on disk to
        // clear.
        QVERIFY(QDir().mkpath(ServerLayout::buildFolder(DockerContainer::Xray)));
        if (busy) {
            for (const QString &name : {"corvel-openvpn", "corvel-mtproxy", "corvel-openvpn-cloak"}) {
                m_lab.addContainer(name, name);
                m_lab.addImage(name);
            }
            m_lab.addVolume("corvel-mtproxy-data");
            m_lab.addNetwork(ServerLayout::kDnsNetwork);
            // These have to survive. The container's name merely contains the product's name,
            // while the image and the volume do begin with "corvel-", so a filter on that prefix
            // alone would delete too much.
            m_lab.addContainer("mycorvelblog", "corvel-fan/site");
            m_lab.addImage("corvel-fan/site");
            m_lab.addVolume("corvel-old-db");
        }
        QCOMPARE(runShared(SharedScriptKind::RemoveAllContainers).error, ErrorCode::NoError);
        QVERIFY(!QFileInfo::exists(ServerLayout::kProductFolder));
        QCOMPARE(m_lab.containers(), busy ? QStringList{"mycorvelblog"} : QStringList{});
        QCOMPARE(m_lab.images(), busy ? QStringList{"corvel-fan/site"} : QStringList{});
        QCOMPARE(m_lab.volumes(), busy ? QStringList{"corvel-old-db"} : QStringList{});
        // Covers the DNS network added above; on the empty host it holds from the start.
        QVERIFY(m_lab.networks().isEmpty());
    }

    void droppedConnectionThenRunAgain_data()
    {
        QTest::addColumn<SharedScriptKind>("kind");
        QTest::addColumn<QString>("cutAt");
        // Which match of `cutAt` loses the connection. The firewall rows leave the text empty so
        // that any command matches, and 10 then means the tenth one.
        QTest::addColumn<int>("occurrence");
        QTest::newRow("install docker: install")
            << SharedScriptKind::InstallDocker << "apt-get -yq install" << 1;
        QTest::newRow("install docker: enabling the service")
            << SharedScriptKind::InstallDocker << "systemctl enable" << 1;
        QTest::newRow("firewall: 1st command") << SharedScriptKind::SetupHostFirewall << "" << 1;
        QTest::newRow("firewall: 10th command") << SharedScriptKind::SetupHostFirewall << "" << 10;
    }

    void droppedConnectionThenRunAgain()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(SharedScriptKind, kind);
        QFETCH(QString, cutAt);
        QFETCH(int, occurrence);
        // The rows of one script share its clean outcome, so four rows need two clean runs. The
        // reset afterwards gives the interrupted run the same starting point as the clean one.
        if (!m_cleanOutcomes.contains(kind)) {
            QCOMPARE(runShared(kind).error, ErrorCode::NoError);
            m_cleanOutcomes.insert(kind, hostOutcome());
            m_lab.reset();
        }
        const QStringList cleanRun = m_cleanOutcomes.value(kind);

        m_lab.cutConnectionAt(ServerLab::Cut::Drop, cutAt, occurrence);
        const ErrorCode dropped = runShared(kind).error;
        // Any code from the SSH range will do, as the error may depend on the moment of the cut.
        // The test relies on the numeric order of ErrorCode.
        QVERIFY2(int(dropped) >= int(ErrorCode::SshRequestDeniedError) && int(dropped) <= int(ErrorCode::SshTimeoutError),
                 qPrintable(QString::number(int(dropped))));
        // Lifted before the retry, which would otherwise be cut as well. runShared has already
        // replaced the failed session, so the retry connects anew.
        m_lab.clearConnectionCut();
        QCOMPARE(runShared(kind).error, ErrorCode::NoError);
        // The retry starts from a half-finished host and still has to end where a single clean run
        // does, with no doubled rules or missing settings.
        QCOMPARE(hostOutcome(), cleanRun);
    }

    void refusedValueSendsNothing()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        ServerCredentials credentials = m_lab.credentials();
        // In a shell the semicolon would end one command and start another. The host name is not
        // empty, so runShared takes these credentials and ignores the empty user.
        credentials.hostName = QStringLiteral("127.0.0.1;reboot");
        const ScriptRun run = runShared(SharedScriptKind::PrepareHost, {}, credentials);
        QCOMPARE(run.error, ErrorCode::ServerCheckFailed);
        // The error alone would not show when the run stopped; the two empty logs show that no
        // command reached the host.
        QCOMPARE(m_lab.sshCommands(), QStringList{});
        QCOMPARE(m_lab.calls(), QStringList{});
    }

    // Last: the other host scripts have run by now.
    void hostOutsideTheLabIsUntouched()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        // The two kinds that no test above runs, added so that the comparison below covers them
        // too.
        for (const SharedScriptKind kind : {SharedScriptKind::BuildContainer, SharedScriptKind::CheckConnection})
            QCOMPARE(runShared(kind).error, ErrorCode::NoError);
        const QMap<QString, QByteArray> after = hostState();
        // The key is the failure message, so a failing run names what changed, such as "dpkg
        // lock".
        for (auto it = m_hostBefore.cbegin(); it != m_hostBefore.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHostScripts)
#include "tst_hostscripts.moc"
