/*
 * Builds a matching pair of OpenVPN configurations from one test PKI and checks that the client
 * half both passes corvel::parseUdpProfile and brings up a tunnel. The PKI is created once before
 * the test; the lab is then set up, the server started and the client connected in that order, and
 * a ping through the tunnel is the last proof. Each of these lab steps hands back a log that
 * becomes the failure message.
 */
#include "client/config/configurators/openvpnudpprofile.h"
#include "support/openvpnnamespacelab.h"
#include "support/testpki.h"

#include <QTest>
#include "tests/support/fixtureunavailable.h"

namespace {

// The content must end in a line break, or the closing tag would land on its last line. Both
// arguments go into one arg() call, so a %1 inside the content is not replaced.
QString inlineBlock(const QString &name, const QString &content)
{
    return QStringLiteral("<%1>\n%2</%1>\n").arg(name, content);
}

QString strictServerConfig(const TestPki &pki)
{
    return QStringLiteral("dev tun\nproto udp\nlocal %1\nport 1194\n"
                          "topology subnet\nserver 10.214.0.0 255.255.255.0\n"
                          "dh none\nauth SHA256\ntls-version-min 1.2\n"
                          "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n"
                          "keepalive 10 60\nverb 3\n")
               .arg(OpenVpnNamespaceLab::serverAddress())
        + inlineBlock(u"ca"_qs, pki.caCert()) + inlineBlock(u"cert"_qs, pki.serverCert())
        + inlineBlock(u"key"_qs, pki.serverKey()) + inlineBlock(u"tls-crypt"_qs, pki.staticKey());
}

// Must agree with strictServerConfig on port, auth digest, ciphers and the tls-crypt key, or the
// two ends cannot talk.
QString strictClientProfile(const TestPki &pki)
{
    return QStringLiteral("client\ndev tun\nproto udp\nremote %1 1194 udp\nnobind\npersist-key\npersist-tun\n"
                          "remote-cert-tls server\nverify-x509-name server name\ntls-version-min 1.2\nauth SHA256\n"
                          "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\nredirect-gateway def1\n"
                          "dhcp-option DNS %2\nverb 0\n")
               .arg(OpenVpnNamespaceLab::serverAddress(), OpenVpnNamespaceLab::tunnelServerAddress())
        + inlineBlock(u"ca"_qs, pki.caCert()) + inlineBlock(u"cert"_qs, pki.clientCert())
        + inlineBlock(u"key"_qs, pki.clientKey()) + inlineBlock(u"tls-crypt"_qs, pki.staticKey());
}

} // namespace

// Profiles are worth nothing unless OpenVPN itself takes them: these cases
// run a real OpenVPN 2.6 server and client in two network namespaces.
class TestOpenVpnConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString reason = OpenVpnNamespaceLab::unavailableReason();
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        QString error;
        QVERIFY2(m_pki.create(&error), qPrintable(error));
    }

    void strictUdpProfileConnects()
    {
        // One string serves the parser and the real client, so what is accepted here is exactly
        // what OpenVPN runs.
        const QString profile = strictClientProfile(m_pki);
        corvel::OpenVpnUdpProfile parsed;
        QVERIFY(corvel::parseUdpProfile(profile, &parsed));
        QCOMPARE(parsed.remoteAddress, OpenVpnNamespaceLab::serverAddress());
        QCOMPARE(parsed.dnsServer, OpenVpnNamespaceLab::tunnelServerAddress());

        OpenVpnNamespaceLab lab;
        QString log;
        QVERIFY2(lab.setUp(&log), qPrintable(log));
        QVERIFY2(lab.startServer(strictServerConfig(m_pki), &log), qPrintable(log));
        QVERIFY2(lab.connectClient(profile, &log), qPrintable(log));
        QVERIFY(lab.pingThroughTunnel());
    }

private:
    TestPki m_pki;
};

QTEST_GUILESS_MAIN(TestOpenVpnConnection)
#include "tst_openvpnconnection.moc"
