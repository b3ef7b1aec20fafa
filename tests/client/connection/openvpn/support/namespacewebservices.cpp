/*
 * Runs nginx and dnsmasq inside an existing network namespace, giving a test an HTTPS site and a
 * resolver that points names at it. start() makes a fresh CA and one site certificate, writes the
 * nginx configuration, then brings up nginx and after it dnsmasq. Both go through
 * startInNamespace(), which takes the pid file as the sign of readiness. Certificates, logs and
 * pid files live in m_dir.
 */
#include "support/namespacewebservices.h"
#include "support/managementsessionlab.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "tests/support/process/testprocess.h"

namespace {

constexpr int kCommandMs = 60000;
constexpr int kStartMs = 20000;

// Gives a full path, or an empty string when the program is in none of these folders.
// startInNamespace() relies on the path ending in the program's name.
QString findProgram(const QString &name)
{
    return QStandardPaths::findExecutable(name, { "/usr/sbin", "/usr/bin", "/sbin", "/bin" });
}

// Sets no working folder, so callers pass full paths for their files.
QString run(const QString &program, const QStringList &arguments)
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kCommandMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 %2: %3").arg(program, arguments.join(' '), QString::fromLocal8Bit(process.readAll()));
    return {};
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

NamespaceWebServices::NamespaceWebServices(QString nameSpace) : m_nameSpace(std::move(nameSpace))
{
}

// Either pointer is still null if start() failed before reaching that program.
NamespaceWebServices::~NamespaceWebServices()
{
    if (m_dnsmasq)
        ManagementSessionLab::stop(*m_dnsmasq);
    stopWeb();
}

QString NamespaceWebServices::unavailableReason()
{
    for (const char *program : { "nginx", "dnsmasq", "openssl" }) {
        if (findProgram(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
    }
    return {};
}

// The process object is kept, so the destructor can call this again: stop() returns at once for a
// process that has ended. The access log stays readable afterwards.
void NamespaceWebServices::stopWeb()
{
    if (m_nginx)
        ManagementSessionLab::stop(*m_nginx);
}

QString NamespaceWebServices::accessLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("nginx/access.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString NamespaceWebServices::makeCertificates(const QStringList &names, const QStringList &addresses)
{
    const auto path = [this](const char *name) { return m_dir.filePath(QString::fromLatin1(name)); };
    QStringList san;
    for (const QString &name : names)
        san << QStringLiteral("DNS:") + name;
    for (const QString &address : addresses)
        san << QStringLiteral("IP:") + address;
    if (!writeFile(path("site.ext"), QStringLiteral("subjectAltName=") + san.join(',') + '\n'))
        return QStringLiteral("cannot write the certificate extensions");
    const QStringList ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    const QString openssl = findProgram(QStringLiteral("openssl"));
    QStringList errors;
    errors << run(openssl, QStringList { "req", "-x509" } + ec
                                   + QStringList { "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2", "-subj", "/CN=Tunnel Probe Test CA" });
    errors << run(openssl, QStringList { "req" } + ec
                                   + QStringList { "-keyout", path("site.key"), "-out", path("site.csr"), "-subj", "/CN=" + names.value(0) });
    errors << run(openssl, { "x509", "-req", "-in", path("site.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                             "-CAcreateserial", "-out", path("site.pem"), "-days", "2", "-extfile", path("site.ext") });
    // Successful commands add empty strings; what is left after removing them are the failures.
    errors.removeAll(QString());
    if (!errors.isEmpty())
        return errors.join('\n');
    // Kept so that a test can trust this CA; fromPath() gives an empty list when no certificate
    // could be parsed.
    m_ca = QSslCertificate::fromPath(path("ca.pem"));
    return m_ca.isEmpty() ? QStringLiteral("the test CA cannot be read") : QString();
}

QString NamespaceWebServices::start(const QStringList &names, const QString &siteAddress,
                                    const QStringList &literalAddresses, const QString &resolverAddress)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    QString error = makeCertificates(names, QStringList { siteAddress } + literalAddresses);
    if (!error.isEmpty())
        return error;

    // One server block listens on the site address and on each literal address, so all of them
    // give the same answers.
    QString listens;
    for (const QString &address : QStringList { siteAddress } + literalAddresses)
        listens += QStringLiteral("  listen %1:443 ssl;\n").arg(address);
    // With "daemon off" and "master_process off" the process started here is the one that serves,
    // so stopping it stops the site.
    const QString nginxFolder = m_dir.filePath(QStringLiteral("nginx"));
    const QString configuration = QStringLiteral(
        "daemon off; master_process off; user root; pid %1/nginx.pid; error_log stderr warn;\n"
        "events { worker_connections 64; }\n"
        "http { log_format probe '$remote_addr \"$http_user_agent\" \"$request\"';\n"
        "  access_log %1/access.log probe; client_body_temp_path %1/tmp; proxy_temp_path %1/tmp;\n"
        "  fastcgi_temp_path %1/tmp; uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
        "  server {\n%2  server_name %3; ssl_certificate %4; ssl_certificate_key %5; default_type text/plain;\n"
        "    location = /generate_204 { return 204; }\n"
        "    location = /favicon.ico { return 200 \"icon\"; }\n"
        "    location = /cdn-cgi/trace { return 200 \"trace\"; }\n"
        "  }\n}\n")
        .arg(nginxFolder, listens, names.join(' '), m_dir.filePath(QStringLiteral("site.pem")),
             m_dir.filePath(QStringLiteral("site.key")));
    // The temporary folder named in the configuration has to exist before nginx starts, as nginx
    // creates only the last level of such a path.
    if (!QDir().mkpath(nginxFolder + QStringLiteral("/tmp")) || !QDir().mkpath(nginxFolder + QStringLiteral("/logs"))
        || !writeFile(nginxFolder + QStringLiteral("/nginx.conf"), configuration))
        return QStringLiteral("cannot write the nginx configuration");
    error = startInNamespace(findProgram(QStringLiteral("nginx")),
                             { "-p", nginxFolder, "-c", nginxFolder + QStringLiteral("/nginx.conf"), "-e", "stderr" },
                             nginxFolder + QStringLiteral("/nginx.pid"));
    if (!error.isEmpty())
        return error;

    // The first options shut out the machine's own resolver settings, hosts file and dnsmasq
    // configuration, so answers depend only on what is passed here. "--bind-interfaces" binds just
    // the given address, not the wildcard.
    QStringList dnsmasq { "--keep-in-foreground", "--no-resolv", "--no-hosts", "--conf-file=/dev/null", "--user=root",
                          "--port=53", "--bind-interfaces", "--listen-address=" + resolverAddress,
                          "--pid-file=" + m_dir.filePath(QStringLiteral("dnsmasq.pid")) };
    for (const QString &name : names)
        dnsmasq << QStringLiteral("--address=/%1/%2").arg(name, siteAddress);
    return startInNamespace(findProgram(QStringLiteral("dnsmasq")), dnsmasq, m_dir.filePath(QStringLiteral("dnsmasq.pid")));
}

// Each writes its pid file once its sockets are bound.
QString NamespaceWebServices::startInNamespace(const QString &program, const QStringList &arguments,
                                               const QString &pidFile)
{
    auto process = std::make_unique<ky::test::TestProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("ip"), QStringList { "netns", "exec", m_nameSpace, program } + arguments);
    if (!process->waitForStarted(kStartMs))
        return QStringLiteral("%1 did not start").arg(program);
    // The owning pointer moves into a member below, so the wait needs a plain one. Moving it
    // before the wait means that a program which never becomes ready is still stopped by the
    // destructor.
    QProcess *started = process.get();
    if (program.endsWith(QLatin1String("nginx")))
        m_nginx = std::move(process);
    else
        m_dnsmasq = std::move(process);
    // Ends early if the process exits, instead of using up the full 20 s.
    const bool ready = QTest::qWaitFor([&] {
        return started->state() != QProcess::Running || QFile::exists(pidFile);
    }, kStartMs);
    // Checks the state again, since the wait also succeeds for a process that has died.
    if (!ready || started->state() != QProcess::Running)
        return QStringLiteral("%1 did not come up: %2").arg(program, arguments.join(' '));
    return {};
}
