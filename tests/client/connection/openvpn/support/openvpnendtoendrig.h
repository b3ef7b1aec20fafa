#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "managementsessionlab.h"
#include "namespacewebservices.h"
#include "tests/support/endtoend/endtoendnetwork.h"

class ServiceInstallation;

// A stored OpenVPN server for the client's connection path against the real
// service: Debian's OpenVPN server in the server namespace of an end-to-end
// network of the run's own, with the probe's names and addresses served
// behind it (nginx, dnsmasq), so that the client reaches them only through
// the tunnel. The service and the client driver run in the client namespace.
class OpenVpnEndToEndRig
{
public:
    static inline const QStringList kNames { QStringLiteral("check.ovpn.test"), QStringLiteral("favicon.ovpn.test"),
                                             QStringLiteral("trace.ovpn.test") };
    static inline const QString kSite = ManagementSessionLab::servedAddress(11);
    static inline const QString kFirstLiteral = ManagementSessionLab::servedAddress(12);
    static inline const QString kSecondLiteral = ManagementSessionLab::servedAddress(13);
    static inline const QString kResolver = ManagementSessionLab::servedAddress(53);

    // Empty when the rig can run here; otherwise why not.
    static QString unavailableReason();

    // Empty once the network, the OpenVPN server and the web answer, else why not.
    QString start();

    // A stored server whose OpenVPN container holds the profile as imported;
    // the import names it by the profile's first server.
    static QJsonObject storedServer(const QString &profile,
                                    const QString &hostName = EndToEndNetwork::kPeerAddress);
    // The driver's "openvpn-options": the probe asks the served names and
    // trusts the web's test authority in caFile; its records go to recordsFolder.
    static QJsonObject driverOptions(int timeoutMs, const QString &caFile, const QString &recordsFolder);
    // What an open driver is given first (EndToEndRun::begin): the service
    // ("connect"), the options and the server, then the extra commands.
    static QStringList driverCommands(const QJsonObject &options, const QJsonObject &server,
                                      const QStringList &extra = {});

    // Writes the web's test authority as PEM; empty on success, else why not.
    QString writeCaFile(const QString &path) const;

    // The service and the driver run in the client namespace: its uplink
    // counts as the machine's network card, and its resolver file (kept
    // aside in stateFolder while the tunnel's resolver is in it) is the one
    // the service may change.
    void placeInClientNamespace(ServiceInstallation &installation, const QString &stateFolder) const;

    // The resolver file that the client namespace's programs read (`ip netns
    // exec` mounts it over /etc/resolv.conf for them and for the service).
    QString resolverFile() const;
    QString resolverText() const;

    EndToEndNetwork network;
    ManagementSessionLab server;
    std::unique_ptr<NamespaceWebServices> web;
};
