/*
 * Runs the scripts that install, configure and start VPN containers against a lab server, then
 * checks what they leave behind: files, permissions, firewall rules, processes and docker calls. A
 * test turns a container config into a variable list, gets the container up through bringUp, runs
 * the configure or start script through the runner, and reads the result from the container's root
 * folder or from a tool run inside it. Containers are shared between tests and replaced only when
 * the filled run script differs or a fresh one is asked for, so files from an earlier test can
 * still be there. The OpenVPN connection test also leaves its profile in a member for
 * longestValues, which makes their order matter.
 */
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QStandardPaths>

#include <memory>

#include "client/config/configurators/openvpnconfigurator.h"
#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/variablesubstitution.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "labcontainerprograms.h"
#include "labscriptrunner.h"
#include "serverlab.h"
#include "support/openvpnnamespacelab.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;



namespace {

// One string serves as the docker container name, as the key for the lab's calls and as the
// "container" value that defaultConfig puts into its JSON.
QString nameOf(DockerContainer container)
{
    return ContainerProps::containerToString(container);
}

// Standard error is merged into the returned text, so a caller can show the tool's own message
// when a check fails. The exit code becomes -1 when the program did not start, crashed or ran past
// three minutes, which keeps those cases apart from a real exit status of 0 to 255.
QByteArray runProgram(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
                      const QByteArray &input = {})
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    // A program that reads to the end of its input, such as "wg pubkey", would otherwise wait
    // until the time limit, even when no input was given.
    process.closeWriteChannel();
    // The wait is false both for a timeout and for a program that could not be started; the second
    // half catches one that ended by a signal, whose exit code means nothing.
    const bool done = process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit;
    if (exitCode)
        *exitCode = done ? process.exitCode() : -1;
    // A run that never ended says why, so a failure names its cause.
    return done ? process.readAll() : process.readAll() + "\n" + process.errorString().toUtf8();
}

// The output is handed over whether the program succeeded or not, since callers mostly want it to
// explain a failure.
bool succeeds(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    int exitCode = -1;
    const QByteArray out = runProgram(program, arguments, &exitCode);
    if (output)
        *output = out;
    return exitCode == 0;
}

// A pair's value replaced, or the pair added.
void setVar(ScriptVariables &vars, const QString &name, const QString &value)
{
    // Only the first pair of that name changes. A later pair with the same name would keep its old
    // value.
    for (auto &pair : vars) {
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    }
    vars.append({name, value});
}

// The first match wins. A name that is not in the list gives an empty string, which a caller
// cannot tell from a variable set to nothing.
QString valueOf(const ScriptVariables &vars, const QString &name)
{
    for (const auto &[key, value] : vars)
        if (key == name)
            return value;
    return {};
}

// "Key = value" lines of a WireGuard-style file, comments and sections left out.
QStringList keysOf(const QString &conf)
{
    // Order and repeats are kept, so comparing with an expected list also checks the sequence of
    // lines and catches a doubled key. The cut is at the first "=", which leaves base64 padding in
    // values harmless: "PrivateKey = abc=" gives "PrivateKey". Lines such as "# I1 = ..." are
    // skipped because they start with "#".
    QStringList keys;
    for (const QString &line : conf.split('\n'))
        if (!line.startsWith('#') && !line.startsWith('[') && line.contains('='))
            keys.append(line.section('=', 0, 0).trimmed());
    return keys;
}

ContainerConfig openVpnConfig(bool everyOption, const QString &additional = {}, bool tlsAuth = false)
{
    OpenVpnProtocolConfig openVpn;
    openVpn.serverConfig.subnetAddress = QStringLiteral("10.214.0.0");
    openVpn.serverConfig.ncpDisable = everyOption;
    openVpn.serverConfig.tlsAuth = everyOption || tlsAuth;
    openVpn.serverConfig.hash = QStringLiteral("SHA256");
    openVpn.serverConfig.additionalServerConfig = additional;
    ContainerConfig config;
    config.container = DockerContainer::OpenVpn;
    config.protocolConfig = openVpn;
    return config;
}

// The first nine values are set in every case. withValues adds the ones that tests expect only in
// the Cwg2 server file, so the same config given to Cwg shows that its template leaves them out.
ContainerConfig cwgConfig(DockerContainer container, bool withValues)
{
    CwgProtocolConfig cwg;
    CwgServerConfig &server = cwg.serverConfig;
    server.jc = "4";
    server.jmin = "10";
    server.jmax = "50";
    server.s1 = "20";
    server.s2 = "30";
    // A range here and single numbers below, so both forms of a header value pass through the
    // scripts.
    server.h1 = "1000-2000";
    server.h2 = "3000";
    server.h3 = "4000";
    server.h4 = "5000";
    if (withValues) {
        server.s3 = "15";
        server.s4 = "16";
        // The spaces and angle brackets are deliberate: a shell would split or redirect on them if
        // the script did not keep the value quoted. cwgFiles looks for this text unchanged in the
        // server file.
        server.i1 = "<b 0xf6ab3267fa><c><r 10>";
        server.i2 = "<t><rc 4>";
        server.i3 = "<rd 8>";
        server.i4 = "<r 2>";
        server.i5 = "<c>";
        server.headerProtectionKey = "c2VjcmV0IGtleSBvZiB0aGUgaGVhZGVycw==";
        server.contentPaddingAddition = "0-32";
        server.rekeyAfterTime = "120";
        server.rekeyTimeout = "5";
        server.rejectAfterTime = "180";
        server.keepaliveTimeout = "10";
        server.maxHandshakeAttempts = "20";
        server.randomTrailers = "on";
        server.disableCookies = "on";
    }
    ContainerConfig config;
    config.container = container;
    config.protocolConfig = cwg;
    return config;
}

// Only the container's name is given, so ports, subnets and the rest come from the defaults
// applied elsewhere. Expected values such as port 51820 for WireGuard therefore change when those
// defaults do.
ContainerConfig defaultConfig(DockerContainer container)
{
    return ContainerConfig::fromJson(QJsonObject{{"container", nameOf(container)}});
}

// The address that filled templates carry when a test passes no host of its own to the runner's
// variables().
const QString kLabHost = QStringLiteral("127.0.0.1");
// The longest values the grammars admit.
const QString kLongestHost = QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "." + QString(61, 'd');
// Six full groups and a dotted quad make 45 characters, against 39 for eight plain hexadecimal
// groups.
const QString kWidestIpv6 = QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255");
// The first tag alone holds 4096 digits, which takes the whole value past 4100 characters. A
// script or tool that cut long lines would lose the tags at its end.
const QString kWidestJunk = "<b 0x" + QString(4096, 'f') + "><r 99999><rc 99999><rd 99999><c><t>";
// Both ends are 2^32 - 1, the largest unsigned 32-bit number, so this is the range with the most
// digits: 21 characters.
const QString kWidestHeader = QStringLiteral("4294967295-4294967295");

// Whether OpenVPN takes every option of the file: it shows its settings
// only once they all passed its checks, so the run ends at that line.
bool openVpnAccepts(const QString &path, QString *output)
{
    // The caller's string is appended to and searched as it grows, so it should be empty on entry;
    // it then holds the whole log for the failure message.
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The verbosity follows the file on the command line and so overrides a "verb" line in it.
    // OpenVPN prints its parameter settings only from level 4 up.
    process.start("openvpn", {"--config", path, "--verb", "4"});
    const QDeadlineTimer deadline(20000);
    // Three ways out: the settings line has appeared, the process ended by itself as it does on a
    // bad option, or the 20 seconds are over.
    while (!deadline.hasExpired() && !output->contains("Current Parameter Settings")
           && process.state() != QProcess::NotRunning) {
        // A short wait, so that the process state and the deadline are looked at again about ten
        // times a second even when nothing is printed.
        process.waitForReadyRead(100);
        *output += QString::fromUtf8(process.readAll());
    }
    // An accepted profile would make OpenVPN go on and try to connect, so it is stopped here. Only
    // the parsing of options is of interest.
    process.kill();
    process.waitForFinished(5000);
    return output->contains("Current Parameter Settings") && !output->contains("Options error");
}

// The REALITY key pair the xray stand-in prints, in the two label forms.
const QString kXrayPrivate = QStringLiteral("aGVsbG8tcHJpdmF0ZS1rZXktb2YtdGhlLXNlcnZlcjA");
const QString kXrayPublic = QStringLiteral("cHVibGljLWtleS1vZi10aGUtc2VydmVyLWZvci1hbGw");
using labcontainerprograms::kXrayUuid;

// Two network namespaces joined by a veth pair, each with a WireGuard
// interface of Debian's wireguard-go (no kernel module here), set from
// configuration files with the real wg and wg-quick. Every process is
// stopped by its pid and both namespaces go with the object.
class WireGuardPair
{
public:
    // The values index m_namespaces, m_interfaces and m_processes, so those lists must be filled
    // with the server's entry first.
    enum Side { Server = 0, Client = 1 };

    // Processes go before namespaces: deleting a namespace only takes its name away while a
    // process still runs in it, and the interfaces inside would live on. This also cleans up after
    // a setUp that stopped halfway, as the lists hold only what was really made.
    ~WireGuardPair()
    {
        for (QProcess *process : std::as_const(m_processes)) {
            process->terminate();
            // Five seconds to end in good order, then a kill, so a hanging daemon cannot outlive
            // the test.
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(2000);
            }
            delete process;
        }
        for (const QString &ns : m_namespaces)
            succeeds("ip", {"netns", "del", ns});
    }

    bool setUp(const QString &dir, const QString &serverAddress, QString *problem)
    {
        m_dir = dir;
        // Keeps parallel runs apart while the names stay short: Linux allows 15 characters for an
        // interface, and "kywgs" with six digits is 11. Process id 4194303 gives the tag 194303.
        const QString tag = QString::number(QCoreApplication::applicationPid() % 1000000);
        const QString serverNs = "ky-wg-s-" + tag, clientNs = "ky-wg-c-" + tag;
        m_interfaces = {"kywgs" + tag, "kywgc" + tag};
        const QString serverEnd = "kyws" + tag, clientEnd = "kywc" + tag;
        for (const QString &ns : {serverNs, clientNs}) {
            if (!succeeds("ip", {"netns", "add", ns}))
                return fail(problem, "cannot make namespace " + ns);
            // Noted only after the namespace exists, so the destructor does not try to delete one
            // that was never added.
            m_namespaces.append(ns);
        }
        // The order counts. The link is made in the current namespace, then each end is moved, and
        // only then given its address, because an interface loses its addresses when it changes
        // namespace. A new namespace also has its loopback down, hence the last two steps.
        const QList<QStringList> steps{
            {"link", "add", serverEnd, "type", "veth", "peer", "name", clientEnd},
            {"link", "set", serverEnd, "netns", serverNs},
            {"link", "set", clientEnd, "netns", clientNs},
            {"-n", serverNs, "address", "add", serverAddress + "/24", "dev", serverEnd},
            {"-n", clientNs, "address", "add", "10.215.0.2/24", "dev", clientEnd},
            {"-n", serverNs, "link", "set", serverEnd, "up"},
            {"-n", clientNs, "link", "set", clientEnd, "up"},
            {"-n", serverNs, "link", "set", "lo", "up"},
            {"-n", clientNs, "link", "set", "lo", "up"},
        };
        for (const QStringList &step : steps)
            if (!succeeds("ip", step))
                return fail(problem, "ip " + step.join(' '));
        for (int side : {Server, Client}) {
            // Created without a parent and put into the list before it is started, so the
            // destructor stops and frees it even when the wait below gives up.
            auto *process = new ky::test::TestProcess;
            m_processes.append(process);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // wireguard-go looks for this variable on Linux, where it otherwise points the user to
            // the kernel module.
            environment.insert("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD", "1");
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::MergedChannels);
            // "ip netns exec" becomes wireguard-go, so the pid is its own.
            process->start("ip", {"netns", "exec", m_namespaces.at(side), "wireguard-go", "-f", m_interfaces.at(side)});
            // Ten seconds for each daemon, counted from its own start.
            const QDeadlineTimer deadline(10000);
            // wg talks to a userspace daemon through this socket, so configure() can only work
            // once the file is there.
            while (!QFileInfo::exists("/var/run/wireguard/" + m_interfaces.at(side) + ".sock")) {
                // The 50 ms wait is the pause between two looks and an early exit in one: it
                // returns true as soon as the daemon has ended, and the failure is reported at
                // once with its output.
                if (deadline.hasExpired() || process->waitForFinished(50))
                    return fail(problem, "wireguard-go did not come up: " + QString::fromUtf8(process->readAll()));
            }
        }
        return true;
    }

    // The file as the peer would take it: wg-quick's own keys stripped, the
    // rest set with wg; the address and route as wg-quick would set them.
    bool configure(Side side, const QString &conf, const QString &address, QString *problem)
    {
        // wg-quick takes a path only if it ends in ".conf" and the part before that would do as an
        // interface name, which short names like these meet.
        const QString file = m_dir + (side == Server ? "/wgs.conf" : "/wgc.conf");
        QFile written(file);
        if (!written.open(QIODevice::WriteOnly) || written.write(conf.toUtf8()) < 0)
            return fail(problem, "cannot write " + file);
        // Closing writes out Qt's buffer. wg-quick runs as another process and could otherwise
        // read an empty or partial file.
        written.close();
        QByteArray stripped;
        if (!succeeds("wg-quick", {"strip", file}, &stripped))
            return fail(problem, "wg-quick strip: " + QString::fromUtf8(stripped));
        // A second file is needed because "wg setconf" refuses keys such as Address and DNS, which
        // only wg-quick understands.
        QFile strippedFile(file + ".stripped");
        if (!strippedFile.open(QIODevice::WriteOnly) || strippedFile.write(stripped) < 0)
            return fail(problem, "cannot write the stripped file");
        strippedFile.close();
        const QString ns = m_namespaces.at(side), name = m_interfaces.at(side);
        QByteArray output;
        if (!succeeds("ip", {"netns", "exec", ns, "wg", "setconf", name, strippedFile.fileName()}, &output))
            return fail(problem, "wg setconf: " + QString::fromUtf8(output));
        // The address is in place before the interface goes up, as the kernel then adds the route
        // for the address's subnet.
        QList<QStringList> steps{{"-n", ns, "address", "add", address, "dev", name}, {"-n", ns, "link", "set", name, "up"}};
        if (side == Client)
            steps.append({"-n", ns, "route", "add", "10.8.1.0/24", "dev", name});
        for (const QStringList &step : steps)
            if (!succeeds("ip", step))
                return fail(problem, "ip " + step.join(' '));
        return true;
    }

    // Three pings, 0.2 seconds apart. ping exits with 0 when at least one was answered, so the
    // first may be lost while the handshake is still going on.
    bool pingServer(const QString &address)
    {
        return succeeds("ip", {"netns", "exec", m_namespaces.at(Client), "ping", "-c", "3", "-i", "0.2", "-W", "3", address});
    }

    // wg prints the peer's public key, a tab and the time of the last handshake in Unix seconds,
    // or 0 when there was none. simplified() turns the tab into a space, so the second word is the
    // time. One peer is expected, as only the first line's value is looked at.
    bool handshakeDone()
    {
        QByteArray output;
        succeeds("ip", {"netns", "exec", m_namespaces.at(Client), "wg", "show", m_interfaces.at(Client), "latest-handshakes"},
                 &output);
        const QString seconds = QString::fromUtf8(output).simplified().section(' ', 1, 1);
        return !seconds.isEmpty() && seconds != "0";
    }

private:
    // Returns false so that a caller can store the reason and leave in one statement. problem is
    // written without a check, so it must not be null.
    static bool fail(QString *problem, const QString &what)
    {
        *problem = what;
        return false;
    }

    QString m_dir;
    // Server first, then client, here and in the next two lists, to match Side.
    QStringList m_namespaces;
    QStringList m_interfaces;
    // Owned by this object and deleted in the destructor. There is no copy protection beyond that,
    // so keep one instance per test and do not copy it.
    QList<QProcess *> m_processes;
};

} // namespace

// The VPN containers' resources run in the server lab: the run scripts on
// its host, the configure and start scripts in containers that see the
// host's real easy-rsa, openvpn, wg, wg-quick, openssl and iptables.
class TestVpnContainers : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    // Empty means the lab can be used. Each test hands it to KY_REQUIRE_SERVER_LAB before touching
    // anything else, so a problem found in initTestCase reaches them all.
    QString m_labError;
    // Built on m_lab, so it has to stay declared after it: members are constructed in this order
    // and destroyed in reverse.
    LabScriptRunner m_runner{m_lab};
    // Made once the lab's own /tmp is in place.
    std::unique_ptr<QTemporaryDir> m_dir;

    // As the install flow starts it, but waited for: the containers' tail
    // is a stand-in that notes the wait and returns.
    LabScriptRun start(DockerContainer container, const ScriptVariables &vars)
    {
        return m_runner.start(container, vars);
    }

    // Host preparation, the image built from the Dockerfile, the run script;
    // a container of the same run script that is up already serves again
    // unless `fresh` is asked for, else it goes first.
    LabScriptRun bringUp(DockerContainer container, const ScriptVariables &vars, bool fresh = false)
    {
        const QString name = nameOf(container);
        // The filled run script is what decides about reuse. Two variable lists that differ only
        // in values this script does not use share one container, and the configure script then
        // runs over what the earlier test left.
        const QString runScript = SshSession::replaceVars(scriptData(ContainerScriptKind::RunContainer, container), vars);
        if (!fresh && m_upWith.value(container) == runScript && m_lab.containers().contains(name))
            return {};
        // The entry is dropped before anything can fail and comes back only after the run script
        // succeeded. A half-made container is therefore never taken for a ready one by the next
        // test.
        m_upWith.remove(container);
        // The lab is asked rather than m_upWith, because a run that broke off can leave a
        // container that the map does not know.
        if (m_lab.containers().contains(name))
            m_runner.runOnHost(sharedScriptData(SharedScriptKind::RemoveContainer), vars);
        m_lab.setInstalled("docker", true);
        // The programs Debian lacks, and the containers' wait, as stand-ins.
        labcontainerprograms::addIdleTail(m_lab, name);
        // exec with "$@" passes each argument on unchanged and hands back wg's own exit status, so
        // the scripts see the same result as from a direct call.
        m_lab.addContainerProgram(name, "cwg", "#!/bin/sh\nexec wg \"$@\"\n");
        m_lab.addContainerProgram(name, "cwg-quick", "#!/bin/sh\nexec wg-quick \"$@\"\n");
        labcontainerprograms::addXrayTool(m_lab, name);
        // These daemons only note how they were called. The ipsec test reads /tmp/daemons.log to
        // learn which were started and with what arguments.
        for (const char *daemon : {"ipsec", "xl2tpd"})
            m_lab.addContainerProgram(name, daemon,
                                      QString("#!/bin/sh\necho \"%1 $*\" >> /tmp/daemons.log\n").arg(daemon).toUtf8());
        // The DH parameters come from initTestCase, so the costly generation happens once and not
        // for every OpenVPN container.
        if (container == DockerContainer::OpenVpn)
            labcontainerprograms::addQuickEasyRsa(m_lab, name, m_dhParams);
        LabScriptRun run = m_runner.buildImage(container, vars);
        if (run.error != ErrorCode::NoError)
            return run;
        run = m_runner.runOnHost(scriptData(ContainerScriptKind::RunContainer, container), vars);
        // Recorded on success alone; after an error the next call starts over.
        if (run.error == ErrorCode::NoError)
            m_upWith.insert(container, runScript);
        return run;
    }

    // Writes into the container's root from the host, without docker. The folder must exist
    // already, as QFile creates none. Writing empty data is how tests reset a log before the step
    // they want to watch.
    bool writeContainerFile(DockerContainer container, const QString &path, const QByteArray &data)
    {
        QFile file(containerFile(container, path));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    }

    // The two parts are simply joined, so path must begin with "/".
    QString containerFile(DockerContainer container, const QString &path) const
    {
        return m_lab.containerRoot(nameOf(container)) + path;
    }

    // A file that is absent or unreadable gives an empty string, just like an empty file. A check
    // that some text is not in the result should go with one that something else is.
    QString readContainerFile(DockerContainer container, const QString &path) const
    {
        QFile file(containerFile(container, path));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Gives the rules of both address families in a form that can be compared between two moments.
    // Comment lines carry the time of the dump and counters change with traffic, so both are
    // removed: ":INPUT DROP [12:3400]" becomes ":INPUT DROP ". IPv4 rules come first, then IPv6.
    QByteArray firewall(DockerContainer container)
    {
        static const QRegularExpression counters(QStringLiteral("\\[[0-9]+:[0-9]+\\]"));
        QString rules;
        for (const char *tool : {"iptables-save", "ip6tables-save"})
            for (const QString &line : QString::fromUtf8(m_lab.runInContainer(nameOf(container), {tool})).split('\n'))
                if (!line.startsWith('#'))
                    rules += QString(line).remove(counters) + '\n';
        return rules.toUtf8();
    }

    // The "=" after each column name suppresses the header, so every entry is one process, such as
    // "  412 nobody", and an empty list means that none runs.
    QStringList openVpnProcesses(DockerContainer container)
    {
        return QString::fromUtf8(m_lab.runInContainer(nameOf(container), {"ps", "-C", "openvpn", "-o", "pid=,user="}))
            .split('\n', Qt::SkipEmptyParts);
    }

    // Until the server has dropped its rights, the last step of its start.
    bool waitForOpenVpnServing(DockerContainer container, QString *pid)
    {
        // Polls for up to 20 seconds while events are handled. pid is written only on success.
        return QTest::qWaitFor([&] {
            const QStringList processes = openVpnProcesses(container);
            // Exactly one process is wanted, so the wait also goes on while a replaced server is
            // still shutting down. The space before "nobody" makes the whole user name match, and
            // simplified() removes the column padding first.
            if (processes.size() != 1 || !processes.first().simplified().endsWith(" nobody"))
                return false;
            *pid = processes.first().simplified().section(' ', 0, 0);
            return true;
        }, 20000);
    }

    // Filled once in initTestCase and used by bringUp for each OpenVPN container it makes.
    QByteArray m_dhParams;
    // Set at the very end of openVpnServerAndIssuedClientConnect and read by longestValues. Qt
    // Test runs the slots in the order of their declaration, so the first must stay above the
    // second, and longestValues cannot pass when run by itself.
    QString m_issuedProfile;
    // The filled run script each container is up with.
    QMap<DockerContainer, QString> m_upWith;

private slots:
    // Problems are stored as text and not raised here, which leaves it to each test to report
    // them.
    void initTestCase()
    {
        m_labError = m_lab.start();
        if (!m_labError.isEmpty())
            return;
        m_dir = std::make_unique<QTemporaryDir>();
        for (const char *tool : {"wg", "wg-quick", "openvpn", "iptables-save", "ip6tables-save"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                m_labError = QString("%1 is not installed").arg(tool);
        m_dhParams = labcontainerprograms::makeDhParameters();
        if (m_dhParams.isEmpty())
            m_labError = QStringLiteral("openssl made no DH parameters");
    }

    // Containers stay up from one test to the next; each test asks for a
    // fresh one where it needs it.
    void init()
    {
        m_runner.reset();
        // A cut armed by a test that failed before clearing it would otherwise break the
        // connection of the next one.
        m_lab.clearConnectionCut();
    }

    void runScripts_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("runLine");
        QTest::addColumn<bool>("tunDevice");
        QTest::addColumn<bool>("aliasAddress");
        const QString vpn = "docker run -d --log-driver none --restart always --privileged --cap-add=NET_ADMIN ";
        // The WireGuard kinds extend the common part with what a kernel module and policy routing
        // need.
        const QString wg = vpn + "--cap-add=SYS_MODULE -v /lib/modules:/lib/modules --sysctl "
                                 "net.ipv4.conf.all.src_valid_mark=1 ";
        QTest::newRow("OpenVpn") << DockerContainer::OpenVpn
                                 << vpn + "-p 1194:1194/udp --name corvel-openvpn corvel-openvpn" << true << true;
        QTest::newRow("Cwg2") << DockerContainer::Cwg2 << wg + "-p 55424:55424/udp --name corvel-cwg2 corvel-cwg2"
                              << false << false;
        QTest::newRow("Cwg") << DockerContainer::Cwg << wg + "-p 55424:55424/udp --name corvel-cwg corvel-cwg" << false
                             << false;
        QTest::newRow("WireGuard") << DockerContainer::WireGuard
                                   << wg + "-p 51820:51820/udp --name corvel-wireguard corvel-wireguard" << false
                                   << false;
        QTest::newRow("Xray") << DockerContainer::Xray
                              << vpn + "-p 443:443/tcp -p 443:443/udp --name corvel-xray corvel-xray" << true << false;
        // Written out in full because this call orders its options differently and has no
        // --cap-add.
        QTest::newRow("Ipsec") << DockerContainer::Ipsec
                               << "docker run -d --log-driver none --privileged --restart=always -p 500:500/udp "
                                  "-p 4500:4500/udp --name corvel-ipsec corvel-ipsec"
                               << false << false;
    }

    void runScripts()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QString, runLine);
        QFETCH(bool, tunDevice);
        QFETCH(bool, aliasAddress);
        // Marks the end of the call log, so that calls of earlier tests are left out below.
        const qsizetype before = m_lab.calls().size();
        // A fresh container is required: a reused one would make no docker calls at all, and there
        // would be nothing to compare.
        const LabScriptRun run = bringUp(container, m_runner.variables(container, defaultConfig(container)), true);
        QCOMPARE(run.error, ErrorCode::NoError);

        // Keeps the calls in order but drops others such as builds and removals, so the run must
        // come first and the network connection second, whatever else is called around them.
        const QStringList calls =
            m_lab.calls().mid(before).filter(QRegularExpression("^docker (run|network connect|exec)"));
        // Also guards the two at() calls below, which need two entries, and prints what was called
        // when there are fewer.
        QVERIFY2(calls.size() >= 2, qPrintable(calls.join('\n')));
        QCOMPARE(calls.at(0), runLine);
        QCOMPARE(calls.at(1), "docker network connect corvel-dns-net " + nameOf(container));
        QVERIFY(m_lab.networks().contains("corvel-dns-net"));
        const QString name = nameOf(container);
        // The second network shows up inside the container as eth1.
        QVERIFY(m_lab.runInContainer(name, {"ip", "-o", "link", "show", "eth1"}).contains("eth1"));
        // stat prints the device numbers in hexadecimal: a:c8 is major 10, minor 200, the numbers
        // Linux gives to /dev/net/tun.
        if (tunDevice)
            QCOMPARE(QString::fromUtf8(m_lab.runInContainer(name, {"stat", "-c", "%F %t:%T", "/dev/net/tun"})).trimmed(),
                     QStringLiteral("character special file a:c8"));
        const QString addresses = QString::fromUtf8(m_lab.runInContainer(name, {"ip", "-4", "-o", "address", "show"}));
        // Compared with the flag and not just required, so the other kinds must not have the
        // alias.
        QCOMPARE(addresses.contains(QRegularExpression("inet 127\\.0\\.0\\.1/32 .*eth0:0")), aliasAddress);
        // Making a PKI and adding an address belong to the OpenVPN run script, so no other kind
        // may call them.
        if (container != DockerContainer::OpenVpn)
            QCOMPARE(calls.filter(QRegularExpression("^docker exec .*(easyrsa|ip address)")).size(), 0);
    }

    // No configure script is run here: the keys and certificates are expected from the run script,
    // and the server.conf that uses them is left to other tests.
    void openVpnPki()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const DockerContainer openVpn = DockerContainer::OpenVpn;
        QCOMPARE(bringUp(openVpn, m_runner.variables(openVpn, openVpnConfig(false))).error, ErrorCode::NoError);
        const QString folder = containerFile(openVpn, "/opt/corvel/openvpn/");
        // QFileInfo reports size 0 for a file that does not exist, so one check covers both an
        // absent and an empty file.
        for (const char *file : {"pki/ca.crt", "pki/issued/CorvelReq.crt", "pki/private/CorvelReq.key", "dh.pem",
                                 "ca.crt", "CorvelReq.crt", "CorvelReq.key", "ta.key", "crl.pem"})
            QVERIFY2(QFileInfo(folder + file).size() > 0, file);
        QVERIFY(QFileInfo(folder + "clients").isDir());
        // The copy beside the server's configuration must be the CA that signed the server
        // certificate. The size check above rules out two equal but empty strings.
        QCOMPARE(readContainerFile(openVpn, "/opt/corvel/openvpn/ca.crt"),
                 readContainerFile(openVpn, "/opt/corvel/openvpn/pki/ca.crt"));
        QVERIFY(readContainerFile(openVpn, "/opt/corvel/openvpn/ta.key").contains("OpenVPN Static key V1"));

        // Read by the unprivileged server on every connection; changed by
        // root only.
        const QFileInfo crl(folder + "crl.pem");
        // Qt's permission flags use one hexadecimal digit each for owner, user, group and others.
        // The mask drops the owner digit, and the rest reads like the octal mode: 0x0644 is
        // rw-r--r--.
        QCOMPARE(int(crl.permissions() & 0x0fff), 0x0644);
        QCOMPARE(crl.ownerId(), 0u);
        QCOMPARE(crl.groupId(), 0u);
        int exitCode = -1;
        // Having openssl parse the list shows that it is a real CRL and not merely a file of some
        // size.
        const QByteArray crlText = runProgram("openssl", {"crl", "-in", folder + "crl.pem", "-noout", "-issuer"},
                                              &exitCode);
        QVERIFY2(exitCode == 0, crlText.constData());
        // The purpose makes openssl look at the certificate's extensions as well as its signature,
        // so one issued for clients only would be turned down.
        const QByteArray verified = runProgram(
            "openssl", {"verify", "-CAfile", folder + "ca.crt", "-purpose", "sslserver", folder + "CorvelReq.crt"},
            &exitCode);
        QVERIFY2(exitCode == 0, verified.constData());
    }

    void openVpnServerConf_data()
    {
        QTest::addColumn<bool>("everyOption");
        QTest::addColumn<QString>("additional");
        QTest::addColumn<QStringList>("directives");
        // The expected lists hold the first word of each line in file order. They are split in two
        // at the spot where "ncp-disable" goes when it is on.
        const QStringList head{"port", "proto", "dev", "ca", "cert", "key", "dh", "server", "ifconfig-pool-persist",
                               "duplicate-cn", "keepalive"};
        const QStringList middle{"cipher", "data-ciphers", "auth", "user", "group", "persist-key", "persist-tun",
                                 "crl-verify", "status", "verb", "tls-server", "tls-version-min"};
        QTest::newRow("optional values empty") << false << QString() << head + middle;
        // Text that a shell would act on if it were pasted into a script unquoted: an apostrophe,
        // command substitutions, a variable, and lines that could end a here-document early. Each
        // touch would leave a marker file, which the test looks for afterwards. The row's last
        // five expected words are the starts of these lines.
        const QString nasty = QStringLiteral("push \"route 10.0.0.0 255.0.0.0\"\n"
                                             "# it's $(touch /tmp/ky-marker) `touch /tmp/ky-marker` ${HOME} \\ ; | &\n"
                                             "CONF\nEOF\n'single' \"double\"");
        QTest::newRow("every option, additional text as typed")
            << true << nasty
            << head + QStringList{"ncp-disable"} + middle
                   + QStringList{"tls-auth", "push", "#", "CONF", "EOF", "'single'"};
    }

    void openVpnServerConf()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(bool, everyOption);
        QFETCH(QString, additional);
        QFETCH(QStringList, directives);
        const DockerContainer openVpn = DockerContainer::OpenVpn;
        const ScriptVariables vars = m_runner.variables(openVpn, openVpnConfig(everyOption, additional));
        QCOMPARE(bringUp(openVpn, vars).error, ErrorCode::NoError);
        QCOMPARE(m_runner.configure(openVpn, vars).error, ErrorCode::NoError);

        const QString conf = readContainerFile(openVpn, "/opt/corvel/openvpn/server.conf");
        QStringList found;
        for (const QString &line : conf.split('\n', Qt::SkipEmptyParts))
            found.append(line.section(' ', 0, 0));
        // Compares order as well as content, so a directive that is doubled, lost or moved shows
        // up.
        QCOMPARE(found, directives);
        QVERIFY(conf.startsWith("port 1194\nproto udp\ndev tun\nca /opt/corvel/openvpn/ca.crt\n"));
        QVERIFY(conf.contains("\nserver 10.214.0.0 255.255.255.0\n"));
        QVERIFY(conf.contains("\ncipher AES-256-GCM\ndata-ciphers AES-256-GCM\nauth SHA256\nuser nobody\ngroup nobody\n"));
        // The split above skips empty lines, so this is the check that an empty optional value
        // leaves no blank line behind.
        QVERIFY(!conf.contains("\n\n"));
        if (everyOption) {
            QVERIFY(conf.contains("\ntls-auth /opt/corvel/openvpn/ta.key 0\n"));
            // The typed text comes last and ends in a single newline, with nothing added, escaped
            // or expanded.
            QVERIFY(conf.endsWith("tls-version-min 1.2\ntls-auth /opt/corvel/openvpn/ta.key 0\n" + additional + "\n"));
        }
        // Nothing of the typed text ran, on the host or in the container.
        QVERIFY(!QFileInfo::exists("/tmp/ky-marker"));
        QVERIFY(!QFileInfo::exists(containerFile(openVpn, "/tmp/ky-marker")));
    }

    void openVpnStartScript()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const DockerContainer openVpn = DockerContainer::OpenVpn;
        const ScriptVariables vars = m_runner.variables(openVpn, openVpnConfig(false));
        QCOMPARE(bringUp(openVpn, vars).error, ErrorCode::NoError);
        QCOMPARE(m_runner.configure(openVpn, vars).error, ErrorCode::NoError);
        // Emptied so that the log holds only the waits of this test's own starts.
        QVERIFY(writeContainerFile(openVpn, "/tmp/idle.log", {}));

        // Without its PKI the server stays off and the container idles.
        QVERIFY(QFile::rename(containerFile(openVpn, "/opt/corvel/openvpn/ca.crt"),
                              containerFile(openVpn, "/opt/corvel/openvpn/ca.crt.away")));
        LabScriptRun run = start(openVpn, vars);
        QCOMPARE(run.error, ErrorCode::NoError);
        QVERIFY2(run.output.contains("Container startup"), qPrintable(run.output));
        QCOMPARE(openVpnProcesses(openVpn), QStringList{});
        // The one logged line shows that the script went on to its final wait although there was
        // no server to start.
        QCOMPARE(readContainerFile(openVpn, "/tmp/idle.log"), QStringLiteral("-f /dev/null\n"));

        QVERIFY(QFile::rename(containerFile(openVpn, "/opt/corvel/openvpn/ca.crt.away"),
                              containerFile(openVpn, "/opt/corvel/openvpn/ca.crt")));
        QCOMPARE(start(openVpn, vars).error, ErrorCode::NoError);
        QString first;
        QVERIFY2(waitForOpenVpnServing(openVpn, &first), qPrintable(openVpnProcesses(openVpn).join('|')));
        QVERIFY(m_lab.runInContainer(nameOf(openVpn), {"ip", "-o", "link", "show", "tun0"}).contains("tun0"));

        // A second start replaces the first server.
        QCOMPARE(start(openVpn, vars).error, ErrorCode::NoError);
        QString second;
        QVERIFY2(waitForOpenVpnServing(openVpn, &second), qPrintable(openVpnProcesses(openVpn).join('|')));
        // waitForOpenVpnServing accepts one process only, so a different process id means that the
        // first server is gone and not just joined by another.
        QVERIFY(second != first);
    }

    void openVpnServerAndIssuedClientConnect()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        // This needs more from the machine than the server lab does, so it is asked separately and
        // the test is reported as unavailable when something is lacking.
        const QString reason = OpenVpnNamespaceLab::unavailableReason();
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        const DockerContainer openVpn = DockerContainer::OpenVpn;
        // Debian's OpenVPN 2.6 no longer knows "ncp-disable"; the image's 2.5 does.
        const ContainerConfig config = openVpnConfig(false, QStringLiteral("max-clients 10"), true);
        const ScriptVariables vars = m_runner.variables(openVpn, config);
        QCOMPARE(bringUp(openVpn, vars).error, ErrorCode::NoError);
        QCOMPARE(m_runner.configure(openVpn, vars).error, ErrorCode::NoError);

        ErrorCode error = ErrorCode::NoError;
        // Shares the runner's session, so the client is issued on the same lab server whose
        // container was just configured.
        OpenVpnConfigurator configurator(&m_runner.session());
        const ProtocolConfig issued = configurator.createConfig(m_lab.credentials(), openVpn, config,
                                                                {QStringLiteral("10.214.0.1"), QStringLiteral("10.214.0.2")},
                                                                error);
        QCOMPARE(error, ErrorCode::NoError);
        ConnectionSettings settings;
        settings.primaryDns = OpenVpnNamespaceLab::tunnelServerAddress();
        settings.secondaryDns = QStringLiteral("10.214.0.2");
        QString profile = configurator.processConfigWithLocalSettings(settings, issued).nativeConfig();
        // Looked for before the rewrite below, because replace() changes nothing and reports
        // nothing when the text is not found.
        QVERIFY(profile.contains("\nremote " + kLabHost + " 1194\n"));
        // The test's copies only: the server sits in the namespace lab, the
        // DNS block is for Windows, the server's files are where the
        // container keeps them, and Debian names the group "nogroup".
        profile.replace("\nremote " + kLabHost + " ", "\nremote " + OpenVpnNamespaceLab::serverAddress() + " ");
        profile.remove("block-outside-dns\n");
        QString serverConf = readContainerFile(openVpn, "/opt/corvel/openvpn/server.conf");
        // The server runs outside the container here, so its paths have to lead to the container's
        // root as the host sees it.
        serverConf.replace(" /opt/corvel/", " " + m_lab.containerRoot(nameOf(openVpn)) + "/opt/corvel/");
        serverConf.replace("\ngroup nobody\n", "\ngroup nogroup\n");

        OpenVpnNamespaceLab lab;
        QString log;
        QVERIFY2(lab.setUp(&log), qPrintable(log));
        QVERIFY2(lab.startServer(serverConf, &log), qPrintable(log));
        QVERIFY2(lab.connectClient(profile, &log), qPrintable(log));
        QVERIFY(lab.pingThroughTunnel());
        // Kept only after the tunnel has worked, so longestValues builds on a profile known to
        // connect.
        m_issuedProfile = profile;
    }

    // The longest values the grammars admit still give files the tools take.
    void longestValues()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        // A profile with the longest host name and the widest IPv6 address.
        QVERIFY2(!m_issuedProfile.isEmpty(), "no profile was issued: openVpnServerAndIssuedClientConnect failed");
        // OpenVPN reads option lines of at most 254 characters, so the longest
        // host it takes is shorter than the longest name DNS admits.
        const QRegularExpression remoteLine("\nremote \\S+( [^\n]*)\n");
        // The rest includes the space before the port, here " 1194", so the lengths can be added
        // without a correction.
        const QString remoteRest = remoteLine.match(m_issuedProfile).captured(1);
        // With "remote " at 7 characters and " 1194" at 5, 242 of the host name's 253 remain. That
        // cut falls inside the last label.
        QString longestOpenVpnHost = kLongestHost.left(254 - int(QStringLiteral("remote ").size() + remoteRest.size()));
        // With another port length the cut could land right after a dot; the name then has to lose
        // it to stay in its usual form.
        while (longestOpenVpnHost.endsWith(u'.'))
            longestOpenVpnHost.chop(1);
        for (const QString &host : {longestOpenVpnHost, kWidestIpv6}) {
            QString profile = m_issuedProfile;
            profile.replace(remoteLine, "\nremote " + host + "\\1\n");
            // Makes sure the line was really replaced; otherwise the run would only test the old
            // host again.
            QVERIFY(profile.contains("\nremote " + host + ' '));
            // The remote line keeps its own port, so the widest number is tried in an option of
            // its own.
            profile.replace("\nnobind\n", "\nnobind\nport 65535\n");
            QFile file(m_dir->filePath("longest.ovpn"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(profile.toUtf8());
            file.close();
            QString output;
            QVERIFY2(openVpnAccepts(file.fileName(), &output), qPrintable(output));
        }

        // CorvelWG with the widest junk and magic-header values: each line
        // once and whole, and the file still taken by wg-quick.
        const DockerContainer cwg = DockerContainer::Cwg2;
        ContainerConfig config = cwgConfig(cwg, true);
        CwgServerConfig &server = config.getCwgProtocolConfig()->serverConfig;
        // All long values go in together, which gives the scripts the largest text they may have
        // to handle in one run.
        server.i1 = server.i2 = server.i3 = server.i4 = server.i5 = kWidestJunk;
        server.h1 = server.h2 = server.h3 = server.h4 = kWidestHeader;
        server.jc = server.jmin = server.jmax = server.s1 = server.s2 = server.s3 = server.s4 = "4294967295";
        // The port is part of the docker run line, so a container that is up with another port
        // does not match and bringUp replaces it.
        server.port = "65535";
        const ScriptVariables vars = m_runner.variables(cwg, config, kLongestHost);
        QCOMPARE(bringUp(cwg, vars).error, ErrorCode::NoError);
        QCOMPARE(m_runner.configure(cwg, vars).error, ErrorCode::NoError);
        const QString conf = readContainerFile(cwg, "/opt/corvel/cwg/cwg0.conf");
        // The pattern spans the full line from newline to newline, so a cut, wrapped or repeated
        // value would not give a count of one.
        QCOMPARE(conf.count("\nH4 = " + kWidestHeader + "\n"), 1);
        QCOMPARE(conf.count("\n# I5 = " + kWidestJunk + "\n"), 1);
        QByteArray stripped;
        QVERIFY2(succeeds("wg-quick", {"strip", containerFile(cwg, "/opt/corvel/cwg/cwg0.conf")}, &stripped),
                 stripped.constData());

        // Client files with the longest host and the widest address.
        for (const QString &host : {kLongestHost, kWidestIpv6}) {
            ScriptVariables client = m_runner.variables(cwg, config, host);
            // Only the format of the values matters here, so the server's private key serves as
            // the client's, and a host name goes in as the second DNS server.
            client += {{"$WIREGUARD_CLIENT_IP", "255.255.255.255"},
                       {"$WIREGUARD_CLIENT_PRIVATE_KEY", readContainerFile(cwg, "/opt/corvel/cwg/wireguard_server_private_key.key").trimmed()},
                       {"$WIREGUARD_SERVER_PUBLIC_KEY", readContainerFile(cwg, "/opt/corvel/cwg/wireguard_server_public_key.key").trimmed()},
                       {"$WIREGUARD_PSK", readContainerFile(cwg, "/opt/corvel/cwg/wireguard_psk.key").trimmed()},
                       {"$PRIMARY_DNS", kWidestIpv6},
                       {"$SECONDARY_DNS", kLongestHost},
                       {"$WIREGUARD_SERVER_PORT", "65535"}};
            // The one list made for Cwg2 fills all three templates, which therefore must not need
            // a variable of their own.
            for (const DockerContainer kind : {DockerContainer::Cwg2, DockerContainer::Cwg, DockerContainer::WireGuard}) {
                const QString text = substituteInTemplate(scriptData(ContainerScriptKind::ConfTemplate, kind), client);
                QVERIFY(text.contains(":65535\n"));
                QFile file(m_dir->filePath("wgl.conf"));
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(text.toUtf8());
                file.close();
                QVERIFY2(succeeds("wg-quick", {"strip", file.fileName()}, &stripped), stripped.constData());
                // strip removes only the keys meant for wg-quick, so the endpoint is still there
                // and can be checked for its full length.
                QVERIFY(stripped.contains("Endpoint = " + host.toUtf8() + ":65535"));
            }
            const QString xray = substituteInTemplate(
                scriptData(ContainerScriptKind::JsonTemplate, DockerContainer::Xray),
                m_runner.variables(DockerContainer::Xray, defaultConfig(DockerContainer::Xray), host)
                    + ScriptVariables{{"$XRAY_CLIENT_ID", kXrayUuid}, {"$XRAY_PUBLIC_KEY", kXrayPublic},
                                      {"$XRAY_SHORT_ID", "0123456789abcdef"}});
            // Text that is not valid JSON gives an empty object, and the address read from it
            // would be empty and fail the comparison.
            const QJsonObject parsed = QJsonDocument::fromJson(xray.toUtf8()).object();
            QCOMPARE(parsed["outbounds"][0]["settings"]["vnext"][0]["address"].toString(), host);
        }
    }

    void cwgFiles_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("withValues");
        QTest::addColumn<QStringList>("serverKeys");
        QTest::addColumn<QString>("keepalive");
        // Listed in the order of the server file, since keysOf keeps that order.
        const QStringList base{"PrivateKey", "Address", "ListenPort", "Jc", "Jmin", "Jmax", "S1", "S2"};
        const QStringList headers{"H1", "H2", "H3", "H4"};
        const QStringList v31{"HeaderProtectionKey", "ContentPaddingAddition", "RekeyAfterTime", "RekeyTimeout",
                              "RejectAfterTime", "KeepaliveTimeout", "MaxHandshakeAttempts", "RandomTrailers",
                              "DisableCookies"};
        QTest::newRow("Cwg2, protocol-3.1 values empty") << DockerContainer::Cwg2 << false << base + headers << "25";
        // This row alone expects the longer list, with S3 and S4 placed between S2 and the
        // headers, and a range for the keepalive.
        QTest::newRow("Cwg2, with protocol-3.1 values")
            << DockerContainer::Cwg2 << true << base + QStringList{"S3", "S4"} + headers + v31 << "25-35";
        QTest::newRow("Cwg, fields kept") << DockerContainer::Cwg << false << base + headers << "25";
        // The same keys as in the row above, although more values are given: the file for Cwg has
        // no place for them.
        QTest::newRow("Cwg, values given") << DockerContainer::Cwg << true << base + headers << "25";
    }

    void cwgFiles()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(bool, withValues);
        QFETCH(QStringList, serverKeys);
        QFETCH(QString, keepalive);
        // No CorvelWG tools here: their stand-ins forward to wg and wg-quick,
        // whose key and file formats are the same.
        const ContainerConfig config = cwgConfig(container, withValues);
        const ScriptVariables vars = m_runner.variables(container, config);
        QCOMPARE(bringUp(container, vars).error, ErrorCode::NoError);
        QCOMPARE(m_runner.configure(container, vars).error, ErrorCode::NoError);

        // The two kinds share a folder but not a file name, and the checks below differ by kind as
        // well.
        const bool current = container == DockerContainer::Cwg2;
        const QString conf = readContainerFile(container, current ? "/opt/corvel/cwg/cwg0.conf" : "/opt/corvel/cwg/wg0.conf");
        QCOMPARE(keysOf(conf), serverKeys);
        QVERIFY(conf.contains("\nAddress = 10.8.1.0/24\nListenPort = 55424\n"));
        QVERIFY(conf.contains("\nH1 = 1000-2000\n"));
        // keysOf skips these commented lines, so they are counted here. The \S wants a value after
        // the "=", so lines left empty do not count.
        QCOMPARE(conf.count(QRegularExpression("^# I[1-5] = \\S", QRegularExpression::MultilineOption)),
                 current && withValues ? 5 : 0);
        if (current && withValues)
            QVERIFY(conf.contains("\n# I1 = <b 0xf6ab3267fa><c><r 10>\n"));
        // A key line, not a random key that happens to hold the letters.
        if (!current)
            QVERIFY(!conf.contains(QRegularExpression("^S3 =", QRegularExpression::MultilineOption)));
        // The stored keys are one pair, and the tools read the file.
        const QString privateKey = readContainerFile(container, "/opt/corvel/cwg/wireguard_server_private_key.key");
        const QString publicKey = readContainerFile(container, "/opt/corvel/cwg/wireguard_server_public_key.key");
        // Derives the public key from the stored private one. Both sides end in a newline, as "wg
        // pubkey" prints one, so the texts can be compared as they are.
        QCOMPARE(runProgram("wg", {"pubkey"}, nullptr, privateKey.toUtf8()), publicKey.toUtf8());
        // 32 bytes make 43 base64 characters and one "=".
        QVERIFY(QRegularExpression("^[A-Za-z0-9+/]{43}=\n$").match(
                    readContainerFile(container, "/opt/corvel/cwg/wireguard_psk.key")).hasMatch());
        QVERIFY(conf.contains("PrivateKey = " + privateKey.trimmed() + "\n"));

        // The client template as the configurators fill it.
        ScriptVariables client = vars;
        client += {{"$WIREGUARD_CLIENT_IP", "10.8.1.2"},
                   {"$WIREGUARD_CLIENT_PRIVATE_KEY", privateKey.trimmed()},
                   {"$WIREGUARD_SERVER_PUBLIC_KEY", publicKey.trimmed()},
                   {"$WIREGUARD_PSK", "psk"},
                   {"$PRIMARY_DNS", "1.1.1.1"},
                   {"$SECONDARY_DNS", "1.0.0.1"}};
        const QString clientConf = substituteInTemplate(scriptData(ContainerScriptKind::ConfTemplate, container), client);
        // No "$" may remain, which shows that each variable in the template had a value.
        QVERIFY(!clientConf.contains('$'));
        QVERIFY(clientConf.contains("\nPersistentKeepalive = " + keepalive + "\n"));
        QVERIFY(clientConf.contains("\nEndpoint = 127.0.0.1:55424\n"));
        // The line is expected once in every row, for both kinds and also when no values were
        // given.
        QCOMPARE(clientConf.count("\nI1 = "), 1);
        // Depends on the kind alone: a Cwg2 client file has the line even in the row without
        // values.
        QCOMPARE(clientConf.contains("\nHeaderProtectionKey = "), current);
    }

    void wireGuardHandshake()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        if (QStandardPaths::findExecutable("wireguard-go").isEmpty())
            KY_FIXTURE_UNAVAILABLE("wireguard-go is not installed");
        const DockerContainer wireGuard = DockerContainer::WireGuard;
        // The server's end of the veth pair, so the address at which the client reaches it outside
        // the tunnel.
        const QString serverAddress = QStringLiteral("10.215.0.1");
        const ContainerConfig config = defaultConfig(wireGuard);
        const ScriptVariables vars = m_runner.variables(wireGuard, config);
        QCOMPARE(bringUp(wireGuard, vars).error, ErrorCode::NoError);
        QCOMPARE(m_runner.configure(wireGuard, vars).error, ErrorCode::NoError);
        const QString serverConf = readContainerFile(wireGuard, "/opt/corvel/wireguard/wg0.conf");
        // No peer key yet: a newly configured server knows no clients.
        QCOMPARE(keysOf(serverConf), (QStringList{"PrivateKey", "Address", "ListenPort"}));

        const QString clientPrivate = QString::fromUtf8(runProgram("wg", {"genkey"})).trimmed();
        const QString clientPublic = QString::fromUtf8(runProgram("wg", {"pubkey"}, nullptr, clientPrivate.toUtf8())).trimmed();
        const QString psk = readContainerFile(wireGuard, "/opt/corvel/wireguard/wireguard_psk.key").trimmed();
        // Made anew with the veth address as host, so that the template's endpoint leads into the
        // server's namespace and not to the lab host.
        ScriptVariables client = m_runner.variables(wireGuard, config, serverAddress);
        client += {{"$WIREGUARD_CLIENT_IP", "10.8.1.2"},
                   {"$WIREGUARD_CLIENT_PRIVATE_KEY", clientPrivate},
                   {"$WIREGUARD_SERVER_PUBLIC_KEY",
                    readContainerFile(wireGuard, "/opt/corvel/wireguard/wireguard_server_public_key.key").trimmed()},
                   {"$WIREGUARD_PSK", psk},
                   {"$PRIMARY_DNS", "1.1.1.1"},
                   {"$SECONDARY_DNS", "1.0.0.1"}};
        const QString clientConf = substituteInTemplate(scriptData(ContainerScriptKind::ConfTemplate, wireGuard), client);
        // The server learns the client as adding a client does.
        const QString serverWithPeer = serverConf
            + QString("\n[Peer]\nPublicKey = %1\nPresharedKey = %2\nAllowedIPs = 10.8.1.2/32\n").arg(clientPublic, psk);

        WireGuardPair pair;
        QString problem;
        QVERIFY2(pair.setUp(m_dir->path(), serverAddress, &problem), qPrintable(problem));
        // The address repeats what WireGuard's own tool would take from the file, which wg itself
        // does not accept.
        QVERIFY2(pair.configure(WireGuardPair::Server, serverWithPeer, "10.8.1.0/24", &problem), qPrintable(problem));
        QVERIFY2(pair.configure(WireGuardPair::Client, clientConf, "10.8.1.2/32", &problem), qPrintable(problem));
        QVERIFY2(pair.pingServer("10.8.1.0"), "no ping through the tunnel");
        // Comes after the ping because WireGuard starts a handshake only when there is something
        // to send.
        QVERIFY(pair.handshakeDone());
    }

    void xrayKeys_data()
    {
        // The same key pair in different printed forms. The configure script must find both keys
        // whatever the label, letter case, padding or line ending.
        QTest::addColumn<QString>("x25519");
        QTest::newRow("old labels") << QString("Private key: %1\nPublic key: %2\n").arg(kXrayPrivate, kXrayPublic);
        // The carriage returns must not reach the key files, and the third line must not be taken
        // for a key.
        QTest::newRow("new labels, an extra line")
            << QString("PrivateKey: %1\r\nPassword (PublicKey): %2\r\nHash32: %3\r\n")
                   .arg(kXrayPrivate, kXrayPublic, QString(43, 'h'));
        QTest::newRow("padded, lower case") << QString("  privatekey:   %1 \n  Public Key :\t%2\n").arg(kXrayPrivate, kXrayPublic);
    }

    void xrayKeys()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, x25519);
        const DockerContainer xray = DockerContainer::Xray;
        const ScriptVariables vars = m_runner.variables(xray, defaultConfig(xray));
        QCOMPARE(bringUp(xray, vars).error, ErrorCode::NoError);
        // The container's /usr/local is its root's "local" folder.
        QVERIFY(writeContainerFile(xray, "/local/bin/x25519.txt", x25519.toUtf8()));
        QCOMPARE(m_runner.configure(xray, vars).error, ErrorCode::NoError);

        // Compared to the last character, so leftover padding or a carriage return would fail, as
        // would a lost newline.
        QCOMPARE(readContainerFile(xray, "/opt/corvel/xray/xray_private.key"), kXrayPrivate + "\n");
        QCOMPARE(readContainerFile(xray, "/opt/corvel/xray/xray_public.key"), kXrayPublic + "\n");
        QCOMPARE(readContainerFile(xray, "/opt/corvel/xray/xray_uuid.key"), kXrayUuid + "\n");
        // Made at random on the server, so only its form can be checked: 16 hexadecimal digits,
        // which is 8 bytes.
        const QString shortId = readContainerFile(xray, "/opt/corvel/xray/xray_short_id.key");
        QVERIFY2(QRegularExpression("^[0-9a-f]{16}\n$").match(shortId).hasMatch(), qPrintable(shortId));

        // The client template, filled as the configurator fills it.
        ScriptVariables client = vars;
        // The short id is trimmed because its file ends in a newline, and a raw newline inside a
        // JSON string is not valid.
        client += {{"$XRAY_CLIENT_ID", kXrayUuid},
                   {"$XRAY_PUBLIC_KEY", kXrayPublic},
                   {"$XRAY_SHORT_ID", shortId.trimmed()}};
        QJsonParseError parseError;
        const QJsonObject profile =
            QJsonDocument::fromJson(substituteInTemplate(scriptData(ContainerScriptKind::JsonTemplate, xray), client).toUtf8(),
                                    &parseError)
                .object();
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        QCOMPARE(profile["log"]["loglevel"].toString(), QStringLiteral("error"));
        const QJsonObject inbound = profile["inbounds"][0].toObject();
        QCOMPARE(inbound["protocol"].toString(), QStringLiteral("socks"));
        QCOMPARE(inbound["listen"].toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(inbound["port"].toInt(), 10808);
        QCOMPARE(inbound["settings"]["udp"].toBool(), true);
        const QJsonObject outbound = profile["outbounds"][0].toObject();
        QCOMPARE(outbound["protocol"].toString(), QStringLiteral("vless"));
        const QJsonObject server = outbound["settings"]["vnext"][0].toObject();
        QCOMPARE(server["address"].toString(), kLabHost);
        // The port must be a JSON number. A quoted "443" would come back from toInt() as 0 and
        // hide the reason for the failure.
        QVERIFY(server["port"].isDouble());
        QCOMPARE(server["port"].toInt(), 443);
        const QJsonObject user = server["users"][0].toObject();
        QCOMPARE(user["id"].toString(), kXrayUuid);
        QCOMPARE(user["flow"].toString(), QStringLiteral("xtls-rprx-vision"));
        QCOMPARE(user["encryption"].toString(), QStringLiteral("none"));
        const QJsonObject stream = outbound["streamSettings"].toObject();
        QCOMPARE(stream["network"].toString(), QStringLiteral("tcp"));
        QCOMPARE(stream["security"].toString(), QStringLiteral("reality"));
        const QJsonObject reality = stream["realitySettings"].toObject();
        // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about
        // the template's order. It also rules out extra keys.
        QCOMPARE(reality.keys(), (QStringList{"fingerprint", "publicKey", "serverName", "shortId", "spiderX"}));
        QCOMPARE(reality["fingerprint"].toString(), QStringLiteral("chrome"));
        QCOMPARE(reality["serverName"].toString(), valueOf(vars, "$XRAY_SITE_NAME"));
        QCOMPARE(reality["publicKey"].toString(), kXrayPublic);
        // An absent key would also read as an empty string; the list of keys above has already
        // shown that it is there.
        QCOMPARE(reality["spiderX"].toString(), QString());

        // Only the web ports, the service's port and replies come in.
        QCOMPARE(start(xray, vars).error, ErrorCode::NoError);
        const QString rules = QString::fromUtf8(firewall(xray));
        for (const char *rule : {":INPUT DROP", "-A INPUT -i lo -j ACCEPT", "-A INPUT -p icmp -j ACCEPT",
                                 "-A INPUT -p tcp -m tcp --dport 80 -j ACCEPT", "-A INPUT -p tcp -m tcp --dport 443 -j ACCEPT",
                                 "-A INPUT -p udp -m udp --dport 443 -j ACCEPT", "-A INPUT -p ipv6-icmp -j ACCEPT",
                                 "-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT"})
            QVERIFY2(rules.contains(rule), rule);
        // One chain for IPv4 and one for IPv6, as firewall() joins the output of both tools.
        QCOMPARE(rules.count(":INPUT DROP"), 2);
    }

    void ipsec_data()
    {
        // Holds the name of the variable that is set to "yes" before the configure script runs, or
        // nothing to leave both connection kinds on.
        QTest::addColumn<QString>("disabled");
        QTest::newRow("defaults") << QString();
        QTest::newRow("L2TP off") << "$IPSEC_VPN_DISABLE_L2TP";
        QTest::newRow("XAuth off") << "$IPSEC_VPN_DISABLE_XAUTH";
    }

    void ipsec()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, disabled);
        const DockerContainer ipsec = DockerContainer::Ipsec;
        ErrorCode error = ErrorCode::NoError;
        // The variables are generated directly because this test chooses its own DNS servers,
        // which it later looks for in the written files.
        ScriptVariables vars = genBaseVars(m_lab.credentials(), ipsec, "9.9.9.9", "149.112.112.112", &error);
        // Brought up before the switch is set, so the run script is the same for all rows and only
        // the configure script sees the difference.
        QCOMPARE(bringUp(ipsec, vars).error, ErrorCode::NoError);
        if (!disabled.isEmpty())
            setVar(vars, disabled, "yes");
        // The container may be the one of an earlier row, whose daemon calls would otherwise still
        // be in the log.
        QVERIFY(writeContainerFile(ipsec, "/tmp/daemons.log", {}));
        QCOMPARE(m_runner.configure(ipsec, vars).error, ErrorCode::NoError);

        const QString conf = readContainerFile(ipsec, "/etc/ipsec.conf");
        for (const char *setting : {"leftid=127.0.0.1", "left=%defaultroute", "authby=secret", "ikev2=never",
                                    "keyingtries=5", "dpddelay=30", "dpdtimeout=120", "dpdaction=clear", "rekey=no",
                                    "ikelifetime=24h", "salifetime=24h", "sha2-truncbug=yes",
                                    "%v4:!192.168.42.0/24,%v4:!192.168.43.0/24"})
            QVERIFY2(conf.contains(setting), setting);
        // Each connection may be absent only in the row that turns it off, so switching off one
        // must not take the other along.
        QCOMPARE(conf.contains("conn l2tp-psk"), disabled != "$IPSEC_VPN_DISABLE_L2TP");
        QCOMPARE(conf.contains("conn xauth-psk"), disabled != "$IPSEC_VPN_DISABLE_XAUTH");
        if (disabled != "$IPSEC_VPN_DISABLE_XAUTH") {
            QVERIFY(conf.contains("rightaddresspool=192.168.43.10-192.168.43.250"));
            QVERIFY(conf.contains("modecfgdns=\"9.9.9.9 149.112.112.112\""));
        }
        const QString l2tp = readContainerFile(ipsec, "/etc/xl2tpd/xl2tpd.conf");
        QVERIFY(l2tp.contains("port = 1701\n"));
        QVERIFY(l2tp.contains("ip range = 192.168.42.10-192.168.42.250\nlocal ip = 192.168.42.1\nrequire chap = yes\n"));
        const QString ppp = readContainerFile(ipsec, "/etc/ppp/options.xl2tpd");
        for (const char *option : {"+mschap-v2\n", "mtu 1280\n", "mru 1280\n", "ms-dns 9.9.9.9\nms-dns 149.112.112.112\n"})
            QVERIFY2(ppp.contains(option), option);
        // Files with passwords and keys: 0x0600 here means that group and others have no rights at
        // all, read as in openVpnPki.
        for (const char *secrets : {"/etc/ipsec.secrets", "/etc/ppp/chap-secrets", "/etc/ipsec.d/passwd"})
            QCOMPARE(int(QFileInfo(containerFile(ipsec, secrets)).permissions() & 0x0fff), 0x0600);
        // Anchored at both ends, so the file holds this one line and the key is 32 hexadecimal
        // digits.
        QVERIFY(readContainerFile(ipsec, "/etc/ipsec.secrets").contains(QRegularExpression("^%any %any : PSK \"[0-9a-f]{32}\"\n$")));
        const QString daemons = readContainerFile(ipsec, "/tmp/daemons.log");
        QVERIFY(daemons.startsWith("ipsec start\n"));
        QCOMPARE(daemons.contains("xl2tpd -c /etc/xl2tpd/xl2tpd.conf"), disabled != "$IPSEC_VPN_DISABLE_L2TP");

        const QString rules = QString::fromUtf8(firewall(ipsec));
        for (const char *rule : {"-A INPUT -p udp -m udp --dport 500 -j ACCEPT", "-A INPUT -p udp -m udp --dport 4500 -j ACCEPT",
                                 "--dport 1701 -m policy --dir in --pol ipsec -j ACCEPT",
                                 "-A POSTROUTING -s 192.168.42.0/24 -o eth0 -j MASQUERADE",
                                 "-A FORWARD -s 192.168.43.0/24 -d 192.168.43.0/24 -j DROP", "--set-mss 1360"})
            QVERIFY2(rules.contains(rule), rule);
        // Once more: no rule twice, the key kept.
        const QString psk = readContainerFile(ipsec, "/etc/ipsec.secrets");
        QCOMPARE(m_runner.configure(ipsec, vars).error, ErrorCode::NoError);
        // firewall() has removed the counters, so a difference can only come from rules that were
        // added, lost or reordered.
        QCOMPARE(QString::fromUtf8(firewall(ipsec)), rules);
        QCOMPARE(readContainerFile(ipsec, "/etc/ipsec.secrets"), psk);
    }

    void startScriptsTwice_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("rule");
        // One rule from each container's start script is enough to show that it ran. Some rows
        // name eth0 and others eth1, the interface of the second network.
        QTest::newRow("OpenVpn") << DockerContainer::OpenVpn << "-A POSTROUTING -s 10.214.0.0/24 -o eth1 -j MASQUERADE";
        QTest::newRow("Cwg2") << DockerContainer::Cwg2 << "-A FORWARD -s 10.8.1.0/24 -i cwg0 -o eth0 -j ACCEPT";
        QTest::newRow("Cwg") << DockerContainer::Cwg << "-A FORWARD -s 10.8.1.0/24 -i wg0 -o eth1 -j ACCEPT";
        QTest::newRow("WireGuard") << DockerContainer::WireGuard << "-A POSTROUTING -s 10.8.1.0/24 -o eth0 -j MASQUERADE";
        QTest::newRow("Xray") << DockerContainer::Xray << "-A INPUT -p udp -m udp --dport 443 -j ACCEPT";
    }

    void startScriptsTwice()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QString, rule);
        const ScriptVariables vars = m_runner.variables(
            container, container == DockerContainer::OpenVpn ? openVpnConfig(false) : defaultConfig(container));
        QCOMPARE(bringUp(container, vars).error, ErrorCode::NoError);
        // Emptied so that the two lines expected at the end are those of the two starts below.
        QVERIFY(writeContainerFile(container, "/tmp/idle.log", {}));
        QCOMPARE(start(container, vars).error, ErrorCode::NoError);
        const QByteArray first = firewall(container);
        // Checked before the second start, so that two equal but empty rule sets cannot pass.
        QVERIFY2(first.contains(rule.toUtf8()), first.constData());
        QCOMPARE(start(container, vars).error, ErrorCode::NoError);
        QCOMPARE(firewall(container), first);
        // One line for each start: the second run also reached its final wait and did not stop at
        // a rule that was already there.
        QCOMPARE(readContainerFile(container, "/tmp/idle.log"), QStringLiteral("-f /dev/null\n-f /dev/null\n"));
    }

    void droppedConnectionThenAgain_data()
    {
        // Part of the command at which the connection is dropped, once while the run script makes
        // the PKI and once at the configure script.
        QTest::addColumn<QString>("cutAt");
        QTest::newRow("PKI") << "easyrsa init-pki";
        QTest::newRow("configure script") << "bash /opt/corvel/";
    }

    void droppedConnectionThenAgain()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, cutAt);
        const DockerContainer openVpn = DockerContainer::OpenVpn;
        const ScriptVariables vars = m_runner.variables(openVpn, openVpnConfig(false));
        const bool inPki = cutAt.contains("easyrsa");
        // The container has to be up before the cut is armed if the configure script is the one to
        // be hit.
        if (!inPki)
            QCOMPARE(bringUp(openVpn, vars).error, ErrorCode::NoError);
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, cutAt);
        // A fresh container is needed in the PKI case, since a reused one would skip the run
        // script and the cut would never be reached.
        const ErrorCode dropped = inPki ? bringUp(openVpn, vars, true).error : m_runner.configure(openVpn, vars).error;
        // Accepts any code from the first to the last of this range, so it depends on the order of
        // the ErrorCode values.
        QVERIFY2(int(dropped) >= int(ErrorCode::SshRequestDeniedError) && int(dropped) <= int(ErrorCode::SshTimeoutError),
                 qPrintable(QString::number(int(dropped))));
        // The second attempt uses the same commands and would be cut again.
        m_lab.clearConnectionCut();

        // Again, as the install flow does: the earlier copy goes first.
        if (inPki) {
            QCOMPARE(m_runner.runOnHost(sharedScriptData(SharedScriptKind::RemoveContainer), vars).error, ErrorCode::NoError);
            QCOMPARE(bringUp(openVpn, vars, true).error, ErrorCode::NoError);
            // A filled crl.pem shows that the repeated run got through the PKI steps.
            QVERIFY(QFileInfo(containerFile(openVpn, "/opt/corvel/openvpn/crl.pem")).size() > 0);
        }
        QCOMPARE(m_runner.configure(openVpn, vars).error, ErrorCode::NoError);
        // The last directive of this config is there with its newline, so the file was written to
        // its end and holds no rest of the broken attempt after it.
        QVERIFY(readContainerFile(openVpn, "/opt/corvel/openvpn/server.conf").endsWith("tls-version-min 1.2\n"));
    }
};

// No window system is needed. The moc file is included below because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVpnContainers)
#include "tst_vpncontainers.moc"
