/*
 * Builds the demonstration lab step by step and drives it from the console. start() brings up the
 * namespaces and servers, then the uplink counter, the backend stubs and the client, and last
 * watches standard input, so a command finds what it uses in place. An empty string means success,
 * and the first error text ends the start. Input lines pass through onCommand() to runCommand(),
 * whose handlers act on the same tunnel, servers, backend and client and print the outcome. An
 * unannounced end of the client, or quit, emits finished().
 */
#include "lab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <cstdio>

#include <csignal>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "demoaccount.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"

namespace {

// Flushed at once, because stdout is buffered in blocks when it goes to a pipe, and a program that
// reads the lab's lines would otherwise see them late.
void say(const QString &line)
{
    std::fprintf(stdout, "lab: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// The OpenVPN server's address: outside every private range, as the smart
// mode demands of a server; the VLESS server keeps the tunnel peer's.
const QString kOpenVpnAddress = QStringLiteral("203.0.113.10");
constexpr int kOpenVpnPort = 1194;
const char *const kKeyringPassword = "kestrel-lab-keyring";

} // namespace

Lab::Lab(Options options) : m_options(options) {}

Lab::~Lab()
{
    stop();
}

QString Lab::start()
{
    if (!m_user.isValid())
        return QStringLiteral("no folder for the client's home");
    say(QStringLiteral("building the network, the OpenVPN server, the web check and the service (about a minute)"));
    // The service's kill switch puts its real rules in the client namespace's kernel.
    const TunnelLab::Options tunnel{ kOpenVpnAddress, ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"),
                                     ky::test::buildPath("KY_ROUTING_RULES"), true };
    if (QString error = m_tunnel.start(tunnel); !error.isEmpty())
        return error;
    const QString peer = EndToEndNetwork::kPeerAddress;
    say(QStringLiteral("network namespaces: %1 (client, service) and %2 (servers)")
            .arg(m_tunnel.network.clientNamespace(), m_tunnel.network.serverNamespace()));
    say(QStringLiteral("OpenVPN server at %1:%2 (UDP), serving %3 through its tunnel")
            .arg(kOpenVpnAddress)
            .arg(kOpenVpnPort)
            .arg(TunnelLab::kSiteAddress));

    if (QString error = m_vless.start(m_tunnel.network.serverNamespace(), peer); !error.isEmpty())
        return error;
    // The addresses are added before the resolvers start, as a socket cannot normally be bound to
    // an address its namespace does not have. Each is a single host, hence the /32.
    for (const QString &address : VlessServer::kPublicResolvers) {
        if (QString error = m_tunnel.network.addServerAddress(address + QStringLiteral("/32")); !error.isEmpty())
            return error;
    }
    if (QString error = m_vless.startPublicResolvers(); !error.isEmpty())
        return error;
    // The proxy core in the service checks the VLESS server's certificate.
    if (QString error = m_tunnel.trustAuthorities(m_vless.authority()); !error.isEmpty())
        return error;
    say(QStringLiteral("VLESS server at %1:%2 (WebSocket over TLS): %3")
            .arg(peer)
            .arg(VlessServer::kPort)
            .arg(m_vless.shareLink()));

    // What leaves the client namespace by its uplink, the roads' own
    // transports to their servers aside.
    m_leaks = std::make_unique<uplinkleaks::UplinkCounter>(m_tunnel.network);
    // Three transports are left out of the count: OpenVPN over UDP, and the VLESS server's TCP
    // port and its mKCP port over UDP. A road added to the lab needs an entry here, or its own
    // transport would be counted as a leak.
    if (QString error = m_leaks->install({ { kOpenVpnAddress, QStringLiteral("udp"), { quint16(kOpenVpnPort) } },
                                           { peer, QStringLiteral("tcp"), { quint16(VlessServer::kPort) } },
                                           { peer, QStringLiteral("udp"), { quint16(VlessServer::kKcpPort) } } });
        !error.isEmpty())
        return QStringLiteral("the uplink's counter: ") + error;

    // The backend is scripted with the OpenVPN profile and the VLESS links, so both servers are
    // started before it. The client comes after, since its command line carries the backend's
    // arguments.
    if (QString error = startBackend(); !error.isEmpty())
        return error;
    say(QStringLiteral("service running (pid %1), listening on %2")
            .arg(m_tunnel.service.processId())
            .arg(m_tunnel.installation.socketPath()));
    if (QString error = startClient(); !error.isEmpty())
        return error;

    say(QString());
    say(QStringLiteral("Sign in with e-mail %1 and password %2 (the demo account, with a 12-month plan).")
            .arg(DemoAccount::kEmail, DemoAccount::kPassword));
    describeLocations();
    say(QStringLiteral("Press Enter here to check traffic through the location in use; quit the client (Settings, "
                       "Quit)"));
    say(QStringLiteral("or press Ctrl+C to end the lab, which removes everything it made."));
    say(QString());

    // Created last, so no command can reach m_leaks before it is set or ask for a client while the
    // first is still being started.
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, &Lab::onCommand);
    return {};
}

// Which location is which, and how to connect each.
void Lab::describeLocations() const
{
    say(QStringLiteral("Its locations, under Route in the window:"));
    for (const DemoAccount::Location &location : DemoAccount::locations())
        say(QStringLiteral("  %1 (%2): %3: %4").arg(location.city, location.node, location.road, location.howTo));
}

QString Lab::startBackend()
{
    // Stays as the reported cause when the lambda is not run; when it runs, m_backend.start()
    // overwrites it, with an empty string on success.
    QString error = QStringLiteral("cannot enter the client namespace");
    // On the client namespace's loopback, where only the client sees it.
    TestNetworkNamespace::runIn(m_tunnel.network.clientNamespace(), [&] { error = m_backend.start(); });
    if (!error.isEmpty())
        return QStringLiteral("the backend stubs cannot start: ") + error;
    DemoAccount::serve(m_backend,
                       { m_tunnel.profile(), kOpenVpnAddress, kOpenVpnPort, m_vless.shareLink(), m_vless.kcpShareLink() },
                       QDateTime::currentDateTimeUtc());
    // "api=<origin>,website=<origin>"
    const QString origins = m_backend.arguments().value(1);
    say(QStringLiteral("backend at %1 in the client namespace, with the demo account %2")
            .arg(origins.section(u',', 0, 0).section(u'=', 1), DemoAccount::kEmail));
    return {};
}

// English, the whole tunnel over UDP, the first location chosen; the
// installation the demo account lists among its devices.
QString Lab::writeClientSettings() const
{
    // Lies under home/.config because startClient() points HOME at that home and removes
    // XDG_CONFIG_HOME, which leaves Qt its default folder.
    const QString file = m_user.filePath(QStringLiteral("home/.config/Orvanta Inc./Kestrel Yard.conf"));
    // A client started again keeps what its last run chose.
    if (QFileInfo::exists(file))
        return {};
    if (!QDir().mkpath(QFileInfo(file).path()))
        return QStringLiteral("cannot make the client's settings folder");
    const DemoAccount::Location first = DemoAccount::locations().constFirst();
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("KestrelYardV4/languagePreferenceV2"), QStringLiteral("en"));
    settings.setValue(QStringLiteral("KestrelYardV4/mode"), QStringLiteral("udp"));
    settings.setValue(QStringLiteral("KestrelYardV4/trafficMode"), QStringLiteral("global"));
    settings.setValue(QStringLiteral("KestrelYardV4/country"), first.country);
    settings.setValue(QStringLiteral("KestrelYardV4/node"), first.node);
    // The same constant makes the first id in DemoAccount::devices(), which is how the window's
    // device appears in the account's list.
    settings.setValue(QStringLiteral("Conf/installationUuid"), DemoAccount::kInstallationUuid);
    // Writes now, so that status() below reports a failed write and the file is there when the
    // client starts.
    settings.sync();
    return settings.status() == QSettings::NoError ? QString() : QStringLiteral("cannot write the client's settings");
}

// Serves the first start and each later "client start". The folders may exist by then, which
// mkpath() accepts, and writeClientSettings() and m_display.start() return empty when their work
// is already done. The runtime folder is open to its owner alone, as the XDG rules ask of
// XDG_RUNTIME_DIR.
QString Lab::startClient()
{
    const QString runtime = m_user.filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(m_user.filePath(QStringLiteral("home"))) || !QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot make the client's home");
    if (QString error = writeClientSettings(); !error.isEmpty())
        return error;
    if (QString error = m_display.start(qEnvironmentVariable("DISPLAY"), m_user.filePath(QStringLiteral("x11")));
        !error.isEmpty())
        return QStringLiteral("the client's display: ") + error;

    QProcessEnvironment env = m_tunnel.clientEnvironment(QProcessEnvironment::systemEnvironment());
    // Everything the client keeps lives in the lab's home, never the user's.
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), m_user.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Without this the client could still find the user's own session bus; dbus-run-session sets
    // the variable to the new one.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("KY_LAB_KEYRING_PASSWORD"), QString::fromLatin1(kKeyringPassword));
    m_client.setProcessEnvironment(env);
    // A group of its own, so that a stop reaches the client behind its session bus.
    ky::test::dieWithTest(m_client, [] { ::setpgid(0, 0); });
    // m_client is one object for all starts, so its signals are connected once. Connected twice, a
    // "client kill" would run the finished handler twice: the first call clears
    // m_clientEndExpected and returns, the second sees false and ends the lab.
    if (!std::exchange(m_clientWatched, true)) {
        connect(&m_client, &QProcess::readyReadStandardOutput, this,
                [this] { readClientOutput(QProcess::StandardOutput); });
        connect(&m_client, &QProcess::readyReadStandardError, this,
                [this] { readClientOutput(QProcess::StandardError); });
        connect(&m_client, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            if (std::exchange(m_clientEndExpected, false)) {
                say(QStringLiteral("client: ended"));
                return;
            }
            m_exitCode = status == QProcess::NormalExit ? code : 1;
            // How it ended, for a test whose client ended before it should.
            if (!m_stopping)
                say(QStringLiteral("the client ended (%1); removing the lab")
                        .arg(status == QProcess::NormalExit ? QStringLiteral("exit code %1").arg(code)
                                                            : QStringLiteral("crashed: ") + m_client.errorString()));
            emit finished();
        });
    }
    // A session bus with an unlocked keyring of the lab's own, as the test
    // runner makes them, in the client's namespace; it holds a default
    // collection before the client starts, so no prompt asks for one.
    const QString session = QStringLiteral(
        "printf %s \"$KY_LAB_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "
        "printf %s \"$KY_LAB_KEYRING_PASSWORD\" | /usr/bin/python3 \"$1\" >/dev/null; "
        "unset KY_LAB_KEYRING_PASSWORD; shift; exec \"$@\"");
    // After the text for -c, lab-client becomes $0 and the keyring script $1; the shift drops the
    // script, so exec runs the driver with what follows it. Empty restore delays add no argument
    // at all, since an empty one would still reach the driver as a word.
    m_client.start(TunnelLab::ipProgram(),
                   QStringList{ "netns", "exec", m_tunnel.network.clientNamespace(), "dbus-run-session", "--", "sh", "-c",
                                session, "lab-client", ky::test::buildPath("KY_KEYRING_DEFAULT_SCRIPT"),
                                m_tunnel.installation.driverPath() }
                       + m_backend.arguments()
                       + (m_options.restoreDelays.isEmpty()
                              ? QStringList()
                              : QStringList{ QStringLiteral("--ky-private-restore-delays=") + m_options.restoreDelays }));
    if (!m_client.waitForStarted())
        return QStringLiteral("the client does not start: ") + m_client.errorString();
    say(QStringLiteral("client started (pid %1)").arg(m_client.processId()));
    return {};
}

// The client's log lines on the console; its observed lines (message texts,
// window items) only for a test that asked for them.
void Lab::readClientOutput(QProcess::ProcessChannel channel)
{
    // readAll() reads the current channel only, so it is chosen first. Each channel keeps its own
    // rest, so half a line from stderr is not joined to one from stdout.
    m_client.setReadChannel(channel);
    QByteArray &pending = m_clientLines[channel == QProcess::StandardOutput ? 0 : 1];
    pending += m_client.readAll();
    qsizetype end;
    // Only whole lines are taken: if "ab", a newline and "cd" arrive, ab is handled and cd waits
    // for its own newline.
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end + 1);
        pending.remove(0, end + 1);
        if (line.startsWith("observed\t")) {
            if (m_options.observe) {
                std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
                std::fflush(stderr);
            }
            continue;
        }
        std::fprintf(stdout, "client: %s", line.constData());
        std::fflush(stdout);
    }
}

void Lab::onCommand()
{
    char buffer[256];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // At the end of input the descriptor stays readable, and an enabled notifier would fire
    // without pause.
    if (count <= 0) {
        // No more input (a closed terminal, /dev/null): the lab runs on.
        m_input->setEnabled(false);
        return;
    }
    m_inputLine.append(buffer, count);
    qsizetype end;
    // One read may hold several commands or part of one: with "leaks", a newline and "qu", leaks
    // runs and "qu" waits for the rest.
    while ((end = m_inputLine.indexOf('\n')) >= 0) {
        const QByteArray command = m_inputLine.left(end).trimmed();
        m_inputLine.remove(0, end + 1);
        // Handled here and not in runCommand(), so that the loop is left at once and commands
        // typed after quit are not run on a stopped lab.
        if (command == "quit") {
            say(QStringLiteral("quitting"));
            stop();
            emit finished();
            return;
        }
        runCommand(command.split(' '));
    }
}

void Lab::runCommand(const QList<QByteArray> &words)
{
    // value() gives an empty word where there is none, and a bare Enter splits into one empty
    // word, which means the traffic check. The exact word counts turn away missing or extra words;
    // "kill", two spaces and a name split into three words and print the help.
    const QByteArray command = words.value(0);
    const QString argument = QString::fromUtf8(words.value(1));
    if (command.isEmpty() || command == "traffic")
        reportTraffic();
    else if (command == "leaks")
        reportLeaks();
    else if (command == "kill" && words.size() == 2)
        killTunnelProcess(argument);
    else if (command == "server" && words.size() == 3)
        controlServer(argument, QString::fromUtf8(words.at(2)));
    else if (command == "service" && words.size() == 2)
        controlService(argument);
    else if (command == "client" && words.size() == 2)
        controlClient(argument);
    else if (command == "backend" && words.size() == 2)
        controlBackend(argument);
    else
        say(QStringLiteral("commands: Enter or \"traffic\" checks the tunnel, \"leaks\" counts what leaves by the "
                           "uplink, \"kill <process>\", \"server stop|start openvpn|vless\", \"service "
                           "term|kill|start\", \"client kill|start|expect-end\", \"backend unreachable|reachable\"; "
                           "\"quit\" ends the lab"));
}

// One probe of each kind (ICMP, TCP, UDP to an outside address, DNS to the
// uplink's resolver, IPv6, NAT64) from the client namespace, and what of it
// arrived over the uplink.
void Lab::reportLeaks()
{
    // This reading is the base for the one after the probes, so packets that left earlier are not
    // reported as this round's.
    const uplinkleaks::Count before = m_leaks->read();
    const uplinkleaks::Outcomes outcomes = m_leaks->probe();
    const uplinkleaks::Count arrived = m_leaks->read().since(before);
    QStringList seen;
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        seen << it.key() + u' ' + it.value();
    QStringList kinds;
    for (const uplinkleaks::Kind kind : uplinkleaks::allKinds()) {
        if (arrived.packets.value(uplinkleaks::kindName(kind)) > 0)
            kinds << uplinkleaks::kindName(kind);
    }
    say(QStringLiteral("leaks: %1 packets over the uplink (%2); kinds out: %3; the client saw %4")
            .arg(before.packets.isEmpty() ? -1 : arrived.total())
            .arg(arrived.describe(), kinds.isEmpty() ? QStringLiteral("none") : kinds.join(u','),
                 seen.join(QStringLiteral(", "))));
}

// SIGKILL of a tunnel's process in the client namespace, by its name.
void Lab::killTunnelProcess(const QString &name)
{
    // The name must match the one in /proc, which Linux cuts to 15 bytes. All matches in the
    // client namespace are killed, and a process of that name elsewhere is left alone. One that
    // ends before its file is opened is skipped.
    QStringList killed;
    for (const qint64 pid : m_tunnel.network.clientProcesses()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()) == name
            && ::kill(pid_t(pid), SIGKILL) == 0)
            killed << QString::number(pid);
    }
    say(killed.isEmpty() ? QStringLiteral("kill: no %1 runs").arg(name)
                         : QStringLiteral("kill: %1 (%2) killed").arg(name, killed.join(u' ')));
}

void Lab::controlServer(const QString &action, const QString &server)
{
    // The preset text is the answer for a pair not matched below. Stopping gives no result, so its
    // branches clear the text; starting puts its own outcome in its place.
    QString error = QStringLiteral("no such server or action");
    if (server == QLatin1String("openvpn") && action == QLatin1String("stop")) {
        m_tunnel.server.stopServer();
        error.clear();
    } else if (server == QLatin1String("openvpn") && action == QLatin1String("start")) {
        error = m_tunnel.server.startTunnelServer();
    } else if (server == QLatin1String("vless") && action == QLatin1String("stop")) {
        m_vless.stop();
        error.clear();
    } else if (server == QLatin1String("vless") && action == QLatin1String("start")) {
        error = m_vless.startAgain();
    }
    if (!error.isEmpty())
        say(QStringLiteral("server: %1 %2 failed: %3").arg(action, server, error));
    else
        say(QStringLiteral("server: %1 %2").arg(server, action == QLatin1String("stop") ? "stopped" : "started"));
}

// The service ended as the system ends it (SIGTERM) or dies (SIGKILL), and
// started again.
void Lab::controlService(const QString &action)
{
    ky::test::TestProcess &service = m_tunnel.service;
    if (action == QLatin1String("start")) {
        const QString error = m_tunnel.startService();
        say(error.isEmpty() ? QStringLiteral("service: started (pid %1)").arg(service.processId())
                            : QStringLiteral("service: start failed: ") + error);
        return;
    }
    const int signal = action == QLatin1String("kill") ? SIGKILL : action == QLatin1String("term") ? SIGTERM : 0;
    // A signal of 0 marks a word other than kill or term. A service that does not run must be
    // refused too: its processId() is 0, and kill() with pid 0 would signal the lab's own process
    // group.
    if (signal == 0 || service.state() == QProcess::NotRunning) {
        say(QStringLiteral("service: cannot %1 it").arg(action));
        return;
    }
    ::kill(pid_t(service.processId()), signal);
    const bool ended = service.waitForFinished(60000);
    say(ended ? QStringLiteral("service: ended (%1)").arg(QString::fromLatin1(strsignal(signal)))
              : QStringLiteral("service: did not end"));
}

// The backend as a held block leaves it on a real machine, where it is no
// tunnel's server: nothing of the client reaches it, kept-alive connections
// included; or reachable again.
void Lab::controlBackend(const QString &action)
{
    const bool unreachable = action == QLatin1String("unreachable");
    if (!unreachable && action != QLatin1String("reachable")) {
        say(QStringLiteral("backend: cannot make it %1").arg(action));
        return;
    }
    // "api=<origin>,website=<origin>"
    QStringList ports;
    // With api on port 4001 and website on 4002 the rules below get { 4001, 4002 }. An origin must
    // name its port, as QUrl::port() returns -1 without one.
    for (const QString &origin : m_backend.arguments().value(1).split(u','))
        ports << QString::number(QUrl(origin.section(u'=', 1)).port());
    // Declaring the empty table first lets the delete succeed when there is none yet. nft applies
    // the whole script as one transaction, so "unreachable" given twice leaves one set of rules,
    // and "reachable" just removes it.
    QString script = QStringLiteral("table inet kylab_backend {}\ndelete table inet kylab_backend\n");
    // On loopback both directions cross the output hook: the first rule drops what goes to the
    // backend, the second what it answers, which silences open connections as well.
    if (unreachable)
        script += QStringLiteral("table inet kylab_backend {\n chain out {\n  type filter hook output priority 0;\n"
                                 "  ip daddr 127.0.0.1 tcp dport { %1 } drop\n  ip saddr 127.0.0.1 tcp sport { %1 } drop\n"
                                 " }\n}\n")
                      .arg(ports.join(QStringLiteral(", ")));
    QProcess nft;
    nft.start(TunnelLab::ipProgram(), { QStringLiteral("netns"), QStringLiteral("exec"),
                                        m_tunnel.network.clientNamespace(), QStringLiteral("nft"), QStringLiteral("-f"),
                                        QStringLiteral("-") });
    nft.write(script.toUtf8());
    nft.closeWriteChannel();
    const bool done = nft.waitForFinished(30000) && nft.exitStatus() == QProcess::NormalExit && nft.exitCode() == 0;
    say(done ? QStringLiteral("backend: ") + action
             : QStringLiteral("backend: %1 failed: %2").arg(action, QString::fromUtf8(nft.readAllStandardError())));
}

// The client program itself killed (its session bus and keyring end after
// it), and started again with the settings it kept; or its next end (the
// user's quit) announced, so that the lab stays.
void Lab::controlClient(const QString &action)
{
    if (action == QLatin1String("expect-end")) {
        // True only while a client runs; a flag left standing without one would swallow the end of
        // the next client.
        m_clientEndExpected = m_client.state() != QProcess::NotRunning;
        say(m_clientEndExpected ? QStringLiteral("client: its end keeps the lab")
                                : QStringLiteral("client: cannot expect-end it"));
        return;
    }
    if (action == QLatin1String("start")) {
        if (m_client.state() != QProcess::NotRunning) {
            say(QStringLiteral("client: still runs"));
            return;
        }
        const QString error = startClient();
        if (!error.isEmpty())
            say(QStringLiteral("client: start failed: ") + error);
        return;
    }
    if (action != QLatin1String("kill") || m_client.state() == QProcess::NotRunning) {
        say(QStringLiteral("client: cannot %1 it").arg(action));
        return;
    }
    // The process of m_client is the session around the client, so the program itself is looked up
    // by name. With no match, or more than one, nothing is killed.
    QList<qint64> clients;
    for (const qint64 pid : m_tunnel.network.clientProcesses()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "KestrelYard")
            clients << pid;
    }
    if (clients.size() != 1) {
        say(QStringLiteral("client: %1 client programs run").arg(clients.size()));
        return;
    }
    // Read now, because processId() is 0 once the process has ended.
    const qint64 group = m_client.processId();
    // Set before the signal: waitForFinished() delivers finished() while it waits, and the handler
    // would otherwise end the lab.
    m_clientEndExpected = true;
    ::kill(pid_t(clients.first()), SIGKILL);
    // Its session bus ends with it; the keyring daemon beside goes with the group.
    if (!m_client.waitForFinished(60000)) {
        say(QStringLiteral("client: did not end"));
        return;
    }
    // The guard matters because kill() takes -1 as every process it may signal and 0 as the
    // caller's own group.
    if (group > 1)
        ::kill(-pid_t(group), SIGKILL);
}

void Lab::reportTraffic()
{
    say(QStringLiteral("traffic: ") + m_traffic.run());
}

void Lab::stop()
{
    if (m_stopping)
        return;
    // Set before the client is ended, since finished() arrives during the wait and its handler
    // prints no message while this is true. It is not cleared, so a second call, as from the
    // destructor after quit, returns at once.
    m_stopping = true;
    if (m_input)
        m_input->setEnabled(false);
    // The negative pid addresses the group made by setpgid(), so the signal reaches the client and
    // not just the session around it. SIGTERM gets 30 seconds; if the session still runs then,
    // SIGKILL follows with 5 more.
    if (m_client.state() != QProcess::NotRunning) {
        say(QStringLiteral("stopping the client"));
        ::kill(-pid_t(m_client.processId()), SIGTERM);
        if (!m_client.waitForFinished(30000)) {
            ::kill(-pid_t(m_client.processId()), SIGKILL);
            m_client.waitForFinished(5000);
        }
    }
    // Comes after the client, whose connection to the display may run through this relay until it
    // ends.
    m_display.stop();
    say(QStringLiteral("stopping the service, the servers and the backend"));
}
