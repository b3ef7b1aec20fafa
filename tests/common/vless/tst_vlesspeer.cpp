/*
 * Tests how host names are normalised and how the one VLESS server is picked out of a
 * configuration's `outbounds`. Small builders make the JSON, and two tables run it through the two
 * searches: one accepts only IPv4 literals, the other host names as well. A search that fails must
 * return false and leave the peer empty, which is why the failing rows expect an empty address
 * and, in the IPv4 table, port 0.
 */
#include "common/vless/hostname.h"
#include "common/vless/vlesspeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using corvel::VlessPeer;

namespace {

// Address and port are QJsonValue rather than string and int so that rows can pass wrong types,
// such as the port "443" or the address 12345.
QJsonObject vlessOutbound(const QJsonValue &address, const QJsonValue &port)
{
    const QJsonObject entry{{"address", address}, {"port", port}, {"users", QJsonArray{QJsonObject{{"id", "u"}}}}};
    return QJsonObject{{"protocol", "vless"}, {"settings", QJsonObject{{"vnext", QJsonArray{entry}}}}};
}

QJsonObject document(const QJsonArray &outbounds)
{
    return QJsonObject{{"inbounds", QJsonArray{}}, {"outbounds", outbounds}};
}

// Text that does not parse gives an empty object without complaint. A row that expects failure
// would then pass for the wrong reason, so keep the JSON here well formed.
QJsonObject fromText(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestVlessPeer : public QObject
{
    Q_OBJECT

private slots:
    void normalizeHostName_data();
    void normalizeHostName();
    void ipv4Peer_data();
    void ipv4Peer();
    void anyPeer_data();
    void anyPeer();
    void nullPeerPointer();
    void failureResetsThePeer();
};

// An empty expected text means the name is refused; the function has no separate error flag.
void TestVlessPeer::normalizeHostName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mixed case, trailing dot") << "Example.COM." << "example.com";
    QTest::newRow("three labels") << "vpn-1.example.org" << "vpn-1.example.org";
    // Non-ASCII labels are turned into their ASCII form: ü leaves `bcher`, and the suffix `kva`
    // encodes the letter and its position.
    QTest::newRow("internationalised") << QString::fromUtf8("bücher.example") << "xn--bcher-kva.example";
    QTest::newRow("single label") << "localhost" << "";
    // Address literals are no host names here, so callers have to handle them separately.
    QTest::newRow("IPv4 literal") << "192.0.2.1" << "";
    QTest::newRow("IPv6 literal") << "2001:db8::1" << "";
    QTest::newRow("underscore") << "my_host.example.com" << "";
    QTest::newRow("label starts with -") << "-host.example.com" << "";
    QTest::newRow("label ends with -") << "host-.example.com" << "";
    QTest::newRow("last label digits only") << "host.123" << "";
    QTest::newRow("leading space") << " example.com" << "";
    QTest::newRow("trailing space") << "example.com " << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("empty label") << "a..example.com" << "";
    QTest::newRow("two trailing dots") << "example.com.." << "";
    QTest::newRow("64-character label") << QString(64, 'a') + ".com" << "";
    // 63 characters is the longest label DNS allows, so this row and the one before it mark both
    // sides of the limit.
    QTest::newRow("63-character label") << QString(63, 'a') + ".com" << QString(63, 'a') + ".com";
    // Each label stays within 63 characters, so only the total can be the reason for refusal: 3 ×
    // 63 + 3 dots + 61 + 3 = 256, where DNS allows 253 in written form.
    QTest::newRow("255 characters") << QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "."
                                              + QString(61, 'd') + ".xy"
                                       << "";
    // The explicit length 12 keeps what follows the NUL. Without it the text would end at `exa`,
    // which is refused anyway as a single label, and the row would test nothing new.
    QTest::newRow("NUL inside") << QString::fromLatin1("exa\0mple.com", 12) << "";
}

void TestVlessPeer::normalizeHostName()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);
    QCOMPARE(corvel::normalizeHostName(host), expected);
}

void TestVlessPeer::ipv4Peer_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    const QJsonObject freedom{{"protocol", "freedom"}};
    const QJsonObject blackhole{{"protocol", "blackhole"}};
    const QJsonObject dns{{"protocol", "dns"}};
    const QJsonObject good = vlessOutbound("203.0.113.7", 443);

    QTest::newRow("one vless") << document({good}) << true << "203.0.113.7" << 443;
    // These three protocols may stand beside the server in any position. Another one, like the
    // vmess entry further down, makes the whole search fail even though a good VLESS entry is
    // present.
    QTest::newRow("with freedom, blackhole, dns") << document({freedom, good, blackhole, dns}) << true
                                                  << "203.0.113.7" << 443;
    QTest::newRow("port 1") << document({vlessOutbound("203.0.113.7", 1)}) << true << "203.0.113.7" << 1;
    QTest::newRow("port 65535") << document({vlessOutbound("203.0.113.7", 65535)}) << true << "203.0.113.7"
                                << 65535;
    QTest::newRow("port as string") << document({vlessOutbound("203.0.113.7", "443")}) << false << "" << 0;
    // A fraction must be refused, not cut down to 443.
    QTest::newRow("port 443.5") << document({vlessOutbound("203.0.113.7", 443.5)}) << false << "" << 0;
    QTest::newRow("port 0") << document({vlessOutbound("203.0.113.7", 0)}) << false << "" << 0;
    // One above the range. Stored in 16 bits it would wrap to 0, so the range has to be checked
    // before narrowing.
    QTest::newRow("port 65536") << document({vlessOutbound("203.0.113.7", 65536)}) << false << "" << 0;
    // A default QJsonValue is null, so the entry holds a port key without a number.
    QTest::newRow("port missing") << document({vlessOutbound("203.0.113.7", QJsonValue())}) << false << "" << 0;
    QTest::newRow("second vless") << document({good, good}) << false << "" << 0;
    QTest::newRow("extra vmess") << document({good, QJsonObject{{"protocol", "vmess"}}}) << false << "" << 0;
    QTest::newRow("no vless") << document({freedom}) << false << "" << 0;
    QTest::newRow("entry not an object") << document({good, 5}) << false << "" << 0;
    QTest::newRow("protocol not a string") << document({good, QJsonObject{{"protocol", 1}}}) << false << "" << 0;
    QTest::newRow("outbounds not an array") << QJsonObject{{"outbounds", good}} << false << "" << 0;
    QTest::newRow("loopback") << document({vlessOutbound("127.0.0.1", 443)}) << false << "" << 0;
    QTest::newRow("multicast") << document({vlessOutbound("224.0.0.1", 443)}) << false << "" << 0;
    QTest::newRow("broadcast") << document({vlessOutbound("255.255.255.255", 443)}) << false << "" << 0;
    QTest::newRow("leading zero") << document({vlessOutbound("203.0.113.07", 443)}) << false << "" << 0;
    QTest::newRow("short form") << document({vlessOutbound("127.1", 443)}) << false << "" << 0;
    QTest::newRow("IPv6") << document({vlessOutbound("2001:db8::1", 443)}) << false << "" << 0;
    QTest::newRow("host name") << document({vlessOutbound("example.com", 443)}) << false << "" << 0;
    QTest::newRow("address not a string") << document({vlessOutbound(12345, 443)}) << false << "" << 0;
    // Written as text because vlessOutbound() puts just one entry into vnext. With two servers in
    // one outbound the peer is no longer unique.
    QTest::newRow("two vnext entries")
        << fromText(R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"203.0.113.7","port":1},)"
                    R"({"address":"203.0.113.8","port":1}]}}]})")
        << false << "" << 0;
    QTest::newRow("settings not an object")
        << fromText(R"({"outbounds":[{"protocol":"vless","settings":[]}]})") << false << "" << 0;
}

void TestVlessPeer::ipv4Peer()
{
    QFETCH(QJsonObject, config);
    QFETCH(bool, found);
    QFETCH(QString, address);
    QFETCH(int, port);
    VlessPeer peer;
    QCOMPARE(corvel::findUniqueVlessIpv4Peer(config, &peer), found);
    QCOMPARE(peer.address, address);
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(int(peer.port), port);
    if (found)
        QCOMPARE(peer.outbound.value("protocol").toString(), QString("vless"));
}

void TestVlessPeer::anyPeer_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("address");

    QTest::newRow("IPv4") << document({vlessOutbound("203.0.113.7", 443)}) << true << "203.0.113.7";
    // Only the returned address is normalised; the outbound keeps its own spelling, as anyPeer()
    // checks.
    QTest::newRow("host name is normalised") << document({vlessOutbound("VPN.Example.com.", 443)}) << true
                                             << "vpn.example.com";
    QTest::newRow("host name with freedom") << document({QJsonObject{{"protocol", "freedom"}},
                                                         vlessOutbound("vpn.example.com", 8443)})
                                            << true << "vpn.example.com";
    QTest::newRow("host name, bad port") << document({vlessOutbound("vpn.example.com", 0)}) << false << "";
    QTest::newRow("host name, extra vmess")
        << document({vlessOutbound("vpn.example.com", 443), QJsonObject{{"protocol", "vmess"}}}) << false << "";
    QTest::newRow("single-label host") << document({vlessOutbound("localhost", 443)}) << false << "";
    // An IPv4 literal that fails the address check must not get through afterwards as a host name.
    QTest::newRow("loopback stays refused") << document({vlessOutbound("127.0.0.1", 443)}) << false << "";
    QTest::newRow("empty outbounds") << document({}) << false << "";
    QTest::newRow("two vless") << document({vlessOutbound("a.example.com", 443), vlessOutbound("b.example.com", 443)})
                               << false << "";
}

void TestVlessPeer::anyPeer()
{
    QFETCH(QJsonObject, config);
    QFETCH(bool, found);
    QFETCH(QString, address);
    VlessPeer peer;
    QCOMPARE(corvel::findUniqueVlessPeer(config, &peer), found);
    QCOMPARE(peer.address, address);
    if (found) {
        // The outbound is handed back exactly as found, not the probe.
        const QJsonArray outbounds = config.value("outbounds").toArray();
        // Compares whole objects by value, so for `VPN.Example.com.` the returned outbound must
        // still hold the original capitals and trailing dot.
        QVERIFY(outbounds.contains(peer.outbound));
    }
}

void TestVlessPeer::nullPeerPointer()
{
    // Both searches succeed on such a configuration when given a peer, so the null pointer is the
    // only reason left for false.
    const QJsonObject config = document({vlessOutbound("203.0.113.7", 443)});
    QVERIFY(!corvel::findUniqueVlessIpv4Peer(config, nullptr));
    QVERIFY(!corvel::findUniqueVlessPeer(config, nullptr));
}

void TestVlessPeer::failureResetsThePeer()
{
    // Filled beforehand so that any field the failed search leaves untouched shows up below.
    VlessPeer peer{"198.51.100.1", 80, QJsonObject{{"x", 1}}};
    QVERIFY(!corvel::findUniqueVlessPeer(QJsonObject(), &peer));
    QVERIFY(peer.address.isEmpty());
    QCOMPARE(peer.port, quint16(0));
    QVERIFY(peer.outbound.isEmpty());
}

QTEST_APPLESS_MAIN(TestVlessPeer)
#include "tst_vlesspeer.moc"
