/*
 * Runs a real charon as the IKEv2 server of a test and makes the certificates that both sides
 * need. makeCertificates comes first: it fills a temporary folder and keeps the address that start
 * later writes into swanctl.conf. start launches charon, polls it over its vici socket until it
 * replies, then has swanctl load the connection, pools and credentials. stop kills the process but
 * keeps the folder, so start can follow again with the same certificates.
 */
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include "clientpkcs12.h"
#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/viciconnection.h"
#include "tests/support/process/testprocess.h"

// An IKEv2 responder of the test's own: charon in a network namespace, in a
// mount namespace whose /run is a folder of the test's (charon's pid file and
// socket lie there), configured with swanctl, with certificates that `pki`
// made from a test CA. It hands out addresses from its pools and dies with
// the test.
class StrongSwanResponder
{
public:
    // The client PKCS#12s the tests import.
    enum class Client {
        Trusted,      // issued by the server's CA, carrying that CA
        WrongIssuer,  // issued by another CA: the server refuses it
        UnknownCa,    // carrying another CA: the client refuses the server
    };

    static inline const QString kPool4 = QStringLiteral("10.232.0.16/28");
    static inline const QString kPool6 = QStringLiteral("fd32::10/124");

    // The destructor's body runs before the members go, so charon has ended by the time m_dir
    // removes the folder it works in.
    ~StrongSwanResponder() { stop(); }

    QString folder() const { return m_dir.path(); }
    // The same socket that charon knows as /run/charon.vici: start binds the folder's run over
    // /run in charon's mount namespace only, so the test reaches it by this path.
    QString socketPath() const { return m_dir.filePath(QStringLiteral("run/charon.vici")); }

    // The CA, the server's certificate for the address and the client
    // files. Empty on success, else why not.
    QString makeCertificates(const QString &serverAddress, const QString &password)
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString pki = QStandardPaths::findExecutable(QStringLiteral("pki"));
        if (pki.isEmpty())
            return QStringLiteral("strongSwan's pki is not installed");
        // x509, x509ca and private are swanctl's folder names, and server.crt and ca.crt in
        // swanctl.conf refer to files in the first two. The client's key and the second CA go to
        // other, apart from the responder's own credentials.
        for (const char *sub : { "x509", "x509ca", "private", "run", "other" })
            QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
        // A CA's key and certificate must exist before it can issue, and the chain stops at the
        // first failure, so m_lastError belongs to the step that failed. Both client certificates
        // share one key and one subject and differ in their issuer alone. The server's address is
        // in its certificate as a subject alternative name because the responder identifies itself
        // by that address.
        const bool made = key("private/ca.key") && selfSigned("private/ca.key", "CN=KestrelYard Test CA", "x509ca/ca.crt")
                          && key("private/server.key")
                          && issue("private/server.key", "x509ca/ca.crt", "private/ca.key", "CN=" + serverAddress,
                                   { "--san", serverAddress, "--flag", "serverAuth" }, "x509/server.crt")
                          && key("other/client.key")
                          && issue("other/client.key", "x509ca/ca.crt", "private/ca.key", "CN=ikev2-client",
                                   { "--flag", "clientAuth" }, "other/client.crt")
                          && key("other/ca.key") && selfSigned("other/ca.key", "CN=Another CA", "other/ca.crt")
                          && issue("other/client.key", "other/ca.crt", "other/ca.key", "CN=ikev2-client",
                                   { "--flag", "clientAuth" }, "other/stranger.crt");
        if (!made)
            return QStringLiteral("pki could not make the certificates: %1").arg(m_lastError);
        // Bundles the one client key with a certificate and a CA that need not belong together;
        // that mismatch is what makes the refused variants. openssl reads the password from an
        // environment variable, so its spaces and quotes need no escaping.
        const auto p12 = [&](const char *certificate, const char *authority, const char *out) {
            return runOpenSsl({ "pkcs12", "-export", "-inkey", path("other/client.key"), "-in", path(certificate),
                                "-certfile", path(authority), "-out", path(out), "-passout", "env:KY_TEST_PASS" },
                              password)
                   == 0;
        };
        if (!p12("other/client.crt", "x509ca/ca.crt", "other/trusted.p12")
            || !p12("other/stranger.crt", "x509ca/ca.crt", "other/wrongissuer.p12")
            || !p12("other/client.crt", "other/ca.crt", "other/unknownca.p12"))
            return QStringLiteral("openssl could not make the client files");
        // Set once everything exists. start writes it as the listening address and identity, so it
        // needs a successful makeCertificates before it.
        m_address = serverAddress;
        return {};
    }

    // Gives an empty array when the file cannot be opened, for instance before makeCertificates
    // has run.
    QByteArray clientPkcs12(Client client) const
    {
        const char *name = client == Client::Trusted       ? "other/trusted.p12"
                           : client == Client::WrongIssuer ? "other/wrongissuer.p12"
                                                           : "other/unknownca.p12";
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts charon in the namespace and loads the responder's connection.
    QString start(const QString &nameSpace)
    {
        stop();
        // A killed charon cannot clean up. Its old socket would pass the existence check in
        // answers, and its old pid file could stop the next charon from starting.
        QFile::remove(socketPath());
        QFile::remove(m_dir.filePath(QStringLiteral("run/charon.pid")));
        QFile conf(path("strongswan.conf"));
        if (!conf.open(QIODevice::WriteOnly) || conf.write(responderCharonConf()) < 0)
            return QStringLiteral("cannot write strongswan.conf");
        // Closing flushes QFile's buffer, so the text is on disk before another process reads it.
        conf.close();
        QFile swanctl(path("swanctl.conf"));
        if (!swanctl.open(QIODevice::WriteOnly) || swanctl.write(responderSwanctlConf()) < 0)
            return QStringLiteral("cannot write swanctl.conf");
        swanctl.close();

        m_charon = std::make_unique<ky::test::TestProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points charon, and swanctl further down, at this file instead of the system's
        // strongswan.conf.
        environment.insert(QStringLiteral("STRONGSWAN_CONF"), path("strongswan.conf"));
        m_charon->setProcessEnvironment(environment);
        m_charon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_charon->setStandardOutputFile(QProcess::nullDevice());
        // ip, unshare and the shell each replace themselves: charon keeps the
        // pid and the death signal the test process gives its children.
        m_charon->start(QStringLiteral("ip"),
                        { "netns", "exec", nameSpace, "unshare", "--mount", "--propagation", "private", "sh", "-c",
                          QStringLiteral("mount --bind '%1' /run && exec /usr/lib/ipsec/charon").arg(path("run")) });
        // This proves only that ip was launched. A failing unshare, mount or charon shows up in
        // the loop below as a process that is no longer running.
        if (!m_charon->waitForStarted(10000))
            return QStringLiteral("the responder's charon did not start");
        QDeadlineTimer deadline(20000);
        while (!answers()) {
            if (deadline.hasExpired() || m_charon->state() != QProcess::Running)
                return QStringLiteral("the responder's charon does not answer");
            // charon tells no one when its socket is ready; between tries the
            // wait ends at once should charon end instead.
            m_charon->waitForFinished(50);
        }
        // swanctl runs outside charon's namespaces: a Unix socket with a path is reached through
        // the file system, whichever network namespace its owner is in.
        ky::test::TestProcess load;
        load.setProcessEnvironment(environment);
        load.setProcessChannelMode(QProcess::MergedChannels);
        load.start(QStringLiteral("swanctl"),
                   { "--load-all", "--file", path("swanctl.conf"), "--uri", "unix://" + socketPath() });
        if (!load.waitForFinished(20000) || load.exitCode() != 0)
            return QStringLiteral("swanctl could not load the responder: ") + QString::fromUtf8(load.readAll()).right(800);
        return {};
    }

    // Ends charon at once, as a server that went away.
    void stop()
    {
        if (!m_charon)
            return;
        // SIGKILL leaves charon no chance to tell its peer, so a connected client has to find out
        // by dead peer detection. The signal hits charon itself because the launching commands
        // replaced themselves with it.
        if (m_charon->state() != QProcess::NotRunning) {
            ::kill(pid_t(m_charon->processId()), SIGKILL);
            m_charon->waitForFinished(10000);
        }
        m_charon.reset();
    }

    // A socket file alone is not enough, as it can exist before charon serves it; a successful
    // version command shows that requests are handled. Opening and asking are limited to a second
    // apiece, which keeps the polling in start moving.
    bool answers() const
    {
        corvel::platform::ViciConnection connection;
        return QFileInfo::exists(socketPath()) && connection.open(socketPath(), 1000)
               && connection.command("version", {}, 1000).ok();
    }

private:
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // pki prints its result, so standard output goes straight into the output file while standard
    // error stays apart for m_lastError.
    bool runPki(const QStringList &arguments, const QString &output, const QString &input = {})
    {
        ky::test::TestProcess pki;
        pki.setProcessChannelMode(QProcess::SeparateChannels);
        if (!input.isEmpty())
            pki.setStandardInputFile(input);
        pki.setStandardOutputFile(output);
        pki.start(QStringLiteral("pki"), arguments);
        const bool ok = pki.waitForFinished(60000) && pki.exitStatus() == QProcess::NormalExit && pki.exitCode() == 0;
        if (!ok)
            m_lastError = QString::fromUtf8(pki.readAllStandardError()).right(400);
        return ok;
    }

    bool key(const char *out)
    {
        return runPki({ "--gen", "--type", "rsa", "--size", "2048", "--outform", "pem" }, path(out));
    }

    bool selfSigned(const char *keyFile, const QString &dn, const char *out)
    {
        // The lifetime counts days. --ca marks the certificate as an authority, without which
        // those issued from it would not be accepted.
        return runPki({ "--self", "--ca", "--lifetime", "2", "--in", path(keyFile), "--dn", dn, "--outform", "pem" },
                      path(out));
    }

    // Takes two runs: the first extracts the public key into a file named after the certificate,
    // such as other/client.crt.pub, and the second has the CA sign it. extra carries the options
    // that differ between server and client.
    bool issue(const char *keyFile, const char *caCertificate, const char *caKey, const QString &dn,
               const QStringList &extra, const char *out)
    {
        const QString publicKey = path(out) + QStringLiteral(".pub");
        return runPki({ "--pub", "--in", path(keyFile), "--outform", "pem" }, publicKey)
               && runPki(QStringList { "--issue", "--lifetime", "2", "--in", publicKey, "--cacert", path(caCertificate),
                                       "--cakey", path(caKey), "--dn", dn, "--outform", "pem" }
                             + extra,
                         path(out));
    }

    // The socket path is the one inside charon's mount namespace. The log goes to standard error,
    // which start forwards to the test's output.
    QByteArray responderCharonConf() const
    {
        // The same plugins the service's own charon loads.
        return "charon {\n  load = " + corvel::platform::CharonDaemon::plugins().join(u' ').toLatin1()
               + "\n  install_virtual_ip = no\n"
                 "  filelog {\n    stderr {\n      default = 0\n      ike = 1\n    }\n  }\n"
                 "  plugins {\n    vici {\n      socket = unix:///run/charon.vici\n    }\n  }\n}\n";
    }

    QByteArray responderSwanctlConf() const
    {
        // The multi-argument arg replaces both places of %1, so the listening address and the
        // identity stay equal. The traffic selectors cover all of IPv4 and IPv6, so a client can
        // send everything through the tunnel.
        return QStringLiteral("connections {\n"
                              "  responder {\n"
                              "    version = 2\n"
                              "    local_addrs = %1\n"
                              "    pools = pool4, pool6\n"
                              "    proposals = aes256-sha256-modp2048\n"
                              "    dpd_delay = 5s\n"
                              "    local {\n      auth = pubkey\n      certs = server.crt\n      id = %1\n    }\n"
                              "    remote {\n      auth = pubkey\n      cacerts = ca.crt\n    }\n"
                              "    children {\n      net {\n        local_ts = 0.0.0.0/0, ::/0\n"
                              "        esp_proposals = aes128gcm16-modp2048\n      }\n    }\n"
                              "  }\n"
                              "}\n"
                              "pools {\n  pool4 {\n    addrs = %2\n  }\n  pool6 {\n    addrs = %3\n  }\n}\n")
            .arg(m_address, kPool4, kPool6)
            .toUtf8();
    }

    QTemporaryDir m_dir;
    QString m_address;
    QString m_lastError;
    // Null while no charon has been started or after stop.
    std::unique_ptr<QProcess> m_charon;
};
