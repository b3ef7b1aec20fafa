/*
 * Makes a CA, a static key and two client key pairs once, then for each data row builds a client
 * profile, runs it through the profile check and connects that same text to a server in a
 * namespace lab. The members filled in initTestCase feed the later rows, so that step has to
 * succeed first. Server and client texts come from the same CA and static key, and one flag per
 * row picks the tls-auth or tls-crypt variant for both ends, which must agree for the connection
 * to come up.
 */
#include "tests/support/fixtureunavailable.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "service/privileged/openvpnprofilecheck.h"
#include "support/openvpnnamespacelab.h"
#include "support/testpki.h"
#include "tests/support/process/testprocess.h"

// The profile check is worth nothing unless what it accepts is what OpenVPN
// runs: every accepted shape connects to a real OpenVPN 2.6 server in a
// namespace lab, with each private key form and a tls-crypt key of its own,
// and so does the shape the configurator writes (tls-auth, two DNS servers).
class TestOpenVpnProfileConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void acceptedProfileConnects_data();
    void acceptedProfileConnects();

private:
    QString openssl(const QStringList &arguments, const QByteArray &input = {});
    QString serverConfig(bool tlsAuth) const;
    QString clientProfile(const QString &cert, const QString &key) const;
    QString configuratorProfile(const QString &cert, const QString &key) const;

    TestPki pki;
    // Working directory of the openssl runs, so relative names such as rsa.key land here; it is
    // deleted along with the test object.
    QTemporaryDir work;
    // Generated as a tls-crypt key but also used for the tls-auth row, since both options read the
    // same static key format.
    QString tlsCryptKey;
    // Both maps are keyed by "rsa" and "ec"; a certificate and a key under the same entry belong
    // together.
    QHash<QString, QString> clientCerts;
    QHash<QString, QString> clientKeys; // PKCS#8 text
};

namespace {

// The closing tag follows the content directly, so the content must end with a newline: "ca" and
// "X\n" give "<ca>\nX\n</ca>\n". The two-argument arg() replaces both places in one pass, so a
// percent sign in the content is left alone.
QString inlineBlock(const QString &name, const QString &content)
{
    return QStringLiteral("<%1>\n%2</%1>\n").arg(name, content);
}

// An unreadable file gives an empty string, the same as an empty file, so callers check the text
// they get.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace


// Returns standard output, or an empty string on a timeout, a crash or a non-zero exit. A command
// that writes to files alone also returns an empty string when it works, so its caller has to look
// for the file instead.
QString TestOpenVpnProfileConnection::openssl(const QStringList &arguments, const QByteArray &input)
{
    ky::test::TestProcess process;
    process.setWorkingDirectory(work.path());
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    // Sends end-of-file after the buffered input; a command that reads its key from standard input
    // would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestOpenVpnProfileConnection::initTestCase()
{
    // Asked before any key is made, so a machine that cannot run the lab does no needless work.
    const QString reason = OpenVpnNamespaceLab::unavailableReason();
    if (!reason.isEmpty())
        KY_FIXTURE_UNAVAILABLE(reason);
    QVERIFY(work.isValid());
    QString error;
    QVERIFY2(pki.create(&error), qPrintable(error));

    ky::test::TestProcess genkey;
    // This process does not get the working directory that openssl() sets, hence the absolute
    // path.
    genkey.start(QStringLiteral("openvpn"), { "--genkey", "tls-crypt", work.filePath("tc.key") });
    QVERIFY(genkey.waitForFinished(30000) && genkey.exitCode() == 0);
    tlsCryptKey = readText(work.filePath("tc.key"));
    QVERIFY(tlsCryptKey.contains("-----BEGIN OpenVPN Static key V1-----"));

    // An RSA and an EC client certificate from the same CA.
    for (const QString &kind : { QStringLiteral("rsa"), QStringLiteral("ec") }) {
        const QStringList keyOptions = kind == QLatin1String("rsa")
                                           ? QStringList { "-newkey", "rsa:2048" }
                                           : QStringList { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" };
        // Without a passphrase on the key (-nodes), the later conversion and the OpenVPN client
        // can read it unattended. The return value is dropped because the results are files; the
        // check for the request file below stands in for it.
        openssl(QStringList { "req" } + keyOptions
                + QStringList { "-nodes", "-keyout", kind + ".key", "-out", kind + ".req", "-subj", "/CN=" + kind + "client" });
        QVERIFY(QFile::exists(work.filePath(kind + ".req")));
        const QString cert = pki.signClientRequest(readText(work.filePath(kind + ".req")), kind + "client", &error);
        QVERIFY2(!cert.isEmpty(), qPrintable(error));
        clientCerts.insert(kind, cert);
        clientKeys.insert(kind, readText(work.filePath(kind + ".key")));
    }
}

// Key direction 0 here pairs with direction 1 in configuratorProfile; tls-crypt needs no such line
// because it derives the direction from the client or server role. The cipher list includes
// AES-256-GCM, the one cipher the configurator's shape names.
QString TestOpenVpnProfileConnection::serverConfig(bool tlsAuth) const
{
    return QStringLiteral("dev tun\nproto udp\nlocal %1\nport 1194\n"
                          "topology subnet\nserver 10.214.0.0 255.255.255.0\n"
                          "dh none\nauth SHA256\ntls-version-min 1.2\n"
                          "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n"
                          "keepalive 10 60\nverb 3\n")
               .arg(OpenVpnNamespaceLab::serverAddress())
           + inlineBlock("ca", pki.caCert()) + inlineBlock("cert", pki.serverCert())
           + inlineBlock("key", pki.serverKey())
           + (tlsAuth ? QStringLiteral("key-direction 0\n") + inlineBlock("tls-auth", tlsCryptKey)
                      : inlineBlock("tls-crypt", tlsCryptKey));
}

// The shape the configurator writes for a self-hosted server, after the
// connection's own edits: tls-auth with its key direction, two DNS servers.
QString TestOpenVpnProfileConnection::configuratorProfile(const QString &cert, const QString &key) const
{
    // The placeholders are filled by number, not by position: %1 is the remote address near the
    // end and %2 the first DNS server. The test expects the summary to report that first DNS line,
    // not 1.0.0.1.
    QString profile = QStringLiteral("client\ndev tun\nproto udp\nresolv-retry infinite\nnobind\npersist-key\n"
                                     "persist-tun\n\ncipher AES-256-GCM\nauth SHA256\nverb 3\ntls-client\n"
                                     "tls-version-min 1.2\nkey-direction 1\nremote-cert-tls server\n\n"
                                     "dhcp-option DNS %2\ndhcp-option DNS 1.0.0.1\n\nremote %1 1194\n\n")
                          .arg(OpenVpnNamespaceLab::serverAddress(), OpenVpnNamespaceLab::tunnelServerAddress());
    profile += inlineBlock("ca", pki.caCert()) + inlineBlock("cert", cert) + inlineBlock("key", key)
               + inlineBlock("tls-auth", tlsCryptKey);
    // These directives follow the inline blocks, so both the check and OpenVPN have to read on
    // after the last closing tag.
    return profile + QStringLiteral("\nredirect-gateway def1 ipv6 bypass-dhcp\nblock-ipv6\n");
}

QString TestOpenVpnProfileConnection::clientProfile(const QString &cert, const QString &key) const
{
    // Directive lines end in CRLF while the inline blocks appended below end in plain LF, so the
    // profile mixes both. The verify-x509-name line demands the common name "server", which the
    // server certificate must carry for the connection to succeed.
    QString profile =
        QStringLiteral("# written by the client\r\nclient\r\ndev tun\r\nproto udp\r\nremote %1 1194 udp\r\nnobind\r\n"
                       "persist-key\r\npersist-tun\r\nremote-cert-tls server\r\nverify-x509-name server name\r\n"
                       "tls-version-min 1.2\r\nauth SHA256\r\n"
                       "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\r\nredirect-gateway def1\r\n"
                       "dhcp-option DNS %2\r\nverb 0\r\n")
            .arg(OpenVpnNamespaceLab::serverAddress(), OpenVpnNamespaceLab::tunnelServerAddress());
    profile += inlineBlock("ca", pki.caCert()) + inlineBlock("cert", cert) + inlineBlock("key", key)
               + inlineBlock("tls-crypt", tlsCryptKey);
    return profile;
}

void TestOpenVpnProfileConnection::acceptedProfileConnects_data()
{
    // The key form is the exact label of the PEM header, and it also decides which certificate and
    // which openssl options a row uses.
    QTest::addColumn<QString>("keyForm");
    QTest::addColumn<bool>("configurator");
    QTest::newRow("PRIVATE KEY") << "PRIVATE KEY" << false;
    QTest::newRow("RSA PRIVATE KEY") << "RSA PRIVATE KEY" << false;
    QTest::newRow("EC PRIVATE KEY") << "EC PRIVATE KEY" << false;
    QTest::newRow("the configurator's shape") << "PRIVATE KEY" << true;
}

void TestOpenVpnProfileConnection::acceptedProfileConnects()
{
    QFETCH(QString, keyForm);
    QFETCH(bool, configurator);

    // Both "PRIVATE KEY" and "RSA PRIVATE KEY" take the RSA pair; "EC PRIVATE KEY" takes the EC
    // pair.
    const QString kind = keyForm.startsWith(QLatin1String("EC")) ? QStringLiteral("ec") : QStringLiteral("rsa");
    const QString cert = clientCerts.value(kind);
    // Plain pkey writes PKCS#8, whose header does not name the algorithm; -traditional writes the
    // older form with RSA or EC in the header.
    const QStringList form = keyForm == QLatin1String("PRIVATE KEY") ? QStringList { "pkey" }
                                                                     : QStringList { "pkey", "-traditional" };
    const QString key = openssl(form, clientKeys.value(kind).toUtf8());
    // Proves that the conversion gave the form the row is named after; an empty result from a
    // failed openssl run also stops here.
    QVERIFY(key.startsWith(QStringLiteral("-----BEGIN %1-----").arg(keyForm)));

    const QString profile = configurator ? configuratorProfile(cert, key) : clientProfile(cert, key);
    corvel::OpenVpnProfileSummary summary;
    QVERIFY(corvel::validateOpenVpnConfig(profile, &summary));
    QCOMPARE(summary.remoteAddress, OpenVpnNamespaceLab::serverAddress());
    QCOMPARE(summary.dnsServer, OpenVpnNamespaceLab::tunnelServerAddress());

    OpenVpnNamespaceLab lab;
    QString log;
    QVERIFY2(lab.setUp(&log), qPrintable(log));
    // The server goes up before the client, and the flag that chose the profile also chooses
    // tls-auth or tls-crypt here, so the two ends match.
    QVERIFY2(lab.startServer(serverConfig(configurator), &log), qPrintable(log));
    QVERIFY2(lab.connectClient(profile, &log), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestOpenVpnProfileConnection)
#include "tst_openvpnprofileconnection.moc"
