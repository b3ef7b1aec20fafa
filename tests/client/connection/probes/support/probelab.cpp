/*
 * Runs real HTTPS, DNS and SOCKS servers on local addresses, so that probes can be tested against
 * known good and bad answers. Lab::start makes the certificates, writes the nginx configuration
 * that refers to them, then starts nginx, dnsmasq and microsocks, waiting for each to answer
 * before the next. The servers land in the private network namespace only if enterPrivateNetwork
 * ran first, because child processes inherit it. Setup functions report failure as a text and
 * success as an empty string, and the destructor stops whatever was started.
 */
#include "support/probelab.h"

#include <QDir>
#include <QDnsLookup>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <sched.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"

namespace probelab {

namespace {

QString findProgram(const QString &name)
{
    // With a directory list given, findExecutable searches just these and ignores PATH, so the
    // sbin folders are covered even when the user's PATH lacks them. The result is empty if
    // nothing is found.
    return QStandardPaths::findExecutable(name, { "/usr/sbin", "/usr/bin", "/sbin", "/bin" });
}

// Success needs a normal exit with code 0 within 60 seconds; a program that cannot start fails
// too. The error text is written on failure only, so the pointer must be valid and a success
// leaves its content alone.
bool run(const QString &program, const QStringList &arguments, QString *error)
{
    ky::test::TestProcess process;
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        *error = QStringLiteral("%1 %2: %3")
                     .arg(program, arguments.join(' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return ok;
}

// Names dnsmasq answers, and the address each one points to.
const QList<QPair<QString, QString>> kNames {
    { QStringLiteral("ok.test"), kOk },          { QStringLiteral("wrong.test"), kOk },
    { QStringLiteral("big.test"), kOk },         { QStringLiteral("closed.test"), kOk },
    { QStringLiteral("rogue.test"), kOk },       { QStringLiteral("peer.test"), kPeer },
    { QStringLiteral("hang.test"), kHang },      { QStringLiteral("outside.test"), kOutside },
};

// The addresses nginx listens on in writeNginxConfiguration. makeCertificates puts them in the
// certificate, so a new address needs an entry here as well as a server block.
const QStringList kServedAddresses { kOk, kWrong, kToHttp, kToHttps, kNotFound };

} // namespace

QString enterPrivateNetwork()
{
    if (::geteuid() != 0)
        return QStringLiteral("a private network namespace needs root");
    // unshare moves just the calling thread; threads and processes created later inherit the
    // namespace. Call this before starting other threads, or they stay in the old network.
    if (::unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("unshare(CLONE_NEWNET) failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    // A new namespace starts with its loopback down, and the servers could not be reached over it.
    // The ip command acts on the new namespace because it is started after unshare.
    if (std::system("ip link set lo up") != 0)
        return QStringLiteral("cannot bring up the private loopback");
    return {};
}

// Each server gets 5 seconds to end by itself and is then killed. This body runs before the
// members are destroyed, so the servers are stopped while m_dir still exists.
Lab::~Lab()
{
    for (const auto &process : m_processes) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

// Returns at the first failure. Servers already started stay in m_processes until the destructor
// stops them.
QString Lab::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    for (const QString &tool : { "openssl", "nginx", "dnsmasq", "microsocks" }) {
        if (findProgram(tool).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(tool);
    }
    QString error = makeCertificates();
    if (!error.isEmpty())
        return error;
    error = writeNginxConfiguration();
    if (!error.isEmpty())
        return error;
    error = startProcess(findProgram("nginx"),
                         { "-p", m_dir.filePath("nginx"), "-c", m_dir.filePath("nginx/nginx.conf"), "-e", "stderr" },
                         kOk, 443);
    if (!error.isEmpty())
        return error;
    // The system's own configuration, hosts file and upstream servers are shut out, so answers
    // come from the options given here. An --address entry with no address, as for nx.test, makes
    // the name nonexistent; v6only.test gets an IPv6 address alone.
    QStringList dnsmasq { "--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null",
                          "--user=root", "--port=53", "--bind-interfaces",
                          "--listen-address=" + kResolver.toString(), "--pid-file=" + m_dir.filePath("dnsmasq.pid"),
                          "--address=/nx.test/", "--address=/v6only.test/::1" };
    for (const auto &[name, address] : kNames)
        dnsmasq << QStringLiteral("--address=/%1/%2").arg(name, address);
    error = startProcess(findProgram("dnsmasq"), dnsmasq, kResolver.toString(), 53, true);
    if (!error.isEmpty())
        return error;
    return startProcess(findProgram("microsocks"),
                        { "-i", "127.0.0.1", "-p", QString::number(kSocksPort), "-u", kSocksUser, "-P", kSocksPassword },
                        "127.0.0.1", kSocksPort);
}

QString Lab::makeCertificates()
{
    const QString openssl = findProgram("openssl");
    const auto path = [this](const char *name) { return m_dir.filePath(QString::fromLatin1(name)); };
    QString san = QStringLiteral("subjectAltName=");
    for (const auto &[name, address] : kNames)
        san += QStringLiteral("DNS:%1,").arg(name);
    for (const QString &address : kServedAddresses + QStringList { kPeer, kHang })
        san += QStringLiteral("IP:%1,").arg(address);
    // Each entry was added with a trailing comma, and openssl would reject the list if the last
    // one stayed.
    san.chop(1);
    QFile extensions(path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write(san.toLatin1() + '\n') < 0)
        return QStringLiteral("cannot write the certificate extensions");
    // Closing flushes the buffered text to disk, where openssl reads it through -extfile.
    extensions.close();
    // -nodes leaves the keys unencrypted, so nginx and QSslKey can load them without a passphrase.
    const QStringList ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    QString error;
    // The chain stops at the first failing command, whose message is returned. Order matters:
    // signing server.csr needs the CA key and certificate from the first command. The rogue
    // certificate is self-signed, so its name fits rogue.test but trusting the test CA does not
    // make it valid.
    if (!run(openssl, QStringList { "req", "-x509" } + ec + QStringList { "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "3", "-subj", "/CN=Probe Test CA" }, &error)
        || !run(openssl, QStringList { "req" } + ec + QStringList { "-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=ok.test" }, &error)
        || !run(openssl, { "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"), "-CAcreateserial", "-out", path("server.pem"), "-days", "3", "-extfile", path("server.ext") }, &error)
        || !run(openssl, QStringList { "req", "-x509" } + ec + QStringList { "-keyout", path("rogue.key"), "-out", path("rogue.pem"), "-days", "3", "-subj", "/CN=rogue.test", "-addext", "subjectAltName=DNS:rogue.test" }, &error))
        return error;
    m_ca = QSslCertificate::fromPath(path("ca.pem"));
    const QList<QSslCertificate> server = QSslCertificate::fromPath(path("server.pem"));
    QFile key(path("server.key"));
    if (m_ca.isEmpty() || server.isEmpty() || !key.open(QIODevice::ReadOnly))
        return QStringLiteral("the test certificates cannot be read");
    m_serverCertificate = server.first();
    // The algorithm must match the EC key made above, or the key comes out null.
    m_serverKey = QSslKey(&key, QSsl::Ec);
    return m_serverKey.isNull() ? QStringLiteral("the test key cannot be read") : QString();
}

QString Lab::writeNginxConfiguration()
{
    const QString cert = m_dir.filePath("server.pem");
    const QString key = m_dir.filePath("server.key");
    const auto server = [&](const QString &listen, const QString &names, const QString &body,
                            const QString &certificate = {}, const QString &certificateKey = {}) {
        // The five values go in through a single arg call, so a percent sign inside a body is not
        // taken for a placeholder. Without its own certificate a block uses the shared one.
        return QStringLiteral("server { listen %1:443 ssl; server_name %2; ssl_certificate %3; ssl_certificate_key %4;\n"
                              "  default_type text/plain;\n%5}\n")
            .arg(listen, names, certificate.isEmpty() ? cert : certificate,
                 certificateKey.isEmpty() ? key : certificateKey, body);
    };
    const QString okBody = QStringLiteral("  location = /generate_204 { return 204; }\n"
                                          "  location = /favicon.ico { return 200 \"icon\"; }\n"
                                          "  location = /cdn-cgi/trace { return 200 \"trace\"; }\n");
    QString bigHeaders;
    // 17 values of 1000 characters make the reply headers exceed 17,000 bytes. They stand at
    // server level, and location / inherits them because it has no add_header of its own.
    for (int i = 0; i < 17; ++i)
        bigHeaders += QStringLiteral("  add_header X-Filler-%1 \"%2\";\n").arg(i).arg(QString(1000, u'f'));
    QString servers;
    // Keep this block first for kOk: nginx uses the first block of an address when no name
    // matches, as when a client connects by bare IP and sends no server name.
    servers += server(kOk, "ok.test " + kOk, okBody);
    servers += server(kOk, QStringLiteral("wrong.test"), QStringLiteral("  location / { return 200 \"wrong\"; }\n"));
    servers += server(kOk, QStringLiteral("big.test"), bigHeaders + QStringLiteral("  location / { return 200 \"big\"; }\n"));
    // 444 makes nginx close the connection without sending a response, after the TLS handshake has
    // succeeded.
    servers += server(kOk, QStringLiteral("closed.test"), QStringLiteral("  location / { return 444; }\n"));
    servers += server(kOk, QStringLiteral("rogue.test"), QStringLiteral("  location / { return 200 \"rogue\"; }\n"),
                      m_dir.filePath("rogue.pem"), m_dir.filePath("rogue.key"));
    // The statuses are swapped: /generate_204 gives 200, and other paths give 204.
    servers += server(kWrong, kWrong, QStringLiteral("  location = /generate_204 { return 200 \"wrong\"; }\n"
                                                     "  location / { return 204; }\n"));
    servers += server(kToHttp, kToHttp, QStringLiteral("  location / { return 301 http://%1/cdn-cgi/trace; }\n").arg(kOk));
    servers += server(kToHttps, kToHttps, QStringLiteral("  location / { return 301 https://%1/cdn-cgi/trace; }\n").arg(kOk));
    servers += server(kNotFound, kNotFound, QStringLiteral("  location / { return 404; }\n"));
    // Without daemon and master modes nginx stays the one process started here, so its state can
    // be watched and terminate reaches it directly.
    const QString configuration = QStringLiteral(
        "daemon off; master_process off; user root; pid %1; error_log stderr warn;\n"
        "events { worker_connections 256; }\n"
        "http { access_log off; client_body_temp_path %2/tmp; proxy_temp_path %2/tmp; fastcgi_temp_path %2/tmp;\n"
        "  uwsgi_temp_path %2/tmp; scgi_temp_path %2/tmp;\n%3}\n")
        .arg(m_dir.filePath("nginx/nginx.pid"), m_dir.filePath("nginx"), servers);
    // mkpath also creates the nginx folder itself, which must exist before nginx.conf can be
    // opened in it.
    if (!QDir().mkpath(m_dir.filePath("nginx/tmp")) || !QDir().mkpath(m_dir.filePath("nginx/logs")))
        return QStringLiteral("cannot make the nginx prefix");
    QFile file(m_dir.filePath("nginx/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration.toUtf8()) < 0)
        return QStringLiteral("cannot write the nginx configuration");
    return {};
}

// With udp set, readiness is a DNS query for ok.test on the default port 53, and waitPort is not
// used; otherwise it is a TCP connection to waitHost and waitPort.
QString Lab::startProcess(const QString &program, const QStringList &arguments, const QString &waitHost,
                          quint16 waitPort, bool udp)
{
    auto process = std::make_unique<ky::test::TestProcess>();
    // Their errors help when a server does not come up; the proxy's connection log is noise.
    if (program.endsWith(QLatin1String("microsocks")))
        process->setStandardErrorFile(QProcess::nullDevice());
    else
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    if (!process->waitForStarted(10000))
        return QStringLiteral("%1 did not start").arg(program);
    // The raw pointer stays valid after the move, which passes on ownership but leaves the object
    // in place. Storing it before the wait lets the destructor stop a server that never becomes
    // ready.
    QProcess *started = process.get();
    m_processes.push_back(std::move(process));
    // Ready means it answers; the ceiling only bounds a server that never comes up.
    const auto ready = [&] {
        // A dead process ends the wait at once instead of using up the 20 seconds; the state check
        // after qWaitFor then turns this into a failure.
        if (started->state() != QProcess::Running)
            return true;
        if (udp) {
            QDnsLookup lookup(QDnsLookup::A, QStringLiteral("ok.test"), QHostAddress(waitHost));
            QEventLoop loop;
            // Connected before the lookup starts, so the finished signal that ends the loop cannot
            // be missed.
            QObject::connect(&lookup, &QDnsLookup::finished, &loop, &QEventLoop::quit);
            lookup.lookup();
            loop.exec();
            return lookup.error() == QDnsLookup::NoError;
        }
        QTcpSocket probe;
        probe.connectToHost(waitHost, waitPort);
        return probe.waitForConnected(1000);
    };
    if (!QTest::qWaitFor(ready, 20000) || started->state() != QProcess::Running)
        return QStringLiteral("%1 did not come up: %2").arg(program, arguments.join(' '));
    return {};
}

} // namespace probelab
