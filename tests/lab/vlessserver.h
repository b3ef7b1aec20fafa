#pragma once

#include <QProcess>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

#include "tests/support/https/testcertificateauthority.h"
#include "tests/support/process/testprocess.h"

// Debian's v2ray as a VLESS server (WebSocket over TLS, a certificate of an
// authority of its own; and mKCP over UDP beside it) inside a namespace
// someone else made and removes; stopped by its pid when this goes. Its
// connections leave from its own address, so a web server's log tells what
// came through it. It closes a connection as soon as its destination did,
// as the client's engine does.
class VlessServer
{
public:
    static constexpr int kPort = 8443;
    static constexpr int kKcpPort = 8444;
    static inline const QString kUser = QStringLiteral("6f1c2b4e-4a57-4d2a-9b1e-7c3d5e9f0a11");
    static inline const QString kName = QStringLiteral("vless.lab.test");

    ~VlessServer();

    // The public resolvers the client's core asks through the server.
    static inline const QStringList kPublicResolvers { QStringLiteral("1.1.1.1"), QStringLiteral("9.9.9.9") };

    // Empty once it listens on address:kPort in the namespace, else why not.
    QString start(const QString &nameSpace, const QString &address);
    // A resolver in the namespace on the public resolvers' addresses (which
    // the namespace must already hold) that answers as they do for a name
    // no resolver holds, so questions sent through the server get their
    // answer; it stays while the server goes and comes back. Empty once it
    // runs, else why not.
    QString startPublicResolvers();
    // The server gone (its process stopped), and back with the same
    // configuration; empty once it listens again, else why not.
    void stop();
    QString startAgain();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // The share links a client imports: WebSocket over TLS, and mKCP.
    QString shareLink() const;
    QString kcpShareLink() const;
    // The authority of its certificate, for a client to trust.
    QList<QSslCertificate> authority() const { return m_authority.certificates(); }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    TestCertificateAuthority m_authority;
    QString run();

    ky::test::TestProcess m_process;
    ky::test::TestProcess m_resolvers;
    QString m_address;
    QString m_nameSpace;
    QString m_configFile;
};
