#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/https/testcertificateauthority.h"
#include "tests/support/process/testprocess.h"

class ServiceInstallation;

// The network an end-to-end run of the client and the service lives in: two
// namespaces of the run's own (their names hold the pid), joined by a veth
// pair. The client's end carries the default route; the server's end holds
// the server's address, where nginx answers HTTPS with a certificate of the
// test CA and dnsmasq answers the run's names, and the tunnel peer's address.
// Programs started through it run in the client namespace with that dnsmasq
// as their resolver. Every process it started is stopped by its pid and both
// namespaces go when the object goes, also when the test failed.
//
//   client namespace                       server namespace
//   <uplink> 10.231.0.2/24  ----veth----   10.231.0.1/24 (nginx :443, dnsmasq :53)
//   default via 10.231.0.1                 10.231.0.10/24 (the tunnel peer, kPeerName)
class EndToEndNetwork
{
public:
    static inline const QString kClientAddress = QStringLiteral("10.231.0.2");
    static inline const QString kServerAddress = QStringLiteral("10.231.0.1");
    static inline const QString kPeerAddress = QStringLiteral("10.231.0.10");
    // The name dnsmasq answers with the tunnel peer's address, for a server
    // named as users name theirs.
    static inline const QString kPeerName = QStringLiteral("peer.e2e.test");

    // Empty when a run can be built here (root, and each of the programs
    // installed); otherwise why not.
    static QString unavailableReason(const QStringList &programs = {});

    EndToEndNetwork();
    ~EndToEndNetwork();
    EndToEndNetwork(const EndToEndNetwork &) = delete;
    EndToEndNetwork &operator=(const EndToEndNetwork &) = delete;

    // Builds the namespaces and starts nginx and dnsmasq; `names` are the
    // host names dnsmasq gives the server's address and nginx's certificate
    // holds. Empty once everything answers, else why not.
    QString start(const QStringList &names);
    // Puts one more address (with its prefix) on the server's end of the
    // link, for a server that must not sit in a private range; the client
    // reaches it over its default route. Empty on success, else why not.
    QString addServerAddress(const QString &addressWithPrefix);
    // Makes the server namespace drop what comes for the address straight
    // over the link from the client namespace (nftables): it then answers
    // only what reaches it through a server there, a tunnel or a proxy.
    // Empty on success, else why not.
    QString refuseStraightFromClient(const QString &address);

    QString clientNamespace() const { return m_client.name(); }
    QString serverNamespace() const { return m_server.name(); }
    QString uplink() const { return m_uplink; }
    QString caFile() const { return m_ca.certificateFile(); }

    // The command a test installation runs its service and driver under to
    // have them in the client namespace (ServiceInstallation::launcher).
    QStringList clientLauncher() const;
    // The reachability check's options for a driver: it asks for `names`
    // (check, favicon, trace) at the server's address, trusts the test CA
    // and keeps its records in recordsFolder.
    QJsonObject probeOptions(const QStringList &names, const QString &recordsFolder) const;

    // Starts the program in the client namespace with the run's resolver;
    // the process's pid is the program's own. The object keeps the process
    // and ends it by its pid at the latest when the network goes.
    QProcess *startInClient(const QString &program, const QStringList &arguments,
                            const QProcessEnvironment &environment);
    // Runs the program there to its end; its standard output, or nothing
    // when it failed or outlived waitMs.
    std::optional<QByteArray> runInClient(const QString &program, const QStringList &arguments,
                                          const QProcessEnvironment &environment, const QByteArray &input,
                                          int waitMs);
    // SIGTERM, then SIGKILL when it outlives waitMs.
    static void stopByPid(QProcess &process, int waitMs = 20000);

    // The client namespace's links, addresses and IPv4 and IPv6 routes, one
    // line each, without counters or timers.
    QStringList clientSnapshot() const;
    // The pids of every process in the client namespace.
    QList<qint64> clientProcesses() const;
    // The TCP ports something listens on in the client namespace.
    QList<quint16> clientTcpListeners() const;

    // nginx's requests so far, one "remote-address method path status" each.
    QStringList serverRequests() const;
    void stopNginx();

private:
    QString makeLinks();
    QString writeNginxConfiguration(const QStringList &names);
    QString startServer(const QString &program, const QStringList &arguments);
    QString waitUntilServed(const QStringList &names);
    QStringList ipJson(const QStringList &arguments) const;

    TestNetworkNamespace m_client;
    TestNetworkNamespace m_server;
    TestCertificateAuthority m_ca;
    QTemporaryDir m_dir;
    QString m_uplink;
    QString m_resolverFolder;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_nginx = nullptr;
};

// The service and an open driver in the client namespace, with the snapshot
// taken once the service served; both end by their pids when a test leaves early.
struct EndToEndRun
{
    ky::test::TestProcess service;
    ky::test::TestProcess driver;
    QStringList before;
    ~EndToEndRun();

    // Starts the service, takes the snapshot (when given) as `before` once
    // it serves, opens the driver and gives it the commands, all of which
    // must succeed; check QTest::currentTestFailed() afterwards.
    void begin(const ServiceInstallation &installation, const std::function<QStringList()> &snapshot,
               const QStringList &commands);
    // Gives the driver each command; the ones it refused, with their replies.
    QStringList send(const QStringList &commands);
    // Connects or disconnects within waitMs; the driver's reply.
    QJsonObject connect(int waitMs);
    QJsonObject disconnect(int waitMs);
    // Closes the driver's input and waits for its end, then ends it by its
    // pid when it did not.
    void endDriver();
    // Ends the service as the system does; it must exit cleanly. Check
    // QTest::currentTestFailed() afterwards.
    void stopService();
};

// The connection states a driver's reply lists, in order.
QStringList driverStateNames(const QJsonObject &reply);

// A JSON object as one compact line, and that line in base64 as the
// driver's commands take it.
QString compactJson(const QJsonObject &object);
QString base64Json(const QJsonObject &object);

// True once no process has that pid any more.
bool processGone(qint64 pid);

// `ip -j -n <namespace> ...` read as JSON; empty when it failed.
QJsonArray namespaceIpJson(const QString &nameSpace, const QStringList &arguments);

// The namespace's TUN links (owned adapters, tun2), name to index.
QMap<QString, int> namespaceTunLinks(const QString &nameSpace);

// The OpenVPN protocol's lifecycle records in the folder, oldest first,
// and their event names.
QJsonArray openVpnLifecycle(const QString &recordsFolder);
QStringList openVpnLifecycleEvents(const QString &recordsFolder);

