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
    bool pingThroughTunnel();

private:
    bool ip(const QStringList &arguments, QString *error = nullptr);
    bool startOpenVpn(const QString &nameSpace, const QString &fileName, const QString &configText,
                      const QStringList &extraArguments, QString *log);

    QString m_serverNs;
    QString m_clientNs;
    QTemporaryDir m_dir;
    QList<QProcess *> m_processes;
    bool m_namespacesMade = false;
};
