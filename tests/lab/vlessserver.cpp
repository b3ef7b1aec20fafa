/*
 * Runs v2ray as a VLESS server, and a dnsmasq beside it when asked, as child processes that enter
 * an existing network namespace through "ip netns exec". start() keeps the address and the
 * namespace, has a certificate issued, writes the configuration and hands over to run(), which
 * waits until the TCP port accepts a connection. startAgain() goes straight to run() with the file
 * start() left behind. startPublicResolvers() also takes the namespace from start(), so start()
 * has to come first. The methods that start something return an empty string on success and the
 * reason otherwise.
 */
#include "vlessserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/process/testprocess.h"

// Runs before the members are destroyed, so the temporary folder with the configuration and the
// pid file still exists while the processes are being stopped.
VlessServer::~VlessServer()
{
    if (m_process.state() != QProcess::NotRunning)
        EndToEndNetwork::stopByPid(m_process);
    // The resolvers are a process of their own which stop() leaves alone, so they have to be ended
    // here.
    if (m_resolvers.state() != QProcess::NotRunning)
        EndToEndNetwork::stopByPid(m_resolvers);
}

// One dnsmasq serves all the addresses that nobody answers on yet; each such address adds one
// --listen-address to the same command line.
QString VlessServer::startPublicResolvers()
{
    // A network namespace does not hide the host's files, so the configuration file, resolv.conf
    // and hosts are switched off one by one. --bind-interfaces binds only the addresses listed
    // below instead of the wildcard, which would collide with a resolver already on port 53.
    QStringList arguments { "netns", "exec", m_nameSpace, "dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
                            "--conf-file=/dev/null", "--user=root", "--port=53", "--bind-interfaces",
                            "--address=/invalid/", "--pid-file=" + m_dir.filePath(QStringLiteral("resolvers.pid")) };
    // An address a resolver of the lab's already answers on (the OpenVPN
    // server's side serves 1.1.1.1) keeps that one.
    bool needed = false;
    for (const QString &address : kPublicResolvers) {
        ky::test::TestProcess sockets;
        // -H drops the header line; with it in the output, the emptiness test below would take
        // each address for one already served.
        sockets.start(QStringLiteral("ip"), { "netns", "exec", m_nameSpace, "ss", "-Hlun", "src", address + ":53" });
        if (!sockets.waitForFinished(10000) || sockets.exitStatus() != QProcess::NormalExit || sockets.exitCode() != 0)
            return QStringLiteral("ss cannot list the resolvers' sockets");
        if (!sockets.readAllStandardOutput().trimmed().isEmpty())
            continue;
        arguments << "--listen-address=" + address;
        needed = true;
    }
    // With each address served by someone else there is nothing to start, which counts as success.
    if (!needed)
        return {};
    // Merged, so that the text read after an early end holds the error output too.
    m_resolvers.setProcessChannelMode(QProcess::MergedChannels);
    m_resolvers.start(QStringLiteral("ip"), arguments);
    if (!m_resolvers.waitForStarted())
        return QStringLiteral("dnsmasq does not start: ") + m_resolvers.errorString();
    // Running once it listened (or ended, saying why).
    if (m_resolvers.waitForFinished(500))
        return QStringLiteral("dnsmasq ended: ") + QString::fromUtf8(m_resolvers.readAll());
    return {};
}

QString VlessServer::start(const QString &nameSpace, const QString &address)
{
    m_address = address;
    m_nameSpace = nameSpace;
    if (!m_dir.isValid())
        return QStringLiteral("no folder for the VLESS server");
    // The authority has to exist before it can issue the certificate below.
    if (QString error = m_authority.create(); !error.isEmpty())
        return QStringLiteral("the VLESS server's authority: ") + error;
    QString error;
    // The certificate covers both the name, which shareLink() gives as sni, and the bare address.
    const TestCertificateAuthority::Issued issued = m_authority.issue(QStringLiteral("vless"), { kName }, { address },
                                                                      &error);
    if (!error.isEmpty())
        return QStringLiteral("the VLESS server's certificate: ") + error;
    const QJsonObject tls{ { "certificates", QJsonArray{ QJsonObject{ { "certificateFile", issued.certificateFile },
                                                                      { "keyFile", issued.keyFile } } } } };
    // Both inbounds accept the same user and differ in port and transport. The WebSocket path, the
    // ports and the security set here must agree with what shareLink() and kcpShareLink() write.
    const QJsonObject config{
        { "log", QJsonObject{ { "loglevel", "warning" } } },
        { "inbounds",
          QJsonArray{ QJsonObject{
              { "listen", address },
              { "port", kPort },
              { "protocol", "vless" },
              { "settings", QJsonObject{ { "clients", QJsonArray{ QJsonObject{ { "id", kUser } } } },
                                         { "decryption", "none" } } },
              { "streamSettings", QJsonObject{ { "network", "ws" },
                                               { "security", "tls" },
                                               { "tlsSettings", tls },
                                               { "wsSettings", QJsonObject{ { "path", "/lab" } } } } } },
                      QJsonObject{
                          { "listen", address },
                          { "port", kKcpPort },
                          { "protocol", "vless" },
                          { "settings", QJsonObject{ { "clients", QJsonArray{ QJsonObject{ { "id", kUser } } } },
                                                     { "decryption", "none" } } },
                          { "streamSettings", QJsonObject{ { "network", "kcp" } } } } } },
        { "outbounds", QJsonArray{ QJsonObject{ { "protocol", "freedom" }, { "sendThrough", address } } } },
        // No wait once the downlink ended. The uplink keeps v2ray's default
        // wait: with none, the server closed requests through WebSocket over
        // TLS before their answers came, under load.
        { "policy", QJsonObject{ { "levels", QJsonObject{ { "0", QJsonObject{ { "downlinkOnly", 0 } } } } } } }
    };
    QFile file(m_dir.filePath(QStringLiteral("server.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0)
        return QStringLiteral("cannot write the VLESS server's configuration");
    // Closed before v2ray starts, so that the buffered text is on disk when it reads the file.
    file.close();
    // Set only after the file was written, so startAgain() can tell from an empty name that there
    // is nothing to run.
    m_configFile = file.fileName();
    return run();
}

void VlessServer::stop()
{
    if (m_process.state() != QProcess::NotRunning)
        EndToEndNetwork::stopByPid(m_process);
}

QString VlessServer::startAgain()
{
    if (m_configFile.isEmpty())
        return QStringLiteral("the VLESS server never started");
    // A server still running is left as it is and reported as success, without a new probe.
    if (m_process.state() != QProcess::NotRunning)
        return {};
    return run();
}

// Shared by start() and startAgain(); needs m_nameSpace, m_address and m_configFile set. Only the
// TCP port is probed, so success says nothing of the mKCP port, which is UDP.
QString VlessServer::run()
{
    const QString nameSpace = m_nameSpace;
    const QString address = m_address;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("ip"), { "netns", "exec", nameSpace, "v2ray", "-config", m_configFile });
    if (!m_process.waitForStarted())
        return QStringLiteral("v2ray does not start: ") + m_process.errorString();
    // Listening once a connection to its port is taken in the namespace.
    const QString probe = QStringLiteral("exec 3<>/dev/tcp/%1/%2").arg(address).arg(kPort);
    // Checked between probes only: one begun just before the 20 seconds are over may still use its
    // own 5 seconds.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        ky::test::TestProcess connect;
        // The probe runs inside the namespace, where the address is. bash fails the redirection
        // when the connection is refused, so exit code 0 means it was taken; it closes again as
        // the shell ends.
        connect.start(QStringLiteral("ip"), { "netns", "exec", nameSpace, "bash", "-c", probe });
        if (connect.waitForFinished(5000) && connect.exitStatus() == QProcess::NormalExit && connect.exitCode() == 0)
            return {};
        QThread::msleep(100);
    }
    return QStringLiteral("v2ray does not listen: ") + QString::fromUtf8(m_process.readAll());
}

QString VlessServer::kcpShareLink() const
{
    // security=none matches the mKCP inbound, which has no TLS settings. The address is the one
    // start() stored; before that the link has no host.
    return QStringLiteral("vless://") + kUser + u'@' + m_address + u':' + QString::number(kKcpPort)
        + QStringLiteral("?type=kcp&headerType=none&security=none&encryption=none#Lab%20mKCP");
}

QString VlessServer::shareLink() const
{
    // %2Flab is the percent-encoded form of the inbound's path /lab.
    return QStringLiteral("vless://") + kUser + u'@' + m_address + u':' + QString::number(kPort)
        + QStringLiteral("?type=ws&path=%2Flab&security=tls&sni=") + kName
        + QStringLiteral("&encryption=none#Lab%20VLESS");
}
