#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

class QProcess;

// Two network namespaces joined by a veth pair, for running a real OpenVPN
// server and client against each other without touching the host's own
// interfaces or routes. Needs root, /dev/net/tun and the openvpn program.
// Everything it starts is stopped by pid and both namespaces are removed
// when it is destroyed.
class OpenVpnNamespaceLab
{
public:
    OpenVpnNamespaceLab();
    ~OpenVpnNamespaceLab();

    // Empty when the lab can run here; otherwise why not.
    static QString unavailableReason();

    bool setUp(QString *error);
    // The namespace the client runs in, for making its links there first.
    QString clientNamespace() const { return m_clientNs; }

    // Addresses inside the namespaces: the server listens on serverAddress(),
    // its tunnel end is tunnelServerAddress().
    static QString serverAddress() { return QStringLiteral("10.213.0.1"); }
    static QString tunnelServerAddress() { return QStringLiteral("10.214.0.1"); }

    // Starts "openvpn --config" with the text in the server namespace and
    // waits until it is ready.
    bool startServer(const QString &configText, QString *log);
    // Starts the client profile in the client namespace (at verbosity 3,
    // without the kernel data-channel offload this host lacks) and waits
    // for the end of its start-up sequence.
    bool connectClient(const QString &profileText, QString *log);
    // Stops the client started last, by its pid, so that another profile
    // can take the client namespace.
    void stopClient();
    // Starts the profile as connectClient() does, told to exit when its TLS
    // negotiation does not complete; true once it ended without completing
    // its start-up. The server's log tells why.
    bool clientRefused(const QString &profileText, QString *log);
    // What the server printed since it became ready, or since the last call.
    QString serverOutput();
    bool pingThroughTunnel();

private:
    bool ip(const QStringList &arguments, QString *error = nullptr);
    // Started in the namespace; output until it was ready, ended, or the
    // start-up time ran out goes to log.
    QProcess *startOpenVpn(const QString &nameSpace, const QString &fileName, const QString &configText,
                           const QStringList &extraArguments, QString *log);
    static void stop(QProcess *process);

    QString m_serverNs;
    QString m_clientNs;
    QTemporaryDir m_dir;
    QList<QProcess *> m_processes;
    QProcess *m_server = nullptr;
    QProcess *m_client = nullptr;
    bool m_namespacesMade = false;
};
