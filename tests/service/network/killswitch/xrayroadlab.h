#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "tests/client/connection/openvpn/support/namespacewebservices.h"
#include "tests/client/connection/xray/xrayfixtures.h"
#include "tests/client/connection/xrayprotocol/vlesslab.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/https/testcertificateauthority.h"
#include "tests/support/process/testprocess.h"

// The Xray road for a connection under the kill switch: in an end-to-end
// network of its own, Debian's v2ray as a VLESS server over TCP+TLS on the
// tunnel peer's address, and behind it the reachability check's names,
// trace addresses and the core's first public resolver on addresses outside
// every private range, held by the server namespace's loopback and refused
// straight from the client's link. So the check passes only through the
// tunnel, as it does with the real endpoints, and never needs the uplink's
// own subnet, which the kill switch closes outside the tunnel.
class XrayRoadLab
{
public:
    static inline const QStringList kNames { QStringLiteral("check.xray.test"), QStringLiteral("favicon.xray.test"),
                                             QStringLiteral("trace.xray.test") };
    static inline const QString kSite = QStringLiteral("198.51.100.21");
    static inline const QString kFirstLiteral = QStringLiteral("198.51.100.22");
    static inline const QString kSecondLiteral = QStringLiteral("198.51.100.23");
    static constexpr int kWaitMs = 20000;

    ~XrayRoadLab() { stopServer(); }

    // Empty once the network, the web behind the server and the VLESS server
    // answer and the installation stands, else why not.
    QString start(const QString &tun2socks)
    {
        if (!QFile::exists(VlessLab::engine()))
            return QStringLiteral("Debian's v2ray is not installed");
        if (QString reason = NamespaceWebServices::unavailableReason(); !reason.isEmpty())
            return reason;
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        if (QString error = network.start({ QStringLiteral("direct.xray.test") }); !error.isEmpty())
            return error;
        const QString resolver = VlessLab::kPublicResolvers.at(0);
        const QStringList behind { kSite, kFirstLiteral, kSecondLiteral, resolver };
        if (QString error = addLoopbackAddresses(behind); !error.isEmpty())
            return error;
        for (const QString &address : behind) {
            if (QString error = network.refuseStraightFromClient(address); !error.isEmpty())
                return error;
        }
        web = std::make_unique<NamespaceWebServices>(network.serverNamespace());
        if (QString error = web->start(kNames, kSite, { kFirstLiteral, kSecondLiteral }, resolver); !error.isEmpty())
            return error;
        QString error = m_ca.create();
        if (error.isEmpty())
            m_certificate = m_ca.issue(QStringLiteral("vless"), { VlessLab::kServerName }, { EndToEndNetwork::kPeerAddress }, &error);
        if (!error.isEmpty())
            return error;
        if (QString failed = writeServerConfiguration(); !failed.isEmpty())
            return failed;
        if (QString failed = startServer(); !failed.isEmpty())
            return failed;
        if (!installation.create() || !installation.addProgram(tun2socks, QStringLiteral("tun2socks")))
            return QStringLiteral("cannot fill the test installation folder");
        installation.launcher = network.clientLauncher();
        const QString dns = installation.root.filePath(QStringLiteral("interface-dns"));
        installation.extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dns);
        installation.extraEnvironment.insert("KY_PHYSICAL_LINKS", network.uplink());
        // The core trusts the VLESS server's test CA as it trusts the system's.
        installation.extraEnvironment.insert("SSL_CERT_FILE", m_ca.certificateFile());
        if (!QDir().mkpath(dns))
            return QStringLiteral("cannot make the resolvers' store");
        return writeWebCaFile();
    }

    QString recordsFolder() const { return installation.root.filePath(QStringLiteral("records")); }

    // The open driver's first commands: the service, the check's options
    // and the routing rules, the stored VLESS server, then the extra ones.
    QStringList driverCommands(const QStringList &extra) const
    {
        const QJsonObject probe { { "checkHost", kNames.at(0) },
                                  { "faviconHost", kNames.at(1) },
                                  { "traceHost", kNames.at(2) },
                                  { "traceAddress", kFirstLiteral },
                                  { "secondTraceAddress", kSecondLiteral },
                                  { "caFile", webCaFile() },
                                  { "recordsFolder", recordsFolder() } };
        const QJsonObject server =
            VlessLab::serverRecord(VlessLab::clientDocument(socksInbound(), VlessLab::Transport::Tcp));
        return QStringList { QStringLiteral("connect"), "xray-options " + base64Json(VlessLab::xrayOptions(probe)),
                             "server-add " + base64Json(server) }
            + extra;
    }

    // The shutdown's stages the client's Xray road recorded, oldest first.
    QStringList shutdownStages() const
    {
        QFile file(recordsFolder() + QStringLiteral("/ky-shutdown-stages.json"));
        QStringList stages;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
                stages << entry.toObject().value("stage").toString();
        }
        return stages;
    }

    void stopServer()
    {
        if (m_server)
            EndToEndNetwork::stopByPid(*m_server);
        m_server.reset();
    }

    // Empty once the VLESS server reports it started, else why not.
    QString startServer()
    {
        m_server = std::make_unique<ky::test::TestProcess>();
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        m_server->start(QStandardPaths::findExecutable("ip", { "/usr/sbin", "/sbin", "/usr/bin" }),
                        { "netns", "exec", network.serverNamespace(), VlessLab::engine(), "-config", serverConfiguration() });
        if (!m_server->waitForStarted(kWaitMs))
            return QStringLiteral("the VLESS server did not start");
        QByteArray output;
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired() && m_server->state() == QProcess::Running) {
            m_server->waitForReadyRead(50);
            output += m_server->readAll();
            if (output.contains(" started"))
                return {};
        }
        return QStringLiteral("the VLESS server did not get ready: ") + QString::fromUtf8(output.right(400));
    }

    EndToEndNetwork network;
    std::unique_ptr<NamespaceWebServices> web;
    ServiceInstallation installation;

private:
    QString webCaFile() const { return installation.root.filePath(QStringLiteral("web-ca.pem")); }
    QString serverConfiguration() const { return m_dir.filePath(QStringLiteral("vless-server.json")); }

    QString addLoopbackAddresses(const QStringList &addresses)
    {
        QString commands = QStringLiteral("link set lo up\n");
        for (const QString &address : addresses)
            commands += QStringLiteral("addr add %1/32 dev lo\n").arg(address);
        ky::test::TestProcess batch;
        batch.setProcessChannelMode(QProcess::MergedChannels);
        batch.start(QStandardPaths::findExecutable("ip", { "/usr/sbin", "/sbin", "/usr/bin" }),
                    { "-n", network.serverNamespace(), "-batch", "-" });
        batch.write(commands.toUtf8());
        batch.closeWriteChannel();
        if (!batch.waitForFinished(kWaitMs) || batch.exitStatus() != QProcess::NormalExit || batch.exitCode() != 0)
            return QStringLiteral("the addresses behind the server: ") + QString::fromLocal8Bit(batch.readAll());
        return {};
    }

    QString writeWebCaFile() const
    {
        QFile file(webCaFile());
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the web CA");
        for (const QSslCertificate &certificate : web->caCertificates())
            file.write(certificate.toPem());
        return {};
    }

    // What leaves the VLESS server leaves from its own address, so nothing
    // of the tunnel's traffic crosses the client's link but its transport.
    QString writeServerConfiguration() const
    {
        const QJsonObject tls { { "certificates", QJsonArray { QJsonObject { { "certificateFile", m_certificate.certificateFile },
                                                                            { "keyFile", m_certificate.keyFile } } } } };
        const QJsonObject clients { { "clients", QJsonArray { QJsonObject { { "id", VlessLab::kUserId } } } },
                                    { "decryption", "none" } };
        const QJsonObject config {
            { "log", QJsonObject { { "loglevel", "warning" } } },
            { "inbounds", QJsonArray { QJsonObject {
                              { "listen", EndToEndNetwork::kPeerAddress },
                              { "port", VlessLab::kTcpTlsPort },
                              { "protocol", "vless" },
                              { "settings", clients },
                              { "streamSettings", QJsonObject { { "network", "tcp" }, { "security", "tls" }, { "tlsSettings", tls } } } } } },
            { "outbounds", QJsonArray { QJsonObject {
                               { "protocol", "freedom" }, { "sendThrough", EndToEndNetwork::kPeerAddress } } } }
        };
        QFile file(serverConfiguration());
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0)
            return QStringLiteral("cannot write the VLESS server's configuration");
        return {};
    }

    TestCertificateAuthority m_ca;
    TestCertificateAuthority::Issued m_certificate;
    QTemporaryDir m_dir;
    std::unique_ptr<ky::test::TestProcess> m_server;
};
