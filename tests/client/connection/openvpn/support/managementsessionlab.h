#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "tests/platform/network/testnetworknamespace.h"

// The test process's own network namespace joined by a veth pair to a
// server namespace with a real OpenVPN server. The OpenVPN client runs in the
// test's namespace, so its management connection reaches the test's
// loopback listener. Certificates come from openssl, the tls-crypt key from
// openvpn itself. Both programs are stopped by pid and both namespaces
// removed when the lab goes, also after a failure.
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

    // Enters the test's namespace: call before any thread starts, so that
    // every thread of the test lives in it. Empty on success, else the cause.
    QString enter();
    QString makeCredentials();
    // Empty once the server has completed its start, else the cause and its output.
    QString startServer();
    // The client connects to our management listener and holds until released.
    QString startClient(quint16 managementPort);
    // Lets the server answer the client that is waiting for its configuration.
    bool releaseClient();
    QProcess &client() { return m_client; }

private:
    QString run(const QString &program, const QStringList &arguments);
    QString pem(const QString &fileName) const;
    bool writeFile(const QString &fileName, const QString &text);
    QString inlineCredentials(const QString &side) const;
    static void stop(QProcess &process);

    TestNetworkNamespace m_own;
    QString m_serverNs;
    bool m_serverNsMade = false;
    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_client;
};
