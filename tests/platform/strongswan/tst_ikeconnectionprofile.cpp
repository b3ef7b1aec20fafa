#include <QTest>

#include "platform/remoteaccess/remoteaccessrecord.h"
#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/ikeconnectionprofile.h"
#include "platform/strongswan/ikedial.h"

using namespace corvel::platform;

namespace {

// The entry the IKEv2 protocol writes for a server.
RemoteAccessEntry protocolEntry(const QString &host = QStringLiteral("vpn.example.net"))
{
    using namespace entryvalue;
    RemoteAccessEntry entry;
    entry.size = 7824;
    entry.type = kTypeVpn;
    entry.redialCount = 1;
    entry.redialPause = 60;
    entry.netProtocols = kNetProtocolsIpAndIpv6;
    entry.encryptionType = kEncryptionRequired;
    entry.localPhoneNumber = host;
    entry.deviceType = QStringLiteral("vpn");
    entry.options2 = kOption2RequireMachineCertificates;
    entry.options = kOptionRemoteDefaultGateway | kOptionRequireDataEncryption;
    entry.vpnStrategy = kStrategyIkev2Only;
    return entry;
}

const IkeClientCredentials credentials { "client-der", { "ca-der" }, "key-id" };

} // namespace

Q_DECLARE_METATYPE(corvel::platform::RemoteAccessEntry)
Q_DECLARE_METATYPE(corvel::platform::IkeClientCredentials)

class TestIkeConnectionProfile : public QObject
{
    Q_OBJECT

private slots:
    // The entry's settings and the system's IPsec parameters, as charon's connection.
    void entryBecomesConnection()
    {
        const std::optional<ViciMessage> message =
            IkeConnectionProfile::loadConnMessage(QStringLiteral("KestrelYard IKEv2"), protocolEntry(), credentials);
        QVERIFY(message);
        QCOMPARE(message->sectionNames(), QList<QByteArray>({ "kestrelyard-KestrelYard-IKEv2" }));
        const ViciMessage *connection = message->section("kestrelyard-KestrelYard-IKEv2");
        QCOMPARE(connection->value("version"), QByteArray("2"));
        QCOMPARE(connection->list("remote_addrs"), QList<QByteArray>({ "vpn.example.net" }));
        QCOMPARE(connection->list("vips"), QList<QByteArray>({ "0.0.0.0", "::" }));
        QCOMPARE(connection->list("proposals"), QList<QByteArray>({ "aes256-sha256-modp2048" }));
        QCOMPARE(connection->section("local")->value("auth"), QByteArray("pubkey"));
        QCOMPARE(connection->section("local")->list("certs"), QList<QByteArray>({ "client-der" }));
        QCOMPARE(connection->section("remote")->value("auth"), QByteArray("pubkey"));
        QCOMPARE(connection->section("remote")->list("cacerts"), QList<QByteArray>({ "ca-der" }));
        const ViciMessage *child = connection->section("children")->section("kestrelyard-KestrelYard-IKEv2");
        QVERIFY(child);
        QCOMPARE(child->list("esp_proposals"), QList<QByteArray>({ "aes128gcm16-modp2048" }));
        QCOMPARE(child->list("remote_ts"), QList<QByteArray>({ "0.0.0.0/0", "::/0" }));
        QVERIFY(!message->encode().isEmpty());
    }

    void protocolsChooseAddresses_data()
    {
        QTest::addColumn<quint32>("protocols");
        QTest::addColumn<QList<QByteArray>>("vips");
        QTest::addColumn<QList<QByteArray>>("selectors");
        QTest::newRow("IPv4 only") << 4u << QList<QByteArray> { "0.0.0.0" } << QList<QByteArray> { "0.0.0.0/0" };
        QTest::newRow("IPv6 only") << 8u << QList<QByteArray> { "::" } << QList<QByteArray> { "::/0" };
    }

    void protocolsChooseAddresses()
    {
        QFETCH(quint32, protocols);
        QFETCH(QList<QByteArray>, vips);
        QFETCH(QList<QByteArray>, selectors);
        RemoteAccessEntry entry = protocolEntry();
        entry.netProtocols = protocols;
        const ViciMessage *connection = IkeConnectionProfile::loadConnMessage("e", entry, credentials)->section("kestrelyard-e");
        QCOMPARE(connection->list("vips"), vips);
        QCOMPARE(connection->section("children")->section("kestrelyard-e")->list("remote_ts"), selectors);
    }

    void withoutDefaultGatewayOnlyTheServer()
    {
        RemoteAccessEntry entry = protocolEntry();
        entry.options = entryvalue::kOptionRequireDataEncryption;
        const ViciMessage *connection = IkeConnectionProfile::loadConnMessage("e", entry, credentials)->section("kestrelyard-e");
        QVERIFY(!connection->section("children")->section("kestrelyard-e")->list("remote_ts"));
    }

    void refusesWhatIsNotDialled_data()
    {
        QTest::addColumn<RemoteAccessEntry>("entry");
        QTest::addColumn<IkeClientCredentials>("given");
        RemoteAccessEntry notVpn = protocolEntry();
        notVpn.type = 1;
        RemoteAccessEntry otherStrategy = protocolEntry();
        otherStrategy.vpnStrategy = 5;
        RemoteAccessEntry password = protocolEntry();
        password.options2 = 0;
        RemoteAccessEntry noProtocol = protocolEntry();
        noProtocol.netProtocols = 1;
        QTest::newRow("not a VPN") << notVpn << credentials;
        QTest::newRow("not IKEv2 only") << otherStrategy << credentials;
        QTest::newRow("no machine certificate") << password << credentials;
        QTest::newRow("neither IPv4 nor IPv6") << noProtocol << credentials;
        QTest::newRow("a list of servers") << protocolEntry("a.example,b.example") << credentials;
        QTest::newRow("no certificate imported") << protocolEntry() << IkeClientCredentials {};
        QTest::newRow("no authority") << protocolEntry() << IkeClientCredentials { "client-der", {}, "id" };
    }

    void refusesWhatIsNotDialled()
    {
        QFETCH(RemoteAccessEntry, entry);
        QFETCH(IkeClientCredentials, given);
        QVERIFY(!IkeConnectionProfile::loadConnMessage("e", entry, given));
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("name") << "vpn.example.net" << true;
        QTest::newRow("IPv4") << "192.0.2.7" << true;
        QTest::newRow("IPv6") << "2001:db8::1" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("list") << "192.0.2.7,192.0.2.8" << false;
        QTest::newRow("range") << "192.0.2.7-192.0.2.9" << false;
        QTest::newRow("subnet") << "192.0.2.0/24" << false;
        QTest::newRow("wildcard") << "%any" << false;
        QTest::newRow("space") << "vpn example" << false;
        QTest::newRow("scoped IPv6") << "fe80::1%eth0" << false;
        QTest::newRow("129 characters") << QString(129, u'a') << false;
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
        QTest::newRow("server refused ours") << "received AUTHENTICATION_FAILED notify error" << true;
        QTest::newRow("unknown CA") << "no issuer certificate found for \"CN=server\"" << true;
        QTest::newRow("no trusted key") << "no trusted RSA public key found for '10.0.0.1'" << true;
        QTest::newRow("constraint") << "constraint check failed: peer not authenticated by CA 'CN=ca'" << true;
        QTest::newRow("silent server") << "giving up after 3 retransmits" << false;
        QTest::newRow("no proposal") << "received NO_PROPOSAL_CHOSEN notify error" << false;
    }

    void authenticationFailuresFromCharonsLog()
    {
        QFETCH(QString, line);
        QFETCH(bool, refused);
        QCOMPARE(IkeDial::isAuthenticationFailure({ QStringLiteral("initiating IKE_SA"), line }), refused);
    }

    void entryCrossesTheServiceBoundary()
    {
        const RemoteAccessEntry entry = protocolEntry();
        QCOMPARE(remoteAccessEntryFromMap(remoteAccessEntryToMap(entry)), entry);
    }

    void refusesMalformedEntryRecords_data()
    {
        QTest::addColumn<QVariantMap>("map");
        const QVariantMap good = remoteAccessEntryToMap(protocolEntry());
        QVariantMap missing = good;
        missing.remove("type");
        QVariantMap extra = good;
        extra.insert("script", "x");
        QVariantMap signedNumber = good;
        signedNumber.insert("type", 2);
        QVariantMap longHost = good;
        longHost.insert("localPhoneNumber", QString(129, u'a'));
        QVariantMap hostNumber = good;
        hostNumber.insert("localPhoneNumber", QVariant::fromValue<quint32>(1));
        QTest::newRow("a field missing") << missing;
        QTest::newRow("a field too many") << extra;
        QTest::newRow("a number of another type") << signedNumber;
        QTest::newRow("server too long") << longHost;
        QTest::newRow("server not a text") << hostNumber;
    }

    void refusesMalformedEntryRecords()
    {
        QFETCH(QVariantMap, map);
        QVERIFY(!remoteAccessEntryFromMap(map));
    }

    // Our charon reads no file of the machine's and loads what the dials need.
    void charonConfiguration()
    {
        const QByteArray configuration = CharonDaemon::configuration();
        QVERIFY(!configuration.contains("include"));
        for (const char *plugin : { "kernel-libipsec", "vici", "pkcs8", "gcm", "openssl" })
            QVERIFY2(configuration.contains(QByteArray(" ") + plugin + " ") || configuration.contains(QByteArray(" ") + plugin + "\n"), plugin);
        QVERIFY(configuration.contains("socket = unix:///run/charon.vici"));
    }
};

QTEST_GUILESS_MAIN(TestIkeConnectionProfile)
#include "tst_ikeconnectionprofile.moc"
