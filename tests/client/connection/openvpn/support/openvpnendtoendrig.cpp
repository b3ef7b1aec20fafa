/*
 * Builds the far end of an end-to-end OpenVPN run and turns its fixed names and addresses into
 * what the client driver and the service are given. start() brings up the network first, because
 * the OpenVPN server and the web services are both placed in its server namespace; the first step
 * that returns an error text ends the start. The JSON builders are static and need no running rig.
 * writeCaFile() reads the web object that start() creates in its last step, so it may be called
 * only after that.
 */
#include "openvpnendtoendrig.h"

#include <QFile>
#include <QJsonArray>
#include <QSslCertificate>

#include "tests/service/host/serviceinstallation.h"

QString OpenVpnEndToEndRig::unavailableReason()
{
    if (QString reason = ManagementSessionLab::unavailableReason(); !reason.isEmpty())
        return reason;
    return NamespaceWebServices::unavailableReason();
}

QString OpenVpnEndToEndRig::start()
{
    if (QString error = network.start({ QStringLiteral("direct.ovpn.test") }); !error.isEmpty())
        return error;
    server.serveIn(network.serverNamespace(), EndToEndNetwork::kPeerAddress);
    if (QString error = server.makeCredentials(); !error.isEmpty())
        return error;
    // The same four addresses are handed to the web services below, so the two lists have to
    // change together.
    if (QString error = server.addServedAddresses({ kSite, kFirstLiteral, kSecondLiteral, kResolver }); !error.isEmpty())
        return error;
    if (QString error = server.startTunnelServer(); !error.isEmpty())
        return error;
    // Kept in the member before it starts, so that after a failed start the destructor still stops
    // whatever was running.
    web = std::make_unique<NamespaceWebServices>(network.serverNamespace());
    return web->start(kNames, kSite, { kFirstLiteral, kSecondLiteral }, kResolver);
}

QJsonObject OpenVpnEndToEndRig::storedServer(const QString &profile, const QString &hostName)
{
    const QJsonObject openvpn { { "last_config", compactJson(QJsonObject { { "config", profile } }) } };
    return { { "hostName", hostName },
             { "description", "End to end" },
             { "dns1", kResolver },
             { "dns2", kResolver },
             { "containers", QJsonArray { QJsonObject { { "container", "corvel-openvpn" }, { "openvpn", openvpn } } } },
             { "defaultContainer", "corvel-openvpn" } };
}

QJsonObject OpenVpnEndToEndRig::driverOptions(int timeoutMs, const QString &caFile, const QString &recordsFolder)
{
    // The position in kNames decides the role: 0 is the check host, 1 the favicon host, 2 the
    // trace host. Reordering that list would swap them here.
    return { { "timeoutMs", timeoutMs },
             { "trafficMode", "global" },
             { "checkHost", kNames.at(0) },
             { "faviconHost", kNames.at(1) },
             { "traceHost", kNames.at(2) },
             { "traceAddress", kFirstLiteral },
             { "secondTraceAddress", kSecondLiteral },
             { "caFile", caFile },
             { "recordsFolder", recordsFolder } };
}

QStringList OpenVpnEndToEndRig::driverCommands(const QJsonObject &options, const QJsonObject &server,
                                               const QStringList &extra)
{
    return QStringList { QStringLiteral("connect"), "openvpn-options " + base64Json(options),
                         "server-add " + base64Json(server) }
        + extra;
}

QString OpenVpnEndToEndRig::writeCaFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the web CA");
    for (const QSslCertificate &certificate : web->caCertificates())
        file.write(certificate.toPem());
    return {};
}

void OpenVpnEndToEndRig::placeInClientNamespace(ServiceInstallation &installation, const QString &stateFolder) const
{
    installation.launcher = network.clientLauncher();
    installation.extraEnvironment.insert("KY_PHYSICAL_LINKS", network.uplink());
    installation.extraEnvironment.insert("KY_RESOLVER_STATE_DIR", stateFolder);
    installation.extraEnvironment.insert("KY_RESOLVER_TEST_FILE", resolverFile());
}

QString OpenVpnEndToEndRig::resolverFile() const
{
    return QStringLiteral("/etc/netns/%1/resolv.conf").arg(network.clientNamespace());
}

QString OpenVpnEndToEndRig::resolverText() const
{
    QFile file(resolverFile());
    // A file that cannot be opened gives the same empty text as an empty file.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}
