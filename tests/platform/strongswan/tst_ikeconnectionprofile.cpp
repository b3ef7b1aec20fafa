/*
 * Checks, without a running charon, what the IKE code would hand to charon and how it reads
 * charon's log. A server and credentials go through connectionName() and loadConnMessage(), and
 * the resulting message is taken apart section by section; input that cannot make a connection
 * must yield no message. Further tables cover which server addresses are accepted and which log
 * lines count as failed authentication. The last test looks at the configuration text for our own
 * charon.
 */
#include <QTest>

#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/ikeconnectionprofile.h"
#include "platform/strongswan/ikesession.h"

using namespace corvel::platform;

namespace {

// In order: the client certificate, the list of authorities and the key's id. The first two
// reappear below as "certs" and "cacerts".
const IkeClientCredentials credentials { "client-der", { "ca-der" }, "key-id" };

} // namespace

// QFETCH and addColumn need the type known to Qt's meta-type system, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(corvel::platform::IkeClientCredentials)

class TestIkeConnectionProfile : public QObject
{
    Q_OBJECT

private slots:
    // The server and the credentials as charon's connection: all traffic,
    // IPv4 and IPv6, through the tunnel.
    void requestBecomesConnection()
    {
        const QByteArray name = IkeConnectionProfile::connectionName(7);
        QCOMPARE(name, QByteArray("kestrelyard-7"));
        const std::optional<ViciMessage> message =
            IkeConnectionProfile::loadConnMessage(name, QStringLiteral("vpn.example.net"), credentials);
        QVERIFY(message);
        QCOMPARE(message->sectionNames(), QList<QByteArray>({ "kestrelyard-7" }));
        const ViciMessage *connection = message->section("kestrelyard-7");
        // In charon's configuration, version 2 allows IKEv2 only.
        QCOMPARE(connection->value("version"), QByteArray("2"));
        QCOMPARE(connection->list("remote_addrs"), QList<QByteArray>({ "vpn.example.net" }));
        // The unspecified address of a family asks the server to assign a virtual address of that
        // family, so both IPv4 and IPv6 are requested.
        QCOMPARE(connection->list("vips"), QList<QByteArray>({ "0.0.0.0", "::" }));
        QCOMPARE(connection->list("proposals"), QList<QByteArray>({ "aes256-sha256-modp2048" }));
        QCOMPARE(connection->section("local")->value("auth"), QByteArray("pubkey"));
        QCOMPARE(connection->section("local")->list("certs"), QList<QByteArray>({ "client-der" }));
        QCOMPARE(connection->section("remote")->value("auth"), QByteArray("pubkey"));
        QCOMPARE(connection->section("remote")->list("cacerts"), QList<QByteArray>({ "ca-der" }));
        // The child has the same name as its connection, so one name derived from the id serves
        // for both.
        const ViciMessage *child = connection->section("children")->section("kestrelyard-7");
        QVERIFY(child);
        QCOMPARE(child->list("esp_proposals"), QList<QByteArray>({ "aes128gcm16-modp2048" }));
        // These two selectors cover every IPv4 and every IPv6 address, which is what sends all
        // traffic through the tunnel.
        QCOMPARE(child->list("remote_ts"), QList<QByteArray>({ "0.0.0.0/0", "::/0" }));
        // encode() gives an empty array for a message that does not fit the wire format, so this
        // shows that the message can be sent.
        QVERIFY(!message->encode().isEmpty());
    }

    void refusesWhatCannotConnect_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<IkeClientCredentials>("given");
        // A comma would make several servers out of what must be a single one.
        QTest::newRow("a list of servers") << "a.example,b.example" << credentials;
        QTest::newRow("no server") << "" << credentials;
        QTest::newRow("no certificate") << "vpn.example.net" << IkeClientCredentials {};
        // The certificate is present here, so the empty list of authorities alone has to cause the
        // refusal.
        QTest::newRow("no authority") << "vpn.example.net" << IkeClientCredentials { "client-der", {}, "id" };
    }

    void refusesWhatCannotConnect()
    {
        QFETCH(QString, server);
        QFETCH(IkeClientCredentials, given);
        QVERIFY(!IkeConnectionProfile::loadConnMessage("kestrelyard-1", server, given));
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("name") << "vpn.example.net" << true;
        QTest::newRow("IPv4") << "192.0.2.7" << true;
        QTest::newRow("IPv6") << "2001:db8::1" << true;
        QTest::newRow("empty") << "" << false;
        // From here to the wildcard, the rows hold forms that charon's remote_addrs understands as
        // several peers or any peer; a server must be exactly one.
        QTest::newRow("list") << "192.0.2.7,192.0.2.8" << false;
        QTest::newRow("range") << "192.0.2.7-192.0.2.9" << false;
        QTest::newRow("subnet") << "192.0.2.0/24" << false;
        QTest::newRow("wildcard") << "%any" << false;
        QTest::newRow("space") << "vpn example" << false;
        QTest::newRow("scoped IPv6") << "fe80::1%eth0" << false;
        // Three labels of 63, one of 57, ".net" and the three dots between the labels: 189 + 57 +
        // 4 + 3 = 253, the longest name accepted.
        QTest::newRow("a name of 253 characters") << QString(63, u'a') + '.' + QString(63, u'b') + '.' + QString(63, u'c')
                                                    + '.' + QString(57, u'd') + ".net" << true;
        // One character more makes 254. No label exceeds 63, so the total length alone is at
        // fault.
        QTest::newRow("254 characters") << QString(63, u'a') + '.' + QString(63, u'b') + '.' + QString(63, u'c') + '.'
                                        + QString(58, u'd') + ".net" << false;
        // The whole name has only 68 characters; the label of 64 is one over the limit of 63.
        QTest::newRow("label too long") << QString(64, u'a') + ".net" << false;
    }

    void serverAddresses()
    {
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QCOMPARE(IkeConnectionProfile::isServerAddress(host), accepted);
    }

    void authenticationFailuresFromCharonsLog_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("refused");
        // The accepted rows cover both directions: the server refusing our certificate, and charon
        // refusing the server's.
        QTest::newRow("server refused ours") << "received AUTHENTICATION_FAILED notify error" << true;
        QTest::newRow("unknown CA") << "no issuer certificate found for \"CN=server\"" << true;
        QTest::newRow("no trusted key") << "no trusted RSA public key found for '10.0.0.1'" << true;
        QTest::newRow("constraint") << "constraint check failed: peer not authenticated by CA 'CN=ca'" << true;
        QTest::newRow("silent server") << "giving up after 3 retransmits" << false;
        // This has the same "received ... notify error" form as the first row, so the form alone
        // must not count as an authentication failure.
        QTest::newRow("no proposal") << "received NO_PROPOSAL_CHOSEN notify error" << false;
    }

    void authenticationFailuresFromCharonsLog()
    {
        QFETCH(QString, line);
        QFETCH(bool, refused);
        // The harmless line in front shows that the telling line need not be the first one of the
        // log.
        QCOMPARE(IkeSession::isAuthenticationFailure({ QStringLiteral("initiating IKE_SA"), line }), refused);
    }

    // Our charon reads no file of the machine's and loads what the connections need.
    void charonConfiguration()
    {
        const QByteArray configuration = CharonDaemon::configuration();
        // An include statement would pull in further configuration files, so the word may not
        // occur anywhere in the text.
        QVERIFY(!configuration.contains("include"));
        // The space before and the space or newline after make this a match on the whole name: a
        // longer name that merely begins with "gcm" does not count.
        for (const char *plugin : { "kernel-libipsec", "vici", "pkcs8", "gcm", "openssl" })
            QVERIFY2(configuration.contains(QByteArray(" ") + plugin + " ") || configuration.contains(QByteArray(" ") + plugin + "\n"), plugin);
        QVERIFY(configuration.contains("socket = unix:///run/charon.vici"));
    }
};

QTEST_GUILESS_MAIN(TestIkeConnectionProfile)
#include "tst_ikeconnectionprofile.moc"
