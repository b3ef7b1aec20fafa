/*
 * Builds a throwaway OpenVPN site from network namespaces, openssl certificates and real server
 * and client processes. The files in m_dir tie the steps together: makeCredentials() leaves keys
 * and certificates there, inlineCredentials() reads them back into each configuration, and the
 * file release-client ends the wait of the server's connect script. So credentials come first,
 * then a server, then a client. Steps that return a QString give an empty one for success and
 * otherwise the cause.
 */
#include "support/managementsessionlab.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include "tests/support/process/testprocess.h"

namespace {

// Also bounds the wait for the client process to start, not just the short helper commands.
constexpr int kCommandMs = 60000;
constexpr int kServerStartMs = 30000;

// The usage is what tells the two certificates apart: "remote-cert-tls server" in clientProfile()
// accepts a peer only if its certificate carries serverAuth.
QString signingExtensions(const QString &usage)
{
    return QStringLiteral("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\n"
                          "extendedKeyUsage=%1\n")
        .arg(usage);
}

} // namespace

// The pid keeps names apart between test processes running at once. Linux allows 15 characters in
// a link name, so the remainder caps the number at seven digits: pid 12345678 gives kyma2345678,
// 11 characters.
ManagementSessionLab::ManagementSessionLab()
    : m_own(QStringLiteral("ovpn-mgmt-c")),
      m_serverNs(QStringLiteral("ky-ovpn-mgmt-s-%1").arg(QCoreApplication::applicationPid())),
      m_ownEnd(QStringLiteral("kyma%1").arg(QCoreApplication::applicationPid() % 10000000)),
      m_serverEnd(QStringLiteral("kymb%1").arg(QCoreApplication::applicationPid() % 10000000))
{
    // With merged channels, launchServer() finds log lines and errors in one stream. The working
    // folder lets the command lines name files such as server.conf without a path.
    for (QProcess *process : { &m_server, &m_client }) {
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setWorkingDirectory(m_dir.path());
    }
}

ManagementSessionLab::~ManagementSessionLab()
{
    // A server still holding a client in its script could not end.
    releaseClient();
    // Both processes end before their namespaces are taken away, the client first, while its
    // server is still there.
    stop(m_client);
    stop(m_server);
    m_own.leave();
    // Set only by enter(), so a namespace handed over through serveIn() alone is left to whoever
    // made it.
    if (m_serverNsMade)
        run(QStringLiteral("ip"), { "netns", "delete", m_serverNs });
}

// Does nothing for a process that has ended or was never started, so stopServer() followed by the
// destructor is fine.
void ManagementSessionLab::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString ManagementSessionLab::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("no /dev/net/tun");
    // The folder list replaces PATH in this search, since the sbin folders are often absent from
    // an ordinary PATH.
    for (const char *program : { "openvpn", "openssl", "ip" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program), { "/usr/sbin", "/usr/bin", "/sbin", "/bin" })
                    .isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
    }
    return {};
}

// Runs a command to its end inside m_dir. On failure the result holds the command line and its
// merged output, so callers can pass it on as the cause.
QString ManagementSessionLab::run(const QString &program, const QStringList &arguments)
{
    ky::test::TestProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait also fails when the program could not start. The exit status is tested before the
    // exit code, which means nothing after a crash.
    if (!process.waitForFinished(kCommandMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 %2: %3").arg(program, arguments.join(' '), QString::fromLocal8Bit(process.readAll()));
    return {};
}

QString ManagementSessionLab::enter()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    if (QString error = m_own.enter(); !error.isEmpty())
        return error;
    // The result is dropped because there is normally nothing to delete, and ip then reports an
    // error.
    run(QStringLiteral("ip"), { "netns", "delete", m_serverNs }); // a leftover of a crashed run of this pid
    if (QString error = run(QStringLiteral("ip"), { "netns", "add", m_serverNs }); !error.isEmpty())
        return error;
    // From here on the destructor deletes the namespace, even if a later step of enter() fails.
    m_serverNsMade = true;

    const QString &ownEnd = m_ownEnd;
    const QString &serverEnd = m_serverEnd;
    const QByteArray own = QStringLiteral("link add %1 type veth peer name %2 netns %3\n"
                                          "addr add %4/24 dev %1\n"
                                          "link set %1 up\n"
                                          // A default route, so that OpenVPN finds a gateway to report.
                                          "route add default via %5\n")
                               .arg(ownEnd, serverEnd, m_serverNs, clientAddress(), serverAddress())
                               .toUtf8();
    QString error;
    if (!m_own.ipBatch(own, &error))
        return error;
    // A new namespace starts with its loopback link down; addServedAddresses() later puts
    // addresses on it.
    const QByteArray server = QStringLiteral("addr add %1/24 dev %2\nlink set %2 up\nlink set lo up\n")
                                  .arg(serverAddress(), serverEnd)
                                  .toUtf8();
    ky::test::TestProcess batch;
    batch.start(QStringLiteral("ip"), { "-n", m_serverNs, "-batch", "-" });
    batch.write(server);
    // "-batch -" reads commands until end of input, so without closing the channel ip would wait
    // for more.
    batch.closeWriteChannel();
    if (!batch.waitForFinished(kCommandMs) || batch.exitCode() != 0)
        return QStringLiteral("server namespace: ") + QString::fromLocal8Bit(batch.readAllStandardError());
    return {};
}

// Makes a self-signed CA, then a key, a request and a CA-signed certificate for each side, and
// last the tls-crypt key both sides share. The common names are the side names, which is why
// clientProfile() can demand a peer named "server".
QString ManagementSessionLab::makeCredentials()
{
    const QString openssl = QStringLiteral("openssl");
    // "-nodes" leaves the keys unencrypted, so OpenVPN can start without asking for a passphrase.
    const QStringList ecKey { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    QStringList steps;
    steps << run(openssl, QStringList { "req", "-x509" } + ecKey
                              + QStringList { "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=ky-lab-ca" });
    for (const QString &side : { QStringLiteral("server"), QStringLiteral("client") }) {
        if (!writeFile(side + ".ext", signingExtensions(side == QLatin1String("server") ? "serverAuth" : "clientAuth")))
            return QStringLiteral("cannot write the %1 extensions").arg(side);
        steps << run(openssl, QStringList { "req" } + ecKey
                                  + QStringList { "-keyout", side + ".key", "-out", side + ".csr", "-subj", "/CN=" + side });
        steps << run(openssl, { "x509", "-req", "-in", side + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-set_serial",
                                side == QLatin1String("server") ? "2" : "3", "-days", "2", "-extfile", side + ".ext",
                                "-out", side + ".crt" });
    }
    steps << run(QStringLiteral("openvpn"), { "--genkey", "tls-crypt", "tc.key" });
    // Six steps that succeed leave six empty strings; joined as they are, they would give five
    // line breaks, which a caller would take for an error.
    steps.removeAll(QString());
    return steps.join('\n');
}

// Compares byte counts, not characters, as UTF-8 may need more bytes than the text has characters.
// Empty text succeeds with 0 == 0 and still creates the file, which releaseClient() relies on.
bool ManagementSessionLab::writeFile(const QString &fileName, const QString &text)
{
    QFile file(m_dir.filePath(fileName));
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be read gives an empty string, and inlineCredentials() does not check for it,
// so makeCredentials() must have succeeded before a configuration is built.
QString ManagementSessionLab::pem(const QString &fileName) const
{
    QFile file(m_dir.filePath(fileName));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ManagementSessionLab::inlineCredentials(const QString &side) const
{
    return QStringLiteral("<ca>\n%1</ca>\n<cert>\n%2</cert>\n<key>\n%3</key>\n<tls-crypt>\n%4</tls-crypt>\n")
        .arg(pem("ca.crt"), pem(side + ".crt"), pem(side + ".key"), pem("tc.key"));
}

// The script looks for the release file 1200 times, 0.05 s apart, so a client is held for about 60
// s at most; after that exit code 1 makes the server refuse it. Nothing here deletes the release
// file, so once it exists later clients pass at the first look.
QString ManagementSessionLab::startServer()
{
    // The server answers a client only once the test lets it: otherwise it
    // pushes its options before the client asks for them, and the client
    // never reports that it is getting its configuration.
    const QString hold = QStringLiteral("#!/bin/sh\nfor i in $(seq 1200); do [ -e '%1' ] && exit 0; sleep 0.05; done\nexit 1\n")
                             .arg(m_dir.filePath(QStringLiteral("release-client")));
    // OpenVPN executes the script itself, so the owner needs the execute bit; "script-security 2"
    // in the configuration is what permits such scripts.
    if (!writeFile(QStringLiteral("hold-client.sh"), hold)
        || !QFile::setPermissions(m_dir.filePath(QStringLiteral("hold-client.sh")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot write the client hold");
    // A pushed ping each second wakes the client each second, so that it
    // reports its byte counts at the rate asked for.
    const QString config = QStringLiteral("dev tun\nproto udp\nlocal %1\nport 1194\ntopology subnet\n"
                                          "server 10.214.0.0 255.255.255.0\npush \"route 10.215.0.0 255.255.255.0\"\n"
                                          "dh none\nkeepalive 1 10\nverb 3\nscript-security 2\nclient-connect %2\n")
                               .arg(serverAddress(), m_dir.filePath(QStringLiteral("hold-client.sh")))
        + inlineCredentials(QStringLiteral("server"));
    return launchServer(config);
}

// Affects startTunnelServer() and clientProfile(), which read m_address; startServer() and
// startClient() keep to serverAddress().
void ManagementSessionLab::serveIn(const QString &nameSpace, const QString &address)
{
    m_serverNs = nameSpace;
    m_address = address;
}

// The digest, the lowest TLS version and the cipher list repeat those in clientProfile(); change
// them together, or the two ends may fail to agree.
QString ManagementSessionLab::startTunnelServer()
{
    const QString config = QStringLiteral("dev tun\nproto udp\nlocal %1\nport 1194\ntopology subnet\n"
                                          "server 10.214.0.0 255.255.255.0\ndh none\nkeepalive 1 10\nverb 3\n"
                                          "auth SHA256\ntls-version-min 1.2\n"
                                          "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n")
                               .arg(m_address)
        + inlineCredentials(QStringLiteral("server"));
    return launchServer(config);
}

QString ManagementSessionLab::launchServer(const QString &config)
{
    if (!writeFile(QStringLiteral("server.conf"), config))
        return QStringLiteral("cannot write the server configuration");
    // "ip netns exec" replaces itself with openvpn: the pid is openvpn's.
    m_server.start(QStringLiteral("ip"),
                   { "netns", "exec", m_serverNs, "openvpn", "--config", "server.conf", "--disable-dco" });
    // Collected over all polls, because readAll() empties the buffer and the awaited text may
    // arrive split between two reads.
    QString output;
    const bool ready = QTest::qWaitFor([this, &output] {
        output += QString::fromUtf8(m_server.readAll());
        return output.contains(QLatin1String("Initialization Sequence Completed"))
            || m_server.state() == QProcess::NotRunning;
    }, kServerStartMs);
    // The wait also ends when the process exits, so its success alone does not mean that the
    // server is up.
    if (!ready || m_server.state() != QProcess::Running)
        return QStringLiteral("the OpenVPN server did not start:\n") + output;
    return {};
}

// Each address is a /32 on loopback, so the server namespace answers for it without any further
// link or host.
QString ManagementSessionLab::addServedAddresses(const QStringList &addresses)
{
    QString commands;
    for (const QString &address : addresses)
        commands += QStringLiteral("addr add %1/32 dev lo\n").arg(address);
    ky::test::TestProcess batch;
    batch.start(QStringLiteral("ip"), { "-n", m_serverNs, "-batch", "-" });
    batch.write(commands.toUtf8());
    batch.closeWriteChannel();
    if (!batch.waitForFinished(kCommandMs) || batch.exitCode() != 0)
        return QStringLiteral("served addresses: ") + QString::fromLocal8Bit(batch.readAllStandardError());
    return {};
}

// Uses m_address as the remote, so a call to serveIn() has to come before this one.
QString ManagementSessionLab::clientProfile(const QString &dnsServer) const
{
    return QStringLiteral("client\ndev tun\nproto udp\nremote %1 1194 udp\nnobind\npersist-key\npersist-tun\n"
                          "remote-cert-tls server\nverify-x509-name server name\ntls-version-min 1.2\nauth SHA256\n"
                          "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\nredirect-gateway def1\n"
                          "dhcp-option DNS %2\nverb 0\n")
               .arg(m_address, dnsServer)
        + inlineCredentials(QStringLiteral("client"));
}

// Only the existence of the file counts; the waiting script notices it at its next look, about
// 0.05 s later at most.
bool ManagementSessionLab::releaseClient()
{
    return writeFile(QStringLiteral("release-client"), QString());
}

// With "--management-client" OpenVPN connects out to the socket, so the test must already be
// listening on it.
QString ManagementSessionLab::startClient(const QString &managementSocket)
{
    const QString profile = QStringLiteral("client\ndev tun\nproto udp\nremote %1 1194\nnobind\nverb 3\n")
                                .arg(serverAddress())
        + inlineCredentials(QStringLiteral("client"));
    if (!writeFile(QStringLiteral("client.ovpn"), profile))
        return QStringLiteral("cannot write the client profile");
    // The hold lets the test switch the notifications on before anything
    // happens, so no line of the session can come before them.
    m_client.start(QStringLiteral("openvpn"),
                   { "--config", "client.ovpn", "--management", managementSocket, "unix",
                     "--management-client", "--management-hold", "--verb", "3", "--disable-dco" });
    // Success means only that the process runs, not that it has reached the management socket or
    // the server.
    if (!m_client.waitForStarted(kCommandMs))
        return QStringLiteral("openvpn did not start: ") + m_client.errorString();
    return {};
}
