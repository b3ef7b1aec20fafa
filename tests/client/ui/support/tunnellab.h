#pragma once

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

#include "client/connection/probes/probeendpoints.h"
#include "tests/client/connection/openvpn/support/managementsessionlab.h"
#include "tests/client/connection/openvpn/support/namespacewebservices.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/process/testprocess.h"

// Debian's OpenVPN server in a namespace of the run's own, with the product's
// probe names and trace addresses served behind it, and the service in its
// console form with the owned adapter tool's test build in the client's
// namespace, the observed client beside it. The client trusts the web's test
// authority there: `ip netns exec` lays the namespace's "ssl" folder over /etc/ssl.
class TunnelLab
{
public:
    static inline const QString kPublicDns = QStringLiteral("1.1.1.1");
    static inline const QString kSecondDns = QStringLiteral("1.0.0.1");

    static QString unavailableReason()
    {
        if (QString reason = ManagementSessionLab::unavailableReason(); !reason.isEmpty())
            return reason;
        if (QString reason = EndToEndNetwork::unavailableReason({ QStringLiteral("nft") }); !reason.isEmpty())
            return reason;
        return NamespaceWebServices::unavailableReason();
    }

    // The probe's names and the site behind them: an address outside every
    // private range, as the real endpoints are, so that smart routing sends
    // it into the tunnel too; on the server namespace's loopback, answering
    // only what comes through the servers there.
    static inline const QString kSiteAddress = QStringLiteral("198.51.100.11");

    struct Options
    {
        // Where Debian's OpenVPN server listens: the tunnel peer's address,
        // or one outside every private range (as the smart mode demands of a
        // server) put on the server's end of the link.
        QString serverAddress = EndToEndNetwork::kPeerAddress;
        // For the Xray road: tun2socks beside the service, the routing rules
        // beside the client, and the proxy core's run-time folder in the
        // installation.
        QString tun2socks;
        QString routingRules;
        // The kill switch's real rules in the client namespace's kernel
        // (nftables), instead of the test build's table file.
        bool kernelFilterRules = false;
    };

    QString start() { return start(Options()); }
    QString start(const Options &options)
    {
        if (QString error = network.start({ QStringLiteral("direct.lab.test") }); !error.isEmpty())
            return error;
        if (options.serverAddress != EndToEndNetwork::kPeerAddress) {
            if (QString error = network.addServerAddress(options.serverAddress + QStringLiteral("/24")); !error.isEmpty())
                return error;
        }
        server.serveIn(network.serverNamespace(), options.serverAddress);
        if (QString error = server.makeCredentials(); !error.isEmpty())
            return error;
        if (QString error = server.addServedAddresses({ kSiteAddress, kPublicDns, kSecondDns }); !error.isEmpty())
            return error;
        if (QString error = network.refuseStraightFromClient(kSiteAddress); !error.isEmpty())
            return error;
        if (QString error = server.startTunnelServer(); !error.isEmpty())
            return error;
        const corvel::KyProbeEndpoints probe;
        web = std::make_unique<NamespaceWebServices>(network.serverNamespace());
        if (QString error = web->start({ probe.checkHost, probe.faviconHost, probe.traceHost }, kSiteAddress,
                                       { probe.traceAddress, probe.secondTraceAddress }, kPublicDns);
            !error.isEmpty())
            return error;
        if (QString error = trustAuthorities(web->caCertificates()); !error.isEmpty())
            return error;

        // The service serves only the client beside it, by its name.
        installation.installFolder = QStringLiteral("Program Files/KestrelYard");
        if (!installation.create() || !QFile::remove(installation.driverPath())
            || !installation.addProgram(ky::test::buildPath("KY_OBSERVED_CLIENT"), QStringLiteral("KestrelYard"))
            || !installation.addProgram(ky::test::buildPath("KY_OPENVPN_WRAPPER"), QStringLiteral("openvpn")))
            return QStringLiteral("cannot fill the test installation folder");
        if (QString error = installOwnedTapTestBuild(installation, ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
            !error.isEmpty())
            return error;
        if (!options.tun2socks.isEmpty()) {
            if (!installation.addProgram(options.tun2socks, QStringLiteral("tun2socks"))
                || !installation.addProgram(options.routingRules, QStringLiteral("ky-routing-rules.json")))
                return QStringLiteral("cannot install tun2socks and the routing rules");
        }
        installation.launcher = { ipProgram(), "netns", "exec", network.clientNamespace() };
        const QString dns = installation.root.filePath(QStringLiteral("interface-dns"));
        QDir().mkpath(dns);
        installation.extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dns);
        installation.extraEnvironment.insert("KY_PHYSICAL_LINKS", network.uplink());
        if (options.kernelFilterRules) {
            installation.extraEnvironment.insert("KY_FILTER_TABLE_FILE", QString());
            installation.extraEnvironment.insert("KY_FIREWALL_NETNS", network.clientNamespace());
        }
        return startService();
    }

    // Starts the service of the installation (again, after it ended); empty
    // once it listens, else why not. A socket file a killed one left is no
    // sign of the new one.
    QString startService()
    {
        if (service.state() != QProcess::NotRunning)
            return QStringLiteral("the service still runs");
        QFile::remove(installation.socketPath());
        service.setProcessEnvironment(installation.environment());
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.setStandardOutputFile(QProcess::nullDevice());
        installation.startProgram(service, installation.servicePath(), { QStringLiteral("-e") });
        const bool listening = QTest::qWaitFor([this] {
            return QFile::exists(installation.socketPath()) || service.state() == QProcess::NotRunning;
        }, ServiceInstallation::kWaitMs);
        if (!listening || service.state() != QProcess::Running)
            return QStringLiteral("the service does not listen in the client namespace");
        return {};
    }

    ~TunnelLab()
    {
        if (service.state() != QProcess::NotRunning)
            EndToEndNetwork::stopByPid(service);
    }

    static QString ipProgram()
    {
        return QStandardPaths::findExecutable(QStringLiteral("ip"), { "/usr/sbin", "/sbin", "/usr/bin" });
    }

    // The configuration the backend provisions for an OpenVPN route: the
    // UDP profile of Debian's OpenVPN server as it is, the form the road accepts.
    QString profile() const { return server.clientProfile(kPublicDns); }

    QStringList tunLinks() const { return namespaceTunLinks(network.clientNamespace()).keys(); }

    // The client beside the service: its pipe, the namespace's physical
    // uplink and DNS store, as the service sees them.
    QProcessEnvironment clientEnvironment(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("TMPDIR"), installation.tmp);
        for (auto it = installation.extraEnvironment.cbegin(); it != installation.extraEnvironment.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    EndToEndNetwork network;
    ManagementSessionLab server;
    std::unique_ptr<NamespaceWebServices> web;
    ServiceInstallation installation;
    ky::test::TestProcess service;

    // Adds authorities to what the client namespace trusts: `ip netns exec`
    // lays its "ssl" folder over /etc/ssl, for the client, the service and
    // the proxy core alike. Empty on success, else why not.
    QString trustAuthorities(const QList<QSslCertificate> &authorities) const
    {
        const QString certs = QStringLiteral("/etc/netns/%1/ssl/certs").arg(network.clientNamespace());
        QFile bundle(certs + QStringLiteral("/ca-certificates.crt"));
        if (!QDir().mkpath(certs) || !bundle.open(QIODevice::Append))
            return QStringLiteral("cannot write ") + bundle.fileName();
        for (const QSslCertificate &certificate : authorities) {
            const QByteArray pem = certificate.toPem();
            bundle.write(pem);
            // OpenSSL also looks certificates up by their subject's hash.
            ky::test::TestProcess hash;
            hash.start(QStringLiteral("openssl"), { "x509", "-hash", "-noout" });
            hash.write(pem);
            hash.closeWriteChannel();
            if (!hash.waitForFinished(ServiceInstallation::kWaitMs) || hash.exitCode() != 0)
                return QStringLiteral("cannot hash a test authority");
            const QString name = certs + u'/' + QString::fromLatin1(hash.readAllStandardOutput().trimmed()) + u'.';
            int suffix = 0;
            while (QFile::exists(name + QString::number(suffix)))
                ++suffix;
            QFile linked(name + QString::number(suffix));
            if (!linked.open(QIODevice::WriteOnly) || linked.write(pem) != pem.size())
                return QStringLiteral("cannot write ") + linked.fileName();
        }
        return {};
    }
};
