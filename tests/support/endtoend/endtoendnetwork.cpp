/*
 * Builds a small network from two network namespaces joined by a veth pair, with nginx and dnsmasq
 * on the server side and the programs under test on the client side. start() makes the links, the
 * certificates, the nginx configuration and the servers in that order, then polls from the client
 * until they answer. The client's links, addresses, routes, processes and listeners can be read at
 * any point after that, for comparison. EndToEndRun holds a service and a driver process and
 * passes commands to the driver. The free functions turn replies, links and record files into
 * values a test can compare.
 */
#include "tests/support/endtoend/endtoendnetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/service/host/serviceinstallation.h"
#include "tests/support/process/testprocess.h"

namespace {

constexpr int kWaitMs = 20000;

// Given folders replace the PATH search, so a PATH without the sbin folders makes no difference.
// The result is empty when the program is in none of the four.
QString findProgram(const QString &name)
{
    return QStandardPaths::findExecutable(name, { "/usr/sbin", "/usr/bin", "/sbin", "/bin" });
}

// Drops what changes on its own: address lifetimes and route expiry.
void dropTimers(QJsonObject &object)
{
    // keys() returns a copy, so removing entries inside the loop does not disturb it.
    for (const QString &key : object.keys()) {
        // The ending catches both valid_life_time and preferred_life_time of an address.
        if (key.endsWith(QLatin1String("life_time")) || key == QLatin1String("expires")) {
            object.remove(key);
        } else if (object.value(key).isArray()) {
            // Qt's JSON containers hold values, so a changed entry has to be put back into the
            // array and the array back into the object. Objects are followed only inside arrays;
            // one held directly under a key stays as it is.
            QJsonArray entries = object.value(key).toArray();
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (entries.at(i).isObject()) {
                    QJsonObject entry = entries.at(i).toObject();
                    dropTimers(entry);
                    entries.replace(i, entry);
                }
            }
            object.insert(key, entries);
        }
    }
}

// Two paths lead to the same network namespace when their inodes match; stat() follows the link in
// /proc to the namespace itself. 0 stands for a path that could not be read.
quint64 namespaceInode(const QString &path)
{
    struct stat status {};
    return ::stat(path.toLocal8Bit().constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

} // namespace

// Linux allows 15 characters in an interface name. The pid is cut to six digits, so 1234567 gives
// "kye234567", and the server end with its added "s" stays within ten.
EndToEndNetwork::EndToEndNetwork()
    : m_client(QStringLiteral("e2e-client"))
    , m_server(QStringLiteral("e2e-server"))
    , m_uplink(QStringLiteral("kye%1").arg(QCoreApplication::applicationPid() % 1000000))
{
}

EndToEndNetwork::~EndToEndNetwork()
{
    // Newest first: the clients of a server end before it does.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        stopByPid(**it);
    m_processes.clear();
    // The namespaces are left only after the processes in them have been stopped.
    m_client.leave();
    m_server.leave();
    // This folder lies under /etc/netns, outside m_dir, so nothing else here removes it.
    if (!m_resolverFolder.isEmpty())
        QDir(m_resolverFolder).removeRecursively();
}

// Stops at the first error and leaves what was made so far to the destructor. The list needs at
// least one name, because waitUntilServed() looks up the first.
QString EndToEndNetwork::start(const QStringList &names)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    // nft is not asked for here, as only refuseStraightFromClient() runs it.
    for (const char *tool : { "ip", "nginx", "dnsmasq", "openssl", "getent" }) {
        if (findProgram(tool).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(tool);
    }
    if (QString error = makeLinks(); !error.isEmpty())
        return error;
    if (QString error = m_ca.create(); !error.isEmpty())
        return error;
    if (QString error = writeNginxConfiguration(names); !error.isEmpty())
        return error;
    const QString nginxPrefix = m_dir.filePath(QStringLiteral("nginx"));
    if (QString error = startServer(findProgram("nginx"),
                                    { "-p", nginxPrefix, "-c", nginxPrefix + "/nginx.conf", "-e", "stderr" });
        !error.isEmpty())
        return error;
    // A borrowed pointer into the process just added; m_processes goes on owning it, and adding
    // more processes does not move the object itself.
    m_nginx = m_processes.back().get();
    // No resolv.conf, hosts file or configuration of the host is read, so the answers depend on
    // the --address entries alone. --bind-interfaces keeps the daemon to its listen address
    // instead of the wildcard.
    QStringList dnsmasq { "--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null",
                          "--user=root", "--port=53", "--bind-interfaces", "--listen-address=" + kServerAddress,
                          "--pid-file=" + m_dir.filePath("dnsmasq.pid") };
    for (const QString &name : names)
        dnsmasq << QStringLiteral("--address=/%1/%2").arg(name, kServerAddress);
    // The peer name leads to the second address that makeLinks() puts on the server's end.
    dnsmasq << QStringLiteral("--address=/%1/%2").arg(kPeerName, kPeerAddress);
    if (QString error = startServer(findProgram("dnsmasq"), dnsmasq); !error.isEmpty())
        return error;
    return waitUntilServed(names);
}

QString EndToEndNetwork::makeLinks()
{
    // Both namespaces must exist before the link: the client's batch puts the peer end straight
    // into the server's namespace by name.
    if (QString error = m_server.create(); !error.isEmpty())
        return error;
    if (QString error = m_client.create(); !error.isEmpty())
        return error;
    // Without duplicate address detection the links' IPv6 addresses are final
    // at once, so a snapshot never catches one still tentative.
    for (const QString &name : { m_client.name(), m_server.name() }) {
        // Stays false if the function below never gets to run, so a namespace that could not be
        // entered counts as a failure too.
        bool written = false;
        TestNetworkNamespace::runIn(name, [&written] {
            written = true;
            // This has to precede the links, because a new interface copies "default". "all" needs
            // the zero as well, since the kernel goes by the larger of it and the interface's own
            // value.
            for (const char *path : { "/proc/sys/net/ipv6/conf/all/accept_dad", "/proc/sys/net/ipv6/conf/default/accept_dad" }) {
                QFile setting(QString::fromLatin1(path));
                // With `written` last, the second file is still tried after the first failed, and
                // one failure is enough to keep the result false.
                written = setting.open(QIODevice::WriteOnly) && setting.write("0\n") == 2 && written;
            }
        });
        if (!written)
            return QStringLiteral("cannot turn off address detection in %1").arg(name);
    }
    QString error;
    // The letter after %1 is literal: uplink "kye4321" gets the peer "kye4321s", which is born in
    // the server's namespace.
    const QByteArray clientCommands = QStringLiteral("link add %1 type veth peer name %1s netns %2\n"
                                                     "addr add %3/24 dev %1\n"
                                                     "link set %1 up\n")
                                          .arg(m_uplink, m_server.name(), kClientAddress)
                                          .toLatin1();
    if (!m_client.ipBatch(clientCommands, &error))
        return error;
    // Both the server's and the peer's address sit on the one server end, so the client reaches
    // either over the same link.
    const QByteArray serverCommands = QStringLiteral("addr add %2/24 dev %1s\n"
                                                     "addr add %3/24 dev %1s\n"
                                                     "link set %1s up\n")
                                          .arg(m_uplink, kServerAddress, kPeerAddress)
                                          .toLatin1();
    if (!m_server.ipBatch(serverCommands, &error))
        return error;
    // The kernel takes a gateway only when it can be reached, so this waits until the client's end
    // has its address and is up.
    if (!m_client.ip({ "route", "add", "default", "via", kServerAddress }, &error))
        return error;
    // `ip netns exec` puts this file over /etc/resolv.conf for what it runs.
    m_resolverFolder = QStringLiteral("/etc/netns/%1").arg(m_client.name());
    // m_resolverFolder is already set at this point, so the destructor also clears a folder that
    // was only half written.
    QFile resolver(m_resolverFolder + QStringLiteral("/resolv.conf"));
    if (!QDir().mkpath(m_resolverFolder) || !resolver.open(QIODevice::WriteOnly)
        || resolver.write(QStringLiteral("nameserver %1\n").arg(kServerAddress).toLatin1()) < 0)
        return QStringLiteral("cannot write %1").arg(resolver.fileName());
    return {};
}

// The address carries its prefix length and goes on the server's end of the link, so start() has
// to have made that link.
QString EndToEndNetwork::addServerAddress(const QString &addressWithPrefix)
{
    QString error;
    if (!m_server.ip({ "addr", "add", addressWithPrefix, "dev", m_uplink + u's' }, &error))
        return error;
    return {};
}

// Drops IPv4 packets for the address that enter the server by the veth link; what reaches it
// through another interface, such as a tunnel, is not matched. Since drop sends no answer, a
// direct attempt from the client runs into its timeout instead of failing at once. A second call
// adds its rule to the same chain.
QString EndToEndNetwork::refuseStraightFromClient(const QString &address)
{
    const QString rules = QStringLiteral("table inet ky-e2e-refused {\n"
                                         "  chain input { type filter hook input priority 0; iifname \"%1\" ip daddr %2 drop; }\n"
                                         "}\n")
                              .arg(m_uplink + u's', address);
    ky::test::TestProcess nft;
    // Merged so that nft's complaints, written to standard error, end up in the message below.
    nft.setProcessChannelMode(QProcess::MergedChannels);
    nft.start(findProgram("ip"), { "netns", "exec", m_server.name(), findProgram("nft"), "-f", "-" });
    nft.write(rules.toUtf8());
    // nft reads its rules from standard input up to the end, so it would wait forever without
    // this.
    nft.closeWriteChannel();
    if (!nft.waitForFinished(kWaitMs) || nft.exitStatus() != QProcess::NormalExit || nft.exitCode() != 0)
        return QStringLiteral("nft in %1: %2").arg(m_server.name(), QString::fromLocal8Bit(nft.readAll()));
    return {};
}

// The certificate covers the names as well as kServerAddress, so a client may ask by either. nginx
// runs in the foreground as a single process, which lets its QProcess handle stop all of it. The
// log format written here is the one serverRequests() returns.
QString EndToEndNetwork::writeNginxConfiguration(const QStringList &names)
{
    QString error;
    const TestCertificateAuthority::Issued issued =
        m_ca.issue(QStringLiteral("server"), names, { kServerAddress }, &error);
    if (!error.isEmpty())
        return error;
    const QString prefix = m_dir.filePath(QStringLiteral("nginx"));
    // What a reachability check expects of the real endpoints: no content on
    // the check path, a body elsewhere.
    const QString configuration = QStringLiteral(
        "daemon off; master_process off; user root; pid %1/nginx.pid; error_log stderr warn;\n"
        "events { worker_connections 256; }\n"
        "http { client_body_temp_path %1/tmp; proxy_temp_path %1/tmp; fastcgi_temp_path %1/tmp;\n"
        "  uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
        "  log_format requests '$remote_addr $request_method $uri $status';\n"
        "  access_log %1/requests.log requests;\n"
        "  server { listen %2:443 ssl; server_name %3 %2; ssl_certificate %4; ssl_certificate_key %5;\n"
        "    default_type text/plain;\n"
        "    location = /generate_204 { return 204; }\n"
        "    location = /favicon.ico { return 200 \"icon\"; }\n"
        "    location / { return 200 \"ok\"; }\n"
        "  }\n"
        "}\n")
        .arg(prefix, kServerAddress, names.join(u' '), issued.certificateFile, issued.keyFile);
    // The temporary paths in the configuration lie under tmp, so the folders are made before nginx
    // is started.
    if (!QDir().mkpath(prefix + QStringLiteral("/tmp")) || !QDir().mkpath(prefix + QStringLiteral("/logs")))
        return QStringLiteral("cannot make the nginx prefix");
    QFile file(prefix + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration.toUtf8()) < 0)
        return QStringLiteral("cannot write the nginx configuration");
    return {};
}

QString EndToEndNetwork::startServer(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<ky::test::TestProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(findProgram("ip"), QStringList { "netns", "exec", m_server.name(), program } + arguments);
    // This tells only that `ip` was launched. A program that ends right afterwards is noticed by
    // the state check in waitUntilServed().
    const bool started = process->waitForStarted(kWaitMs);
    // Kept even after a failed start, so ownership lies in one place; start() also relies on the
    // newest process being at the back.
    m_processes.push_back(std::move(process));
    return started ? QString() : QStringLiteral("%1 did not start").arg(program);
}

QString EndToEndNetwork::waitUntilServed(const QStringList &names)
{
    // Served means a name resolves from the client namespace and nginx
    // accepts there; the ceiling only bounds a server that never comes up.
    const QString name = names.value(0);
    bool served = false;
    // Looked at between rounds only, so a round already under way may run past it.
    QDeadlineTimer deadline(kWaitMs);
    while (!served && !deadline.hasExpired()) {
        for (const auto &process : m_processes) {
            // Reports a server that ended at once, instead of polling until the deadline for an
            // answer that cannot come.
            if (process->state() != QProcess::Running)
                return QStringLiteral("a server of the network ended: %1").arg(process->arguments().join(u' '));
        }
        const std::optional<QByteArray> resolved =
            runInClient(findProgram("getent"), { "ahostsv4", name }, QProcessEnvironment::systemEnvironment(), {},
                        kWaitMs);
        bool accepts = false;
        // A socket belongs to the namespace its thread is in when it is made, so the probe has to
        // be created inside the function.
        TestNetworkNamespace::runIn(m_client.name(), [&accepts] {
            QTcpSocket probe;
            probe.connectToHost(kServerAddress, 443);
            accepts = probe.waitForConnected(1000);
        });
        // getent prints the address at the start of its line, followed by the socket type, hence
        // the comparison by prefix.
        served = resolved && resolved->startsWith(kServerAddress.toLatin1()) && accepts;
        // qWait() runs the event loop as it waits, which also lets the processes' states be
        // brought up to date.
        if (!served)
            QTest::qWait(50);
    }
    return served ? QString() : QStringLiteral("nginx or dnsmasq do not answer in %1").arg(m_server.name());
}

// The returned process belongs to the network and lives until its destructor. It comes back even
// when the start failed, so a caller that depends on it has to check its state. Standard output is
// discarded; errors appear among the test's own.
QProcess *EndToEndNetwork::startInClient(const QString &program, const QStringList &arguments,
                                         const QProcessEnvironment &environment)
{
    auto process = std::make_unique<ky::test::TestProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // `ip netns exec` replaces itself with the program: the pid is the program's.
    process->start(findProgram("ip"), QStringList { "netns", "exec", m_client.name(), program } + arguments);
    process->waitForStarted(kWaitMs);
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

// Gives the program's standard output, or nullopt when it did not start, ran out of time, crashed
// or exited with a code other than 0. An empty array therefore means success without output.
std::optional<QByteArray> EndToEndNetwork::runInClient(const QString &program, const QStringList &arguments,
                                                       const QProcessEnvironment &environment, const QByteArray &input,
                                                       int waitMs)
{
    ky::test::TestProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(findProgram("ip"), QStringList { "netns", "exec", m_client.name(), program } + arguments);
    if (!input.isEmpty())
        process.write(input);
    // Closed even without input, so a program that reads to the end of its input does not hang
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(waitMs)) {
        stopByPid(process);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Asks with SIGTERM, then forces with SIGKILL, waiting up to waitMs after each, so the call may
// take twice that. The state check comes first because the pid of a process that does not run is
// 0, which kill() takes for the caller's whole process group.
void EndToEndNetwork::stopByPid(QProcess &process, int waitMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(waitMs)) {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(waitMs);
    }
}

// Gives one line of compact JSON for each entry `ip` lists. QJsonObject keeps its keys sorted, so
// equal entries give equal text and can be compared as strings. If `ip` fails or prints no JSON,
// the list is empty.
QStringList EndToEndNetwork::ipJson(const QStringList &arguments) const
{
    ky::test::TestProcess ip;
    ip.start(findProgram("ip"), QStringList { "-j", "-n", m_client.name() } + arguments);
    ip.waitForFinished(kWaitMs);
    QStringList lines;
    for (const QJsonValue &value : QJsonDocument::fromJson(ip.readAllStandardOutput()).array()) {
        QJsonObject object = value.toObject();
        dropTimers(object);
        lines << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    return lines;
}

// Each line begins with its kind, so a difference between two snapshots shows at once what
// changed. Routes are asked for per address family, as `ip route` shows only IPv4 by default, and
// from all tables, so one added outside the main table shows too.
QStringList EndToEndNetwork::clientSnapshot() const
{
    QStringList snapshot;
    for (const QString &line : ipJson({ "link", "show" }))
        snapshot << "link " + line;
    for (const QString &line : ipJson({ "address", "show" }))
        snapshot << "address " + line;
    for (const QString &line : ipJson({ "-4", "route", "show", "table", "all" }))
        snapshot << "route " + line;
    for (const QString &line : ipJson({ "-6", "route", "show", "table", "all" }))
        snapshot << "route6 " + line;
    return snapshot;
}

QList<qint64> EndToEndNetwork::clientProcesses() const
{
    const quint64 wanted = namespaceInode(QStringLiteral("/run/netns/%1").arg(m_client.name()));
    QList<qint64> pids;
    // Without this, a missing namespace would match every process whose own namespace could not be
    // read, as both give 0.
    if (wanted == 0)
        return pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // A process that ends during the scan reads as 0 and is passed over.
        if (isPid && namespaceInode(QStringLiteral("/proc/%1/ns/net").arg(entry)) == wanted)
            pids << pid;
    }
    return pids;
}

// Ports come in the order of the kernel's tables, IPv4 first; one listened on in both families is
// listed twice.
QList<quint16> EndToEndNetwork::clientTcpListeners() const
{
    QList<quint16> ports;
    TestNetworkNamespace::runIn(m_client.name(), [&ports] {
        // A network namespace is entered by a single thread, and /proc/self would show the main
        // thread's, hence thread-self.
        for (const char *table : { "/proc/thread-self/net/tcp", "/proc/thread-self/net/tcp6" }) {
            QFile file(QString::fromLatin1(table));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            file.readLine(); // the heading
            while (!file.atEnd()) {
                // "sl local_address rem_address st ...": state 0A is LISTEN.
                const QList<QByteArray> fields = file.readLine().simplified().split(' ');
                // The port is the hexadecimal part after the colon: a local address of
                // 0100007F:1F90 gives 0x1F90, which is 8080.
                if (fields.size() > 3 && fields.at(3) == "0A")
                    ports << quint16(fields.at(1).split(':').value(1).toUInt(nullptr, 16));
            }
        }
    });
    return ports;
}

// Oldest first, each line holding the client's address, the method, the path without its query and
// the status, so a check ends in "GET /generate_204 204". The list is empty while there is no log.
QStringList EndToEndNetwork::serverRequests() const
{
    QFile log(m_dir.filePath(QStringLiteral("nginx/requests.log")));
    QStringList requests;
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            requests << QString::fromUtf8(line);
    }
    return requests;
}

// The process object stays in m_processes, so m_nginx remains valid and a second call finds it
// ended and does nothing.
void EndToEndNetwork::stopNginx()
{
    if (m_nginx)
        stopByPid(*m_nginx);
}

// An empty answer means that the tests can run. Root is checked first, so that reason wins when
// programs are missing as well.
QString EndToEndNetwork::unavailableReason(const QStringList &programs)
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    for (const QString &program : programs) {
        if (findProgram(program).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(program);
    }
    return {};
}

// The first entry is the program to start and the rest its leading arguments; the caller appends
// its own program and arguments.
QStringList EndToEndNetwork::clientLauncher() const
{
    // `ip netns exec` replaces itself with the program: the pid is the program's.
    return { findProgram("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_client.name() };
}

// The names count by position: check host, favicon host, trace host. A shorter list leaves the
// later ones empty. Both trace addresses are the same server.
QJsonObject EndToEndNetwork::probeOptions(const QStringList &names, const QString &recordsFolder) const
{
    return { { "checkHost", names.value(0) },
             { "faviconHost", names.value(1) },
             { "traceHost", names.value(2) },
             { "traceAddress", kServerAddress },
             { "secondTraceAddress", kServerAddress },
             { "caFile", caFile() },
             { "recordsFolder", recordsFolder } };
}

// Stops in the reverse order of begin(), the driver before the service. A process that has already
// ended is passed over.
EndToEndRun::~EndToEndRun()
{
    EndToEndNetwork::stopByPid(driver);
    EndToEndNetwork::stopByPid(service);
}

// The snapshot is taken once the service runs but before the driver opens, so what the service
// sets up at its start belongs to `before` and is not taken for a trace of the commands. QVERIFY
// and QCOMPARE return from this function only, so a caller has to check for a failed test before
// it goes on.
void EndToEndRun::begin(const ServiceInstallation &installation, const std::function<QStringList()> &snapshot,
                        const QStringList &commands)
{
    QVERIFY(installation.startService(service));
    if (snapshot)
        before = snapshot();
    QVERIFY(installation.openDriver(driver));
    QCOMPARE(send(commands), QStringList());
}

// Sends every command, even after one has failed, and returns only the failures: the command's
// first word followed by the whole reply. A reply without "ok" counts as failed.
QStringList EndToEndRun::send(const QStringList &commands)
{
    QStringList failed;
    for (const QString &command : commands) {
        const QJsonObject reply = ServiceInstallation::ask(driver, command);
        if (!reply.value("ok").toBool())
            failed << command.section(u' ', 0, 0) + u' ' + compactJson(reply);
    }
    return failed;
}

QJsonObject EndToEndRun::connect(int waitMs)
{
    // The driver answers once the connection settled, a moment after the wait.
    return ServiceInstallation::ask(driver, QStringLiteral("vpn-connect %1").arg(waitMs), waitMs + 5000);
}

// Allows the same five seconds beyond the wait as connect() does: a wait of 10000 ms gives the
// reply 15000.
QJsonObject EndToEndRun::disconnect(int waitMs)
{
    return ServiceInstallation::ask(driver, QStringLiteral("vpn-disconnect %1").arg(waitMs), waitMs + 5000);
}

// Lets the driver end by itself on the end of its input; signals follow only if it is still
// running after kWaitMs. The service is left running.
void EndToEndRun::endDriver()
{
    driver.closeWriteChannel();
    if (!driver.waitForFinished(ServiceInstallation::kWaitMs))
        EndToEndNetwork::stopByPid(driver);
}

// The service has to handle SIGTERM and exit with 0. Dying from the signal, or from the SIGKILL
// that follows when it is too slow, counts as a crash exit and fails the test.
void EndToEndRun::stopService()
{
    EndToEndNetwork::stopByPid(service);
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
}

// Keeps the order of the reply; one without "states" gives an empty list.
QStringList driverStateNames(const QJsonObject &reply)
{
    QStringList names;
    for (const QJsonValue &state : reply.value("states").toArray())
        names << state.toString();
    return names;
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Base64 has no spaces or quotes, so the object can stand as a single word in a command.
QString base64Json(const QJsonObject &object)
{
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64());
}

// Signal 0 only asks whether the process exists. Any error other than ESRCH, such as a lack of
// permission, means that it does, and so does a zombie nobody has waited for yet.
bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Works on a namespace given by name and returns the entries as they come, with the timers that
// ipJson() drops still in them.
QJsonArray namespaceIpJson(const QString &nameSpace, const QStringList &arguments)
{
    ky::test::TestProcess ip;
    ip.start(findProgram("ip"), QStringList { "-j", "-n", nameSpace } + arguments);
    ip.waitForFinished(kWaitMs);
    return QJsonDocument::fromJson(ip.readAllStandardOutput()).array();
}

// Maps the name to the index, so a link that was removed and made anew under the same name can be
// told from the first. The -d is what makes `ip` print linkinfo; links without it, such as the
// loopback, are passed over.
QMap<QString, int> namespaceTunLinks(const QString &nameSpace)
{
    QMap<QString, int> links;
    for (const QJsonValue &link : namespaceIpJson(nameSpace, { "-d", "link", "show" })) {
        const QJsonObject object = link.toObject();
        if (object.value("linkinfo").toObject().value("info_kind") == QLatin1String("tun"))
            links.insert(object.value("ifname").toString(), object.value("ifindex").toInt());
    }
    return links;
}

// Reads one JSON object per line, in the order written. A missing file gives an empty array, and a
// line that does not parse stays in as an empty object, so the count still matches the lines.
QJsonArray openVpnLifecycle(const QString &recordsFolder)
{
    QFile file(recordsFolder + QStringLiteral("/ky-udp-native-lifecycle.jsonl"));
    QJsonArray entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    return entries;
}

// Has one name per entry, empty where an entry has no "event", so positions match those in
// openVpnLifecycle().
QStringList openVpnLifecycleEvents(const QString &recordsFolder)
{
    QStringList names;
    for (const QJsonValue &entry : openVpnLifecycle(recordsFolder))
        names << entry.toObject().value("event").toString();
    return names;
}
