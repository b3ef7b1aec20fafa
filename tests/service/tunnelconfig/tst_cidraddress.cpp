/*
 * Checks how CidrAddress reads text, writes it back and finds the last address of a range, and
 * what a default InterfaceConfig holds. Parsing does not throw on bad text: it leaves a null
 * address and a prefix length that tells the kind of failure. The lastAddress() rows also build
 * ranges directly from an address and a number, which is how lengths outside the valid range get
 * in.
 */
#include <QTest>

#include "service/tunnelconfig/interfaceconfig.h"

using namespace corvel;

Q_DECLARE_METATYPE(corvel::CidrAddress)

class TestCidrAddress : public QObject
{
    Q_OBJECT
private slots:
    // Text without a slash is a single host, 32 bits for IPv4 and 128 for IPv6. Failures have two
    // marks: -1 for a bad suffix after the slash, kUnparsedPlainLength for text without a slash
    // that is no address.
    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("prefixLength");

        QTest::newRow("IPv4 address") << "192.168.1.7" << "192.168.1.7" << 32;
        QTest::newRow("IPv6 address") << "fd00::1" << "fd00::1" << 128;
        QTest::newRow("host bits cleared") << "10.0.0.5/8" << "10.0.0.0" << 8;
        QTest::newRow("dotted netmask") << "10.0.0.0/255.255.0.0" << "10.0.0.0" << 16;
        // The byte fd is 11111101; keeping 7 bits clears the last one and gives fc.
        QTest::newRow("IPv6 network") << "fd00::1/7" << "fc00::" << 7;
        QTest::newRow("whole IPv4 space") << "0.0.0.0/0" << "0.0.0.0" << 0;
        QTest::newRow("whole IPv6 space") << "::/0" << "::" << 0;
        QTest::newRow("length beyond IPv4") << "10.0.0.0/40" << "" << -1;
        QTest::newRow("word") << "router" << "" << CidrAddress::kUnparsedPlainLength;
        QTest::newRow("empty") << "" << "" << CidrAddress::kUnparsedPlainLength;
        QTest::newRow("suffix that is no number") << "10.0.0.0/abc" << "" << -1;
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(int, prefixLength);
        const CidrAddress cidr(text);
        // A null QHostAddress prints as an empty string, which is what the failing rows expect.
        QCOMPARE(cidr.address.toString(), address);
        QCOMPARE(cidr.prefixLength, prefixLength);
    }

    void toStringWritesAddressAndLength()
    {
        QCOMPARE(CidrAddress(QStringLiteral("10.1.2.3/24")).toString(), QStringLiteral("10.1.2.0/24"));
        // A failed parse still prints, as an empty address and the marker length, so a non-empty
        // string does not prove a valid range.
        QCOMPARE(CidrAddress(QStringLiteral("router")).toString(), QStringLiteral("/999999"));
        QCOMPARE(CidrAddress(QHostAddress()).toString(), QStringLiteral("/128"));
        QCOMPARE(CidrAddress(QStringLiteral("::/0")).toString(), QStringLiteral("::/0"));
    }

    void lastAddress_data()
    {
        QTest::addColumn<CidrAddress>("range");
        QTest::addColumn<QString>("last");

        QTest::newRow("10/8") << CidrAddress(QStringLiteral("10.0.0.0/8")) << "10.255.255.255";
        QTest::newRow("IPv4 everything") << CidrAddress(QStringLiteral("0.0.0.0/0")) << "255.255.255.255";
        QTest::newRow("one host") << CidrAddress(QStringLiteral("1.2.3.4/32")) << "1.2.3.4";
        // Seven bits leave the last bit of the first byte free. It is already set in fd, so the
        // result starts with fdff.
        QTest::newRow("fd00::/7") << CidrAddress(QStringLiteral("fd00::/7")) << "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
        QTest::newRow("IPv6 everything") << CidrAddress(QStringLiteral("::/0")) << "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
        QTest::newRow("null") << CidrAddress() << "";
        QTest::newRow("address kept as given") << CidrAddress(QHostAddress("192.168.1.77"), 24) << "192.168.1.255";
        // Lengths out of range act as the nearest valid one: -5 as 0, which fills all 32 bits, and
        // 999 as 32, which leaves the address as it is.
        QTest::newRow("negative length reads as 0") << CidrAddress(QHostAddress("10.0.0.0"), -5) << "255.255.255.255";
        QTest::newRow("IPv4 length above 32") << CidrAddress(QHostAddress("10.0.0.1"), 999) << "10.0.0.1";
        QTest::newRow("IPv6 negative length") << CidrAddress(QHostAddress("fd00::"), -1)
                                              << "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
        QTest::newRow("IPv6 length above 128") << CidrAddress(QHostAddress("fd00::1"), 131) << "fd00::1";
    }

    void lastAddress()
    {
        QFETCH(CidrAddress, range);
        QFETCH(QString, last);
        QCOMPARE(range.lastAddress().toString(), last);
    }

    void constructionAndEquality()
    {
        // A null address is not IPv4, so it gets the 128 of IPv6.
        QCOMPARE(CidrAddress(QHostAddress()).prefixLength, 128);
        QCOMPARE(CidrAddress(QHostAddress("10.0.0.1")).prefixLength, 32);
        // Equality covers the length as well as the address.
        QVERIFY(!(CidrAddress(QHostAddress("10.0.0.0"), 8) == CidrAddress(QHostAddress("10.0.0.0"), 16)));
        QVERIFY(CidrAddress(QStringLiteral("10.0.0.0/8")) == CidrAddress(QHostAddress("10.0.0.0"), 8));
    }

    void defaultInterfaceConfig()
    {
        const InterfaceConfig config;
        QCOMPARE(config.deviceMTU, 1420);
        QCOMPARE(config.serverPort, 0);
        QVERIFY(config.primaryDnsServer.isEmpty() && config.serverPublicKey.isEmpty());
        QVERIFY(config.allowedIPAddressRanges.isEmpty() && config.excludedAddresses.isEmpty());
        QVERIFY(config.vpnDisabledApps.isEmpty() && config.allowedDnsServers.isEmpty());
        QVERIFY(config.privateKey.isEmpty() && config.extraInterfaceKeys.isEmpty() && !config.carriesProxyCore);
        // The config must stay copyable and usable as a QVariant value, or this line does not
        // compile.
        QCOMPARE(QVariant::fromValue(config).value<InterfaceConfig>().deviceMTU, 1420);
    }
};

QTEST_GUILESS_MAIN(TestCidrAddress)
#include "tst_cidraddress.moc"
