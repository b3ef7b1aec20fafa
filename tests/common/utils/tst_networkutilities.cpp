/*
 * Pins down how NetworkUtilities reads IPv4 text and picks the interface that traffic leaves by.
 * The text cases are tables of input and expected answer. For uplinks, a row lists candidates,
 * addTo() turns them into interface rows and routes of an InMemoryRouteTable, and the lookup takes
 * that table as an argument, so the choice can be tested without touching the machine's routes.
 * The last case repeats the main choices on LinuxRouteTable, inside a network namespace that it
 * must enter before it makes links, routes or the table.
 */
#include <QTest>

#include <QtEndian>

#include <unistd.h>

#include "common/utils/networkutilities.h"
#include "platform/network/linuxroutetable.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

quint32 networkOrder(const char *address)
{
    return qToBigEndian(QHostAddress(QString::fromLatin1(address)).toIPv4Address());
}

// One default-route candidate: an interface with its route.
struct Candidate
{
    // The defaults of the other fields describe a usable default route on a hardware interface
    // that is up. Only the index has to be set, since 0 is never picked; a row then changes the
    // one property it is about.
    quint32 index = 0;
    bool hardware = true;
    quint32 routeMetric = 0;
    quint32 interfaceMetric = 0;
    quint32 type = iftype::kEthernet;
    const char *nextHop = "192.0.2.1";
    bool up = true;
    bool connected = true;
    quint8 prefixLength = 0;
    bool nextHopIsIpv4 = true;
    bool interfaceRowFails = false;
    bool ipv4RowFails = false;
};

Candidate hw(quint32 index, quint32 routeMetric, quint32 interfaceMetric = 0)
{
    return { .index = index, .hardware = true, .routeMetric = routeMetric, .interfaceMetric = interfaceMetric };
}

Candidate virt(quint32 index, quint32 routeMetric, quint32 interfaceMetric = 0)
{
    return { .index = index, .hardware = false, .routeMetric = routeMetric, .interfaceMetric = interfaceMetric };
}

// Works on its own copy, so a row can alter one field of what hw() or virt() returned within a
// single expression.
template<typename Change>
Candidate with(Candidate candidate, Change change)
{
    change(candidate);
    return candidate;
}

void addTo(InMemoryRouteTable &table, const Candidate &c)
{
    table.addInterface({ c.index, QStringLiteral("if%1").arg(c.index), c.type, c.hardware, c.up },
                       { c.index, c.interfaceMetric, c.connected });
    table.addRoute({ 0, c.prefixLength, c.nextHopIsIpv4, networkOrder(c.nextHop), c.index, c.routeMetric });
    if (c.interfaceRowFails)
        table.failInterfaceRow(c.index);
    if (c.ipv4RowFails)
        table.failIpv4InterfaceRow(c.index);
}

} // namespace

// Specialises a Qt template, so it has to stand at global scope, after the unnamed namespace has
// closed.
Q_DECLARE_METATYPE(QList<Candidate>)

class TestNetworkUtilities : public QObject
{
    Q_OBJECT
private slots:
    // The part before the slash comes back if it has exactly three dots, otherwise an empty
    // string.
    void ipv4FromCidr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("network") << "10.0.0.0/8" << "10.0.0.0";
        QTest::newRow("host") << "1.2.3.4/32" << "1.2.3.4";
        QTest::newRow("no prefix") << "192.168.1.1" << "192.168.1.1";
        QTest::newRow("two dots") << "10.0.0/8" << "";
        QTest::newRow("four dots") << "1.2.3.4.5" << "";
        QTest::newRow("empty") << "" << "";
        // Only the dots are counted.
        QTest::newRow("not checked further") << "a.b.c.d/x" << "a.b.c.d";
    }

    void ipv4FromCidr()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QCOMPARE(NetworkUtilities::ipv4FromCidr(text), address);
    }

    // A prefix that is missing, unreadable or outside 0 to 32 counts as a single host and gives
    // 255.255.255.255.
    void netmaskFromCidr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mask");
        QTest::newRow("/8") << "10.0.0.0/8" << "255.0.0.0";
        QTest::newRow("/0") << "1.2.3.4/0" << "0.0.0.0";
        QTest::newRow("/32") << "1.2.3.4/32" << "255.255.255.255";
        QTest::newRow("/24") << "192.168.1.0/24" << "255.255.255.0";
        // 23 bits are two full octets and 7 bits of the third: 128+64+32+16+8+4+2 = 254.
        QTest::newRow("/23") << "192.168.0.0/23" << "255.255.254.0";
        QTest::newRow("/1") << "0.0.0.0/1" << "128.0.0.0";
        QTest::newRow("/33") << "1.2.3.4/33" << "255.255.255.255";
        QTest::newRow("negative") << "1.2.3.4/-1" << "255.255.255.255";
        QTest::newRow("not a number") << "1.2.3.4/x" << "255.255.255.255";
        QTest::newRow("empty prefix") << "1.2.3.4/" << "255.255.255.255";
        QTest::newRow("no prefix") << "1.2.3.4" << "255.255.255.255";
        QTest::newRow("a further slash") << "10.0.0.0/16/9" << "255.255.0.0";
    }

    void netmaskFromCidr()
    {
        QFETCH(QString, text);
        QFETCH(QString, mask);
        QCOMPARE(NetworkUtilities::netmaskFromCidr(text), mask);
    }

    void isIpv4Address_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("address") << "10.0.0.1" << true;
        QTest::newRow("two dots") << "10.0.0" << false;
        QTest::newRow("four dots") << "1.2.3.4.5" << false;
        QTest::newRow("IPv6") << "::1" << false;
        // Refused although it carries an IPv4 address: only the plain dotted form counts.
        QTest::newRow("mapped IPv6") << "::ffff:1.2.3.4" << false;
        QTest::newRow("octet too big") << "1.2.3.256" << false;
        QTest::newRow("host name") << "a.b.c.d" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isIpv4Address()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(NetworkUtilities::isIpv4Address(text), expected);
    }

    void isIpv4AddressOrSubnet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("subnet") << "10.0.0.0/8" << true;
        QTest::newRow("host prefix") << "10.0.0.1/32" << true;
        QTest::newRow("zero prefix") << "0.0.0.0/0" << true;
        QTest::newRow("plain address") << "10.0.0.1" << true;
        // Stricter than netmaskFromCidr(), which turns the same prefix into a host mask instead of
        // refusing it.
        QTest::newRow("prefix 33") << "10.0.0.0/33" << false;
        QTest::newRow("negative prefix") << "10.0.0.0/-1" << false;
        QTest::newRow("empty prefix") << "10.0.0.0/" << false;
        QTest::newRow("two prefixes") << "10.0.0.0/8/1" << false;
        QTest::newRow("hex prefix") << "10.0.0.0/0x8" << false;
        QTest::newRow("bad address") << "10.0.0/8" << false;
        QTest::newRow("slash only") << "/" << false;
    }
    void isIpv4AddressOrSubnet()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(NetworkUtilities::isIpv4AddressOrSubnet(text), expected);
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("domain") << "domain" << "vpn.example.org" << true;
        QTest::newRow("domain punycode") << "domain" << "xn--80ak6aa92e.com" << true;
        QTest::newRow("domain upper case") << "domain" << "Example.org" << false;
        QTest::newRow("domain without dot") << "domain" << "localhost" << false;
        QTest::newRow("domain address") << "domain" << "10.0.0.1" << false;
        QTest::newRow("ip") << "ip" << "192.168.1.254" << true;
        QTest::newRow("ip trailing dot") << "ip" << "192.168.1.254." << false;
        QTest::newRow("ip 256") << "ip" << "192.168.1.256" << false;
        QTest::newRow("ip leading zero") << "ip" << "01.2.3.4" << false;
        QTest::newRow("subnet") << "subnet" << "10.0.0.0/24" << true;
        QTest::newRow("subnet without prefix") << "subnet" << "10.0.0.1" << true;
        QTest::newRow("subnet prefix 33") << "subnet" << "10.0.0.0/33" << false;
        QTest::newRow("subnet empty") << "subnet" << "" << false;
    }
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        if (pattern == "domain")
            QCOMPARE(NetworkUtilities::domainRegExp().exactMatch(text), expected);
        else if (pattern == "ip")
            QCOMPARE(NetworkUtilities::ipAddressRegExp().match(text).hasMatch(), expected);
        else
            QCOMPARE(NetworkUtilities::ipAddressWithSubnetRegExp().exactMatch(text), expected);
    }

    void resolveHostAddress_data()
    {
        QTest::addColumn<QString>("host");
        // Holds the acceptable answers, of which one must come back, as localhost may resolve to
        // either family. A failed lookup is a list with one empty string; an empty list would
        // contain nothing and could never pass.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("IPv4 literal") << "127.0.0.1" << QStringList { "127.0.0.1" };
        QTest::newRow("IPv6 literal") << "::1" << QStringList { "::1" };
        QTest::newRow("name") << "localhost" << QStringList { "127.0.0.1", "::1" };
        QTest::newRow("unknown name") << "no-such-host.invalid" << QStringList { "" };
        QTest::newRow("empty") << "" << QStringList { "" };
    }
    void resolveHostAddress()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, expected);
        QVERIFY2(expected.contains(NetworkUtilities::resolveHostAddress(host)), qPrintable(host));
    }

    void findDefaultUplink_data()
    {
        QTest::addColumn<QList<Candidate>>("candidates");
        QTest::addColumn<quint32>("expected");
        // Hardware comes before any metric: the virtual route sums to 5 and the hardware one to
        // 50, yet 3 wins. The next row swaps the order to show that it does not matter.
        QTest::newRow("hardware over virtual") << QList { virt(2, 5), hw(3, 40, 10) } << 3u;
        QTest::newRow("virtual never replaces hardware") << QList { hw(3, 40, 10), virt(2, 5) } << 3u;
        QTest::newRow("lowest metric sum") << QList { hw(4, 20, 10), hw(5, 10, 5) } << 5u;
        // The sums are 101 and 50, so 5 wins; the route metric alone would have picked 4.
        QTest::newRow("sum of both metrics") << QList { hw(4, 1, 100), hw(5, 50, 0) } << 5u;
        // In 32 bits 0xffffffff + 1 would wrap to 0 and beat 100, so the sum needs a wider type.
        QTest::newRow("sums do not wrap") << QList { hw(6, 0xffffffffu, 1), hw(7, 100, 0) } << 7u;
        // Both sum to 20, and the lower index wins although it is listed second.
        QTest::newRow("tie picks lower index") << QList { hw(9, 10, 10), hw(8, 15, 5) } << 8u;
        QTest::newRow("virtual only") << QList { virt(4, 20), virt(5, 10) } << 5u;
        QTest::newRow("tunnel excluded")
                << QList { with(hw(2, 1), [](Candidate &c) { c.type = iftype::kTunnel; }), hw(3, 100) } << 3u;
        QTest::newRow("loopback excluded")
                << QList { with(hw(1, 1), [](Candidate &c) { c.type = iftype::kSoftwareLoopback; }), virt(3, 100) } << 3u;
        QTest::newRow("next hop 0.0.0.0 never picked")
                << QList { with(hw(2, 1), [](Candidate &c) { c.nextHop = "0.0.0.0"; }) } << 0u;
        QTest::newRow("interface index 0 never picked") << QList { hw(0, 1) } << 0u;
        QTest::newRow("not a default route")
                << QList { with(hw(2, 1), [](Candidate &c) { c.prefixLength = 8; }), virt(3, 50) } << 3u;
        QTest::newRow("next hop not IPv4")
                << QList { with(hw(2, 1), [](Candidate &c) { c.nextHopIsIpv4 = false; }), virt(3, 50) } << 3u;
        QTest::newRow("interface down")
                << QList { with(hw(2, 1), [](Candidate &c) { c.up = false; }), virt(3, 50) } << 3u;
        QTest::newRow("IPv4 not connected")
                << QList { with(hw(2, 1), [](Candidate &c) { c.connected = false; }), virt(3, 50) } << 3u;
        // A row that cannot be read costs only its own candidate; the search goes on to the next.
        QTest::newRow("failing interface row skipped")
                << QList { with(hw(2, 1), [](Candidate &c) { c.interfaceRowFails = true; }), virt(3, 50) } << 3u;
        QTest::newRow("failing IPv4 row skipped")
                << QList { with(hw(2, 1), [](Candidate &c) { c.ipv4RowFails = true; }), virt(3, 50) } << 3u;
        QTest::newRow("no routes") << QList<Candidate> {} << 0u;
    }
    void findDefaultUplink()
    {
        QFETCH(QList<Candidate>, candidates);
        QFETCH(quint32, expected);
        InMemoryRouteTable table;
        for (const Candidate &candidate : candidates)
            addTo(table, candidate);
        const DefaultUplink uplink = NetworkUtilities::findDefaultUplink(table);
        QCOMPARE(uplink.interfaceIndex, expected);
        // Without an uplink the whole record has to be the default one, so that no next hop or
        // metric of a rejected candidate is left in it.
        if (expected == 0)
            QCOMPARE(uplink, DefaultUplink());
    }

    void findDefaultUplinkRecord()
    {
        InMemoryRouteTable table;
        addTo(table, with(hw(7, 25, 5), [](Candidate &c) { c.nextHop = "192.168.1.1"; }));
        const DefaultUplink uplink = NetworkUtilities::findDefaultUplink(table);
        QCOMPARE(uplink.interfaceIndex, 7u);
        QCOMPARE(uplink.nextHop, networkOrder("192.168.1.1"));
        QCOMPARE(uplink.routeMetric, 25u);
        QCOMPARE(uplink.interfaceMetric, 5u);
        QVERIFY(uplink.up && uplink.valid && uplink.hardware && !uplink.excluded);
    }

    void unreadableTableGivesNoUplink()
    {
        InMemoryRouteTable table;
        // This route would be picked if the table could be read, so the empty results below come
        // from the failed read.
        addTo(table, hw(2, 1));
        table.setRoutesReadable(false);
        QCOMPARE(NetworkUtilities::findDefaultUplink(table), DefaultUplink());
        QCOMPARE(NetworkUtilities::defaultGatewayAndInterface(table).first, QString());
        QVERIFY(!NetworkUtilities::defaultGatewayAndInterface(table).second.isValid());
    }

    void bestRouteInterfaceIndex_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("expected");
        QTest::newRow("longest prefix") << "10.1.2.3" << 3;
        QTest::newRow("lower metric among equal prefixes") << "10.9.9.9" << 4;
        QTest::newRow("default route") << "198.51.100.7" << 2;
        QTest::newRow("IPv6") << "2001:db8::1" << -1;
        QTest::newRow("not an address") << "" << -1;
    }
    void bestRouteInterfaceIndex()
    {
        QFETCH(QString, destination);
        QFETCH(int, expected);
        InMemoryRouteTable table;
        // No interface rows are added, so this lookup has to manage with the routes alone, unlike
        // the search for an uplink.
        table.addRoute({ 0, 0, true, networkOrder("192.0.2.1"), 2, 10 });
        table.addRoute({ networkOrder("10.0.0.0"), 8, true, 0, 5, 20 });
        table.addRoute({ networkOrder("10.0.0.0"), 8, true, 0, 4, 10 });
        table.addRoute({ networkOrder("10.1.0.0"), 16, true, 0, 3, 50 });
        QCOMPARE(NetworkUtilities::bestRouteInterfaceIndex(QHostAddress(destination), table), expected);
    }

    void bestRouteInterfaceIndexOnThisMachine()
    {
        QCOMPARE(NetworkUtilities::bestRouteInterfaceIndex(QHostAddress::LocalHost),
                 QNetworkInterface::interfaceIndexFromName("lo"));
    }

    // The real kernel table: two virtual uplinks and a tunnel with the lowest
    // metric, inside a namespace of the test's own.
    void uplinkInANetworkNamespace()
    {
        TestNetworkNamespace ns(QStringLiteral("uplink"));
        const QString error = ns.enter();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);

        // Both ends of the pair stay in this namespace, and both must be up, since one end has no
        // carrier while its peer is down.
        QVERIFY(ns.run("link add ky-a type veth peer name ky-b"));
        QVERIFY(ns.run("link set ky-a up") && ns.run("link set ky-b up") && ns.run("link set lo up"));
        QVERIFY(ns.run("addr add 10.1.0.2/24 dev ky-a") && ns.run("addr add 10.2.0.2/24 dev ky-b"));
        // The addresses had to come first: the kernel takes a gateway only if it can already reach
        // it on a link.
        QVERIFY(ns.run("route add default via 10.1.0.1 dev ky-a metric 50"));
        QVERIFY(ns.run("route add default via 10.2.0.1 dev ky-b metric 5"));
        QVERIFY(ns.openTun("ky-tun"));
        QVERIFY(ns.run("link set ky-tun up") && ns.run("addr add 10.3.0.2/24 dev ky-tun"));
        QVERIFY(ns.run("route add default via 10.3.0.1 dev ky-tun metric 1"));

        // The same table object is asked again after the routes change below, so its answers have
        // to follow the kernel's current state.
        const LinuxRouteTable table;
        const quint32 indexA = quint32(QNetworkInterface::interfaceIndexFromName("ky-a"));
        const quint32 indexB = quint32(QNetworkInterface::interfaceIndexFromName("ky-b"));
        const quint32 indexTun = quint32(QNetworkInterface::interfaceIndexFromName("ky-tun"));
        QVERIFY(indexA && indexB && indexTun);
        // With its metric of 1 the tunnel would win if it counted. Its type and its being up are
        // checked here, so that it is passed over for being a tunnel and not for being down.
        QCOMPARE(table.interfaceRow(indexTun)->type, iftype::kTunnel);
        QVERIFY(table.interfaceRow(indexTun)->operationalUp);
        QVERIFY(!table.interfaceRow(indexA)->hardware);

        DefaultUplink uplink = NetworkUtilities::findDefaultUplink(table);
        QCOMPARE(uplink.interfaceIndex, indexB);
        QCOMPARE(uplink.nextHop, networkOrder("10.2.0.1"));
        QCOMPARE(uplink.routeMetric, 5u);
        const auto [gateway, iface] = NetworkUtilities::defaultGatewayAndInterface(table);
        QCOMPARE(gateway, QStringLiteral("10.2.0.1"));
        QCOMPARE(iface.name(), QStringLiteral("ky-b"));

        // Equal metrics: the lower index wins.
        QVERIFY(ns.run("route del default via 10.2.0.1 dev ky-b metric 5"));
        // With add, the kernel would refuse a second default route of metric 50; append puts it
        // beside the one on ky-a.
        QVERIFY(ns.run("route append default via 10.2.0.1 dev ky-b metric 50"));
        uplink = NetworkUtilities::findDefaultUplink(table);
        QCOMPARE(uplink.interfaceIndex, qMin(indexA, indexB));

        QCOMPARE(NetworkUtilities::bestRouteInterfaceIndex(QHostAddress("10.1.0.77"), table), int(indexA));
        QCOMPARE(NetworkUtilities::bestRouteInterfaceIndex(QHostAddress("10.3.0.77"), table), int(indexTun));

        // No uplink once the virtual ones are gone; the tunnel never counts.
        QVERIFY(ns.run("link del ky-a"));
        // Removing one end of a veth pair removes the other too, and their routes with them. The
        // tunnel's default route is still there and must not be taken instead.
        QCOMPARE(NetworkUtilities::findDefaultUplink(table), DefaultUplink());
        QCOMPARE(NetworkUtilities::defaultGatewayAndInterface(table).first, QString());
    }
};

QTEST_GUILESS_MAIN(TestNetworkUtilities)
#include "tst_networkutilities.moc"
