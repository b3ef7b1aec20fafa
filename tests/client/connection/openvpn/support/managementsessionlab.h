#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/process/testprocess.h"

// The test process's own network namespace joined by a veth pair to a
// server namespace with a real OpenVPN server. The OpenVPN client runs in the
// test's namespace, so its management connection reaches the test's
// loopback listener. Certificates come from openssl, the tls-crypt key from
// openvpn itself. Both programs are stopped by pid and both namespaces
// removed when the lab goes, also after a failure.
//
// For a whole connection the server side also holds a served network on its
// loopback link, reachable from the test's namespace only through the tunnel,
// and the server pushes the tunnel's settings without holding the client.
class ManagementSessionLab
{
public:
    ManagementSessionLab();
    ~ManagementSessionLab();

    // Empty when the lab can run here; otherwise why not.
    static QString unavailableReason();

    static QString serverAddress() { return QStringLiteral("10.213.0.1"); }
    static QString clientAddress() { return QStringLiteral("10.213.0.2"); }
    static QString tunnelGateway() { return QStringLiteral("10.214.0.1"); }
    static QString firstTunnelClient() { return QStringLiteral("10.214.0.2"); }
    // Host n of the served network behind the server.
    static QString servedAddress(int host) { return QStringLiteral("10.216.0.%1").arg(host); }

    // Runs the OpenVPN server in a namespace someone else made and removes,
    // listening on `address` there; call before starting it.
    void serveIn(const QString &nameSpace, const QString &address);
    QString listenAddress() const { return m_address; }

    // The veth end in the test's namespace, which carries its default route.
    QString ownLinkName() const { return m_ownEnd; }
    QString serverNamespace() const { return m_serverNs; }
    QString directory() const { return m_dir.path(); }
    TestNetworkNamespace &ownNamespace() { return m_own; }

    // Enters the test's namespace: call before any thread starts, so that
    // every thread of the test lives in it. Empty on success, else the cause.
    QString enter();
    QString makeCredentials();
    // Empty once the server has completed its start, else the cause and its output.
    QString startServer();
    // The client connects to our management listener's socket and holds until released.
    QString startClient(const QString &managementSocket);
    // Lets the server answer the client that is waiting for its configuration.
    bool releaseClient();
    QProcess &client() { return m_client; }

    // Puts these served addresses on the server namespace's loopback link.
    QString addServedAddresses(const QStringList &addresses);
    // A server for whole connections: no hold, topology subnet.
    QString startTunnelServer();
    void stopServer() { stop(m_server); }
    // Ends a process the lab or a fixture beside it started: asked first, killed after 10 s.
    static void stop(QProcess &process);
    // A client profile of the one shape the product runs as it is, with
    // this DNS server; the server's name is checked against its certificate.
    QString clientProfile(const QString &dnsServer) const;

private:
    QString run(const QString &program, const QStringList &arguments);
    QString pem(const QString &fileName) const;
    bool writeFile(const QString &fileName, const QString &text);
    QString inlineCredentials(const QString &side) const;
    QString launchServer(const QString &config);

    TestNetworkNamespace m_own;
    QString m_serverNs;
    QString m_address = serverAddress();
    QString m_ownEnd;
    QString m_serverEnd;
    bool m_serverNsMade = false;
    QTemporaryDir m_dir;
    ky::test::TestProcess m_server;
    ky::test::TestProcess m_client;
};
