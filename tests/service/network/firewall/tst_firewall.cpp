/*
 * Drives a firewall over an in-memory nftables through its public calls, then checks the result
 * from two sides: the objects of the loaded table, and the rule and verdict that a made-up packet
 * meets. Each test starts with a new fixture from init(), and firewall() makes the firewall on
 * first use. Table-driven tests put a packet, a verdict and a rule name in each row, set up the
 * policy and end in verifyDecision(). The order of the calls matters, since the kill switch, the
 * peer's traffic and the allowed ranges add to one policy. Refused runs are arranged after the
 * set-up, so that they hit the change under test.
 */
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTest>

#include "firewallfixture.h"
#include "platform/network/ownsocketmark.h"

using namespace corvel;
using namespace corvel::firewalltest;

// Test columns are stored as QVariant, which takes these types only once they are declared as
// metatypes.
Q_DECLARE_METATYPE(Packet)
Q_DECLARE_METATYPE(Verdict)

namespace {

constexpr quint32 kUdp = ip_protocol::kUdp;
constexpr quint32 kTcp = ip_protocol::kTcp;
// Two different interface indexes: packets go through the uplink unless a test says otherwise, and
// the kill switch is told of the other one.
constexpr quint32 kUplink = 7;
constexpr quint32 kVpnAdapter = 5;
constexpr auto kPass = Verdict::Pass;
constexpr auto kBlock = Verdict::Block;

// The address and port are the far end's. The local port is left unset here, so rows whose rule
// asks for it, such as DHCP, add it with withLocalPort().
Packet out(const char *address, quint32 protocol, quint32 remotePort, quint32 interfaceIndex = kUplink)
{
    return Packet::ip(PacketDirection::Outbound, QHostAddress(QString::fromLatin1(address)), protocol, remotePort,
                      interfaceIndex);
}

Packet in(const char *address, quint32 protocol, quint32 remotePort, quint32 interfaceIndex = kUplink)
{
    return Packet::ip(PacketDirection::Inbound, QHostAddress(QString::fromLatin1(address)), protocol, remotePort,
                      interfaceIndex);
}

// Unlike the uplink and the VPN adapter, loopback interfaces come from the machine the test runs
// on, so their names and indexes must be looked up.
QList<QNetworkInterface> loopbacks()
{
    QList<QNetworkInterface> found;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.type() == QNetworkInterface::Loopback)
            found.append(interface);
    }
    return found;
}

// A peer that takes the whole of IPv4 and IPv6, with one DNS server, and leaves out its own server
// and one /24. It is returned by value, so a test can change its copy without touching the others.
InterfaceConfig peerConfig()
{
    InterfaceConfig config;
    config.serverPublicKey = QStringLiteral("openvpn");
    config.primaryDnsServer = QStringLiteral("192.0.2.53");
    config.serverIpv4Gateway = QStringLiteral("10.8.0.1");
    config.serverIpv4AddrIn = QStringLiteral("203.0.113.10");
    config.allowedIPAddressRanges = { CidrAddress(QHostAddress(QStringLiteral("0.0.0.0")), 0),
                                      CidrAddress(QHostAddress(QStringLiteral("::")), 0) };
    config.excludedAddresses = { QStringLiteral("203.0.113.10"), QStringLiteral("198.51.100.0/24") };
    return config;
}

// Rows must stream their values in this order. A test with a column of its own adds it before
// calling this, and then streams that value first, as allowTrafficRanges_data() does.
void addDecisionColumns()
{
    QTest::addColumn<Packet>("packet");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("decidedBy");
}

// Both ends belong to the range, so a /24 ends in .255 and a single address has the same first and
// last.
AddressRange range(const char *first, const char *last)
{
    return { QHostAddress(QString::fromLatin1(first)), QHostAddress(QString::fromLatin1(last)) };
}

// A field of the table's objects of one kind ("chain", "set"), in order.
QStringList listed(const NftablesRuleset &ruleset, const char *kind, const char *field)
{
    QStringList values;
    for (const QJsonValue &item : ruleset.objects) {
        // An object of another kind has no such key and turns into an empty object, which is
        // skipped. A matching object without the field still counts and gives an empty string,
        // which is how a chain without a hook shows up in the list.
        const QJsonObject object = item.toObject().value(kind).toObject();
        if (!object.isEmpty())
            values.append(object.value(field).toString());
    }
    return values;
}

} // namespace

// Qt Test runs the private slots as tests, once for each row of the slot of the same name ending
// in _data. The helpers stand above that section so that they are not taken for tests.
class TestFirewall : public QObject
{
    Q_OBJECT

    std::unique_ptr<FirewallFixture> m_fixture;

    // Makes the firewall on first use, and a new one after destroyFirewall(), which resets the
    // fixture's pointer. A test can therefore go on calling this across the end of one firewall
    // and the start of the next.
    Firewall &firewall()
    {
        if (!m_fixture->firewall())
            m_fixture->create();
        return *m_fixture->firewall();
    }

    // Shows what is loaded at the moment of the call. A test that compares before and after has to
    // copy it first, as refusedChanges() does.
    const NftablesRuleset &table() const { return m_fixture->nftables().ruleset(); }

    // Call this last: a failed QCOMPARE returns from this helper, not from the test that called
    // it.
    void verifyDecision()
    {
        QFETCH(Packet, packet);
        QFETCH(Verdict, verdict);
        QFETCH(QString, decidedBy);
        const Decision decision = m_fixture->decide(packet);
        // The rule is compared before the verdict, because a wrong rule says more about the cause,
        // and a right verdict may come from the wrong rule. An empty name means that no rule
        // decided the packet.
        QCOMPARE(decision.rule, decidedBy);
        QCOMPARE(decision.verdict, verdict);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Packet>();
        // A failure in initTestCase() stops the whole run. Without this check, a machine with no
        // loopback would just produce no loopback rows, and nobody would notice that those rules
        // went untested.
        if (loopbacks().isEmpty())
            QFAIL("the machine lists no loopback interface");
    }

    // This and cleanup() run around each data row, so no row sees another's table, log or fallback
    // count. The _data slots run before it and so cannot use firewall() or table().
    void init() { m_fixture = std::make_unique<FirewallFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // One firewall per process, the first caller's parent taken; it loads
    // nothing until asked.
    void createMakesOneFirewall()
    {
        QVERIFY(m_fixture->create());
        QObject parent;
        QCOMPARE(Firewall::create(&parent), m_fixture->firewall());
        // The fixture passed no parent and deletes the firewall itself. Had the second call handed
        // it to the local object, it would be deleted at the end of this test and the fixture
        // would be left with a dangling pointer.
        QCOMPARE(m_fixture->firewall()->parent(), nullptr);
        QCOMPARE(m_fixture->nftables().runCount(), 0);
        QVERIFY(m_fixture->firewall()->policy().isEmpty());
    }

    // The table in the job's terms: named sets of addresses, one
    // chain per hook (and for the machine's own traffic, one that decides DNS
    // and one that decides what would be blocked, which it jumps to; for
    // what it forwards, one that decides what would be blocked), verdicts.
    void tableShape()
    {
        // The adapter, the peer and the allowed ranges are all set, so that each kind of set has
        // something to hold before the table is listed.
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().enablePeerTraffic(peerConfig()));
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8" }));
        const QStringList chains { "output_dns", "output_blocked", "output", "input_dns", "input_blocked", "input",
                                   "forward_blocked", "forward" };
        QCOMPARE(listed(table(), "chain", "name"), chains);
        // The empty names are the chains without a hook. The kernel does not call those by itself;
        // they are reached by a jump, and they stand ahead of the chains that jump to them.
        QCOMPARE(listed(table(), "chain", "hook"), (QStringList { "", "", "output", "", "", "input", "", "forward" }));
        // A set appears only where its family has addresses. The config names IPv6 just in ::/0,
        // so there is a blocked6 but no exceptions6 or dns6. The sets of networks are missing as
        // well, because a /0 spans too many of them.
        QCOMPARE(listed(table(), "set", "name"),
                 (QStringList { "exceptions4", "local4", "dns4", "blocked4", "blocked6" }));
        // The local networks alone serve what the machine forwards.
        const QJsonObject tenSlashEight { { "prefix", QJsonObject { { "addr", "10.0.0.0" }, { "len", 8 } } } };
        QCOMPARE(table().setElements("local4"), QJsonArray { tenSlashEight });
        QCOMPARE(table().setElements("dns4"), QJsonArray { "192.0.2.53" });
        const QJsonObject everything { { "prefix", QJsonObject { { "addr", "0.0.0.0" }, { "len", 0 } } } };
        QCOMPARE(table().setElements("blocked4"), QJsonArray { everything });

        QVERIFY(firewall().blockEverythingInstead());
        // Blocking everything names no address, so the sets go while the chains keep their names
        // and order.
        QCOMPARE(listed(table(), "chain", "name"), chains);
        QCOMPARE(listed(table(), "set", "name"), QStringList());
    }

    // A set holds each address once: overlapping and neighbouring ranges
    // join, since the kernel refuses overlaps in one set; what joins into a
    // network is written as one.
    void setsJoinOverlappingRanges()
    {
        QVERIFY(firewall().allowTrafficRanges(
                { "10.0.0.0/9", "10.1.0.0/16", "10.128.0.0/9", "192.0.2.7", "192.0.2.8", "192.0.2.10" }));
        const QJsonArray joined { QJsonObject { { "prefix", QJsonObject { { "addr", "10.0.0.0" }, { "len", 8 } } } },
                                  QJsonObject { { "range", QJsonArray { "192.0.2.7", "192.0.2.8" } } }, "192.0.2.10" };
        QCOMPARE(table().setElements("exceptions4"), joined);
        // Joining happens on the way to the table; the policy still holds the six entries as they
        // were given.
        QCOMPARE(firewall().policy().allowedRanges.size(), 6);
    }

    // Before the search through the sites' ranges, a packet's far end is
    // looked up among the networks (IPv4 /16, IPv6 /32) that hold a site;
    // sites so wide that they hold thousands of networks have no such set.
    void sitesAreFoundByTheirNetworksFirst_data()
    {
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<int>("networks4");
        QTest::addColumn<QJsonArray>("firstAndLast4");
        QTest::addColumn<QJsonArray>("networks6");
        QTest::newRow("a site, and one over two networks")
                << QStringList { "10.1.2.0/24", "10.1.255.0/24", "10.2.0.0/24", "2001:db8:5::/48" }
                << 2 << QJsonArray { "10.1.0.0", "10.2.0.0" } << QJsonArray { "2001:db8::" };
        QTest::newRow("a /4 holds 4,096 networks") << QStringList { "16.0.0.0/4" } << 4096
                                                   << QJsonArray { "16.0.0.0", "31.255.0.0" } << QJsonArray();
        // A /3 has 8,192 networks in IPv4 and 2^29 in IPv6, and gets no set at all. The limit thus
        // lies at 4,096 or somewhere below 8,192.
        QTest::newRow("a /3 holds too many") << QStringList { "32.0.0.0/3", "2000::/3" } << 0
                                             << QJsonArray() << QJsonArray();
    }

    void sitesAreFoundByTheirNetworksFirst()
    {
        QFETCH(QStringList, sites);
        QFETCH(int, networks4);
        QFETCH(QJsonArray, firstAndLast4);
        QFETCH(QJsonArray, networks6);
        InterfaceConfig config = peerConfig();
        // The two /0 ranges of peerConfig() would swallow the sites under test, so they are
        // cleared first.
        config.allowedIPAddressRanges.clear();
        for (const QString &site : sites)
            config.allowedIPAddressRanges.append(CidrAddress(site));
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().enablePeerTraffic(config));
        const QJsonArray held4 = table().setElements("blockednets4");
        QCOMPARE(held4.size(), networks4);
        // Thousands of networks are not worth listing in a row. The count together with the first
        // and last element pins down a gapless run, provided that the set is in ascending order.
        if (!held4.isEmpty())
            QCOMPARE((QJsonArray { held4.first(), held4.last() }), firstAndLast4);
        QCOMPARE(table().setElements("blockednets6"), networks6);
        // The networks are just a first look. The exact ranges must be in the table in each case,
        // above all when the set of networks is left out.
        QVERIFY(!table().setElements("blocked4").isEmpty());
    }

    void killSwitchWithoutAdapterPolicy()
    {
        // An index of -1 stands for no adapter: all traffic is then blocked, DNS has its own
        // block, and no link is let through.
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().policy().blocksEverything);
        QVERIFY(firewall().policy().blocksOtherDns);
        QVERIFY(firewall().policy().tunnelLinks.isEmpty());
        // Both blocks reach the kernel in a single run, so there is no moment with one of them in
        // force and the other not.
        QCOMPARE(m_fixture->nftables().runCount(), 1);
        // loggedCount() counts messages that equal the whole text, so a change in the log's
        // wording fails here.
        QCOMPARE(m_fixture->loggedCount("Enabling Killswitch Using Adapter:-1"), 1);
    }

    void killSwitchWithoutAdapterDecisions_data()
    {
        addDecisionColumns();
        // These are the names that decide() reports for the rule that settled a packet, so they
        // have to match the firewall's own rule names.
        const QString blockAll = "everything else", dns = "other DNS", dhcp = "DHCP", dhcp6 = "DHCPv6";
        const quint32 own = ownSocketMark();

        QTest::newRow("another program's web through the uplink") << out("198.51.100.7", kTcp, 443) << kBlock << blockAll;
        QTest::newRow("web over IPv6") << out("2001:db8::7", kTcp, 443) << kBlock << blockAll;
        QTest::newRow("inbound connection") << in("198.51.100.7", kTcp, 22) << kBlock << blockAll;
        QTest::newRow("inbound IPv6 connection") << in("2001:db8::7", kTcp, 22) << kBlock << blockAll;
        // ICMP carries a type where UDP and TCP carry ports, so these packets are built
        // separately. Type 3 is IPv4's destination unreachable, type 8 an echo request, and
        // ICMPv6's type 2 is packet too big, which path MTU discovery depends on.
        const auto icmpIn = [](const char *address, quint32 type) {
            return Packet::icmp(PacketDirection::Inbound, QHostAddress(QString::fromLatin1(address)), type, kUplink);
        };
        QTest::newRow("a router's ICMP error on a packet's way") << icmpIn("198.51.100.1", 3) << kPass << "network errors";
        QTest::newRow("an ICMPv6 packet too big") << icmpIn("2001:db8::1", 2) << kPass << "network errors";
        QTest::newRow("an echo request from outside") << icmpIn("198.51.100.7", 8) << kBlock << blockAll;
        QTest::newRow("an echo request going out") << out("198.51.100.7", ip_protocol::kIcmp, 0) << kBlock << blockAll;
        // Port 53 is settled by the DNS rule ahead of the general block. The verdict is the same,
        // but the rule's name shows which of the two came first.
        QTest::newRow("DNS to any server") << out("203.0.113.53", kUdp, 53) << kBlock << dns;
        QTest::newRow("DNS over TCP and IPv6") << out("2001:db8::53", kTcp, 53) << kBlock << dns;
        // A client without an address sends from port 68 to port 67 of the broadcast address, and
        // that is the outbound form that passes. The offer comes back from the server's own
        // address, so the inbound row uses a unicast one.
        QTest::newRow("DHCPv4 discover to broadcast") << out("255.255.255.255", kUdp, 67).withLocalPort(68) << kPass << dhcp;
        QTest::newRow("DHCPv4 offer") << in("192.0.2.1", kUdp, 67).withLocalPort(68) << kPass << dhcp;
        // Same ports as the discover, but not the broadcast address. The ports alone must not open
        // a way out to arbitrary hosts.
        QTest::newRow("DHCPv4 client to a unicast server") << out("192.0.2.1", kUdp, 67).withLocalPort(68) << kBlock << blockAll;
        QTest::newRow("DHCPv6 solicit 546 to 547") << out("ff02::1:2", kUdp, 547).withLocalPort(546) << kPass << dhcp6;
        QTest::newRow("DHCPv6 reply") << in("fe80::1", kUdp, 547).withLocalPort(546) << kPass << dhcp6;
        QTest::newRow("DHCPv4 ports over IPv6 are not DHCPv6") << out("ff02::1:2", kUdp, 67).withLocalPort(68) << kBlock << blockAll;
        // Its sockets pass only where the connection's rules let any pass.
        QTest::newRow("service's own web") << out("198.51.100.7", kTcp, 443).withMark(own) << kBlock << blockAll;
        QTest::newRow("service's own DNS") << out("203.0.113.53", kUdp, 53).withMark(own) << kBlock << dns;
        // Frames are no IP traffic: no rule of the kill switch meets them.
        QTest::newRow("traffic between virtual machines") << Packet::frame(PacketDirection::Inbound, kUplink) << kPass << "";
        for (const QNetworkInterface &loopback : loopbacks()) {
            const quint32 index = quint32(loopback.index());
            // The name is kept in a variable because the addRow() calls below read it through
            // constData().
            const QByteArray name = loopback.name().toLatin1();
            QTest::addRow("loopback %s out", name.constData()) << out("127.0.0.1", kTcp, 8080, index) << kPass << "loopback";
            QTest::addRow("loopback %s in", name.constData()) << in("127.0.0.1", kTcp, 8080, index) << kPass << "loopback";
            QTest::addRow("loopback %s IPv6", name.constData()) << out("::1", kTcp, 8080, index) << kPass << "loopback";
            // Loopback is settled before DNS, so a resolver that listens on the machine itself can
            // still be asked while DNS to other servers is blocked.
            QTest::addRow("loopback %s DNS", name.constData()) << out("127.0.0.53", kUdp, 53, index) << kPass << "loopback";
        }
    }

    void killSwitchWithoutAdapterDecisions()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        verifyDecision();
    }

    void killSwitchWithAdapter_data()
    {
        addDecisionColumns();
        // Nothing is blocked yet but DNS: what passes is asked only of what
        // would be blocked.
        QTest::newRow("out IPv4 on the adapter") << out("198.51.100.7", kTcp, 443, kVpnAdapter) << kPass << "";
        QTest::newRow("in IPv4 on the adapter") << in("198.51.100.7", kTcp, 443, kVpnAdapter) << kPass << "";
        QTest::newRow("out IPv6 on the adapter") << out("2001:db8::7", kTcp, 443, kVpnAdapter) << kPass << "";
        QTest::newRow("in IPv6 on the adapter") << in("2001:db8::7", kTcp, 443, kVpnAdapter) << kPass << "";
        QTest::newRow("nothing blocks the uplink's web") << out("198.51.100.7", kTcp, 443) << kPass << "";
        // A question through the tunnel is blocked as well: naming the adapter allows no DNS
        // server. That takes enablePeerTraffic(), which brings the peer's servers.
        QTest::newRow("DNS stays blocked") << out("198.51.100.53", kUdp, 53, kVpnAdapter) << kBlock << "other DNS";
    }

    void killSwitchWithAdapter()
    {
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(!firewall().policy().blocksEverything);
        QCOMPARE(firewall().policy().tunnelLinks, QList<quint32> { kVpnAdapter });
        // Asked again, the link is named once.
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QCOMPARE(firewall().policy().tunnelLinks, QList<quint32> { kVpnAdapter });
        verifyDecision();
    }

    // A second connection's link passes beside the first one's.
    void twoTunnelLinks()
    {
        // Everything is blocked first, because the tunnel rule is asked only about what would be
        // blocked. Without this, the packets would pass with no rule named and the test could not
        // tell the links apart.
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter) + 1));
        for (const quint32 link : { kVpnAdapter, kVpnAdapter + 1 }) {
            const Decision decision = m_fixture->decide(out("198.51.100.7", kTcp, 443, link));
            QCOMPARE(decision.rule, QStringLiteral("tunnel"));
            QCOMPARE(decision.verdict, kPass);
        }
        // Naming links after the full block adds ways through it and does not lift it: the uplink
        // stays shut.
        QCOMPARE(m_fixture->decide(out("198.51.100.7", kTcp, 443)).verdict, kBlock);
    }

    void allowTrafficRanges_data()
    {
        QTest::addColumn<QStringList>("ranges");
        addDecisionColumns();
        const QString bypass = "exceptions", blockAll = "everything else";

        const QStringList tenSlashEight { "10.0.0.0/8" };
        QTest::newRow("10/8: first out") << tenSlashEight << out("10.0.0.0", kTcp, 443) << kPass << bypass;
        QTest::newRow("10/8: last in") << tenSlashEight << in("10.255.255.255", kTcp, 443) << kPass << bypass;
        QTest::newRow("10/8: below") << tenSlashEight << out("9.255.255.255", kTcp, 443) << kBlock << blockAll;
        QTest::newRow("10/8: above") << tenSlashEight << in("11.0.0.0", kTcp, 443) << kBlock << blockAll;
        // The exceptions are settled before DNS, so a server inside an allowed range can be asked
        // although no peer has named it.
        QTest::newRow("10/8: DNS inside") << tenSlashEight << out("10.1.1.1", kUdp, 53) << kPass << bypass;
        const QStringList network { "192.168.1.77/24" };
        QTest::newRow("/24 from a host: network address") << network << out("192.168.1.0", kTcp, 443) << kPass << bypass;
        QTest::newRow("/24 from a host: last") << network << out("192.168.1.255", kTcp, 443) << kPass << bypass;
        QTest::newRow("/24 from a host: next network") << network << out("192.168.2.0", kTcp, 443) << kBlock << blockAll;
        // Without a prefix length the entry means this one address, so both its neighbours stay
        // blocked.
        const QStringList host { "192.168.1.77" };
        QTest::newRow("host: itself") << host << in("192.168.1.77", kUdp, 500) << kPass << bypass;
        QTest::newRow("host: below") << host << out("192.168.1.76", kTcp, 443) << kBlock << blockAll;
        QTest::newRow("host: above") << host << out("192.168.1.78", kTcp, 443) << kBlock << blockAll;
    }

    void allowTrafficRanges()
    {
        QFETCH(QStringList, ranges);
        // Everything is blocked before the ranges are set, so that passing needs the exception and
        // the rule's name can be checked.
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().allowTrafficRanges(ranges));
        QCOMPARE(firewall().policy().allowedRanges.size(), ranges.size());
        verifyDecision();
    }

    void anotherRangeListTakesTheFirstAway()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8", "172.16.0.0/12" }));
        QCOMPARE(m_fixture->decide(out("10.1.1.1", kTcp, 443)).verdict, kPass);

        // A new list replaces the earlier one as a whole; it is not added to it. The ranges the
        // caller leaves out are blocked again at once.
        QVERIFY(firewall().allowTrafficRanges({ "192.168.1.0/24" }));
        QCOMPARE(m_fixture->decide(out("10.1.1.1", kTcp, 443)).verdict, kBlock);
        QCOMPARE(m_fixture->decide(in("172.16.0.1", kTcp, 443)).verdict, kBlock);
        QCOMPARE(m_fixture->decide(out("192.168.1.5", kTcp, 443)).verdict, kPass);
        QCOMPARE(table().setElements("exceptions4").size(), 1);

        // An empty list is a valid change that takes the last exceptions away, not a request to
        // leave them alone.
        QVERIFY(firewall().allowTrafficRanges({}));
        QCOMPARE(m_fixture->decide(out("192.168.1.5", kTcp, 443)).verdict, kBlock);
        QVERIFY(firewall().policy().allowedRanges.isEmpty());

        // Allowed ranges belong to the policy that the kill switch's disable clears, so they do
        // not keep a table loaded on their own.
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8" }));
        QVERIFY(firewall().disableKillSwitch());
        QVERIFY(table().isEmpty());
    }

    void peerTraffic_data()
    {
        addDecisionColumns();
        const QString blockRange = "blocked ranges", dnsServer = "DNS servers", excluded = "exceptions";
        // The peer's server passes for port 53 alone. The row for port 443 at the same address
        // falls through to the blocked ranges.
        QTest::newRow("DNS to the peer's server") << out("192.0.2.53", kUdp, 53) << kPass << dnsServer;
        QTest::newRow("DNS answer from the peer's server") << in("192.0.2.53", kTcp, 53) << kPass << dnsServer;
        QTest::newRow("DNS to another server") << out("203.0.113.53", kUdp, 53) << kBlock << "other DNS";
        QTest::newRow("web to another port of the DNS server") << out("192.0.2.53", kTcp, 443) << kBlock << blockRange;
        // This is the address of the tunnel's own server. Its traffic has to leave through the
        // uplink, or the tunnel could not be kept up under the kill switch.
        QTest::newRow("the VPN server is excluded") << out("203.0.113.10", kUdp, 1194) << kPass << excluded;
        QTest::newRow("an excluded range") << in("198.51.100.200", kTcp, 443) << kPass << excluded;
        QTest::newRow("outside the excluded range") << out("198.51.101.1", kTcp, 443) << kBlock << blockRange;
        // One address above the excluded server: the exception must cover a single host and not
        // the network around it.
        QTest::newRow("next to the VPN server") << out("203.0.113.11", kTcp, 443) << kBlock << blockRange;
        QTest::newRow("IPv6 through the uplink") << out("2001:db8::7", kTcp, 443) << kBlock << blockRange;
        QTest::newRow("through the VPN adapter") << out("203.0.113.11", kTcp, 443, kVpnAdapter) << kPass << "tunnel";
    }

    void peerTraffic()
    {
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().enablePeerTraffic(peerConfig()));
        // Two ranges blocked, one DNS server, two excluded entries.
        const KillSwitchPolicy &policy = firewall().policy();
        QCOMPARE(policy.blockedRanges.size(), 2);
        QCOMPARE(policy.dnsServers, QList<QHostAddress> { QHostAddress(QStringLiteral("192.0.2.53")) });
        // A plain address becomes a range with equal ends, and the /24 becomes its first and last
        // address, in the order of the config's list.
        QCOMPARE(policy.peerExceptions, (QList<AddressRange> { range("203.0.113.10", "203.0.113.10"),
                                                                range("198.51.100.0", "198.51.100.255") }));
        QCOMPARE(m_fixture->loggedCount("Enabling traffic for peeropenvpn"), 1);
        verifyDecision();
    }

    // A DNS server that is the tunnel's gateway is asked on the gateway's
    // IPv6 address too, when the peer names one.
    void dnsServerAtTheGateway()
    {
        InterfaceConfig config = peerConfig();
        config.primaryDnsServer = config.serverIpv4Gateway;
        config.secondaryDnsServer = QStringLiteral("192.0.2.54");
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().enablePeerTraffic(config));
        QCOMPARE(firewall().policy().dnsServers.size(), 2);
        QCOMPARE(m_fixture->decide(out("10.8.0.1", kUdp, 53)).verdict, kPass);
        QCOMPARE(m_fixture->decide(out("192.0.2.54", kTcp, 53)).verdict, kPass);
        QCOMPARE(m_fixture->decide(out("2001:db8::53", kUdp, 53)).verdict, kBlock);
        // The config names no IPv6 gateway yet. The missing one must not turn into the unspecified
        // address and be let through as a DNS server.
        QCOMPARE(m_fixture->decide(out("::", kUdp, 53)).verdict, kBlock);

        config.serverIpv6Gateway = QStringLiteral("fd00::1");
        // Calling this again with the changed config takes effect without disabling the kill
        // switch first.
        QVERIFY(firewall().enablePeerTraffic(config));
        const Decision extra = m_fixture->decide(out("fd00::1", kUdp, 53));
        QCOMPARE(extra.rule, QStringLiteral("DNS servers"));
        QCOMPARE(extra.verdict, kPass);
    }

    void disableKillSwitchTwice()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().enablePeerTraffic(peerConfig()));
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8" }));
        QVERIFY(firewall().disableKillSwitch());
        QVERIFY(table().isEmpty());
        QVERIFY(firewall().policy().isEmpty());
        // Disabling with nothing loaded succeeds too and logs its message again, so a caller need
        // not know whether the kill switch was on.
        QVERIFY(firewall().disableKillSwitch());
        QCOMPARE(m_fixture->loggedCount("Firewall Disabled!"), 2);
        QCOMPARE(m_fixture->decide(out("198.51.100.7", kTcp, 443)).verdict, kPass);
    }

    // The table ends with the firewall, as with the process, unless it is
    // left in place to block past it.
    void tableEndsWithTheFirewall()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        // The in-memory nftables belongs to the fixture and outlives the firewall, as the kernel's
        // tables outlive an object in the process. What is left in it here is what the destructor
        // left.
        m_fixture->destroyFirewall();
        QVERIFY(table().isEmpty());

        QVERIFY(firewall().enableKillSwitch(-1));
        // This has to come before the firewall is destroyed, since it is the destructor that would
        // otherwise take the table away.
        Firewall::leaveInstanceInPlace();
        m_fixture->destroyFirewall();
        QCOMPARE(m_fixture->decide(out("198.51.100.7", kTcp, 443)).verdict, kBlock);

        // The next one takes it over: it blocks until the start has put its
        // own policy in place and dropped what was left.
        QVERIFY(m_fixture->create());
        QCOMPARE(m_fixture->decide(out("198.51.100.7", kTcp, 443)).verdict, kBlock);
        // No policy was set since the new firewall took over, so dropping the leftovers leaves
        // nothing to load and the table ends up empty.
        QVERIFY(firewall().dropLeftovers());
        QVERIFY(table().isEmpty());
        QVERIFY(firewall().enableKillSwitch(-1));
        Firewall::leaveInstanceInPlace();
        m_fixture->destroyFirewall();
        // This time the new firewall has a policy of its own before the leftovers go. It does not
        // block everything, so while the old block remains, the web stays shut in spite of it.
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().dropLeftovers());
        // The web passes again because the inherited block is gone, while DNS is still blocked by
        // the new policy. Dropping the leftovers must not take that along.
        QCOMPARE(m_fixture->decide(out("198.51.100.7", kTcp, 443)).verdict, kPass);
        QCOMPARE(m_fixture->decide(out("198.51.100.7", kUdp, 53, kVpnAdapter)).verdict, kBlock);
    }

    // The kernel refuses the change's one batch: the table and the policy
    // stay as they were; what would open something falls back to the kill
    // switch's disable, a block is tried once more and never fallen back
    // from.
    void refusedChanges_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("always");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("fallbacks");
        // Counts the attempts, refused ones included. 2 means that a refused block was tried once
        // more; 1 means that the refusal was final.
        QTest::addColumn<int>("loads");
        QTest::newRow("adapter") << "adapter" << false << false << 1 << 1;
        QTest::newRow("blocks, refused once") << "blocks" << false << true << 0 << 2;
        QTest::newRow("blocks, refused every time") << "blocks" << true << false << 0 << 2;
        QTest::newRow("block everything instead, refused once") << "instead" << false << true << 0 << 2;
        QTest::newRow("block everything instead, refused every time") << "instead" << true << false << 0 << 2;
        QTest::newRow("peer") << "peer" << false << false << 1 << 1;
        QTest::newRow("ranges") << "ranges" << false << false << 1 << 1;
        // A refused disable is neither tried again nor handed to the fallback; the caller just
        // gets the answer.
        QTest::newRow("disable") << "disable" << false << false << 0 << 1;
    }

    void refusedChanges()
    {
        QFETCH(QString, operation);
        QFETCH(bool, always);
        Firewall &fw = firewall();
        // There has to be something to preserve: with an empty policy and table, checking that
        // they are unchanged would prove little.
        QVERIFY(fw.allowTrafficRanges({ "10.0.0.0/8" }));
        // These are copies on purpose. References would follow the change and compare equal to
        // themselves.
        const KillSwitchPolicy before = fw.policy();
        const NftablesRuleset tableBefore = table();
        const int loadsBefore = m_fixture->nftables().runCount();

        // Set after the preparing call, or that call would use up the refusal. refuseRun() turns
        // down the next run alone, so a second try gets through; refuseEveryRun() lasts until
        // clearRefusals().
        if (always)
            m_fixture->nftables().refuseEveryRun();
        else
            m_fixture->nftables().refuseRun();
        bool result = false;
        if (operation == "adapter")
            result = fw.enableKillSwitch(int(kVpnAdapter));
        else if (operation == "blocks")
            result = fw.enableKillSwitch(-1);
        else if (operation == "instead")
            result = fw.blockEverythingInstead();
        else if (operation == "peer")
            result = fw.enablePeerTraffic(peerConfig());
        else if (operation == "ranges")
            result = fw.allowTrafficRanges({ "10.0.0.0/8", "192.168.0.0/16" });
        else if (operation == "disable")
            result = fw.disableKillSwitch();

        // QTEST compares with the current row's column of that name.
        QTEST(result, "answer");
        QTEST(m_fixture->fallbacks(), "fallbacks");
        QTEST(m_fixture->nftables().runCount() - loadsBefore, "loads");
        // The fixture's fallback counts and lifts nothing, so even a refused opening leaves the
        // earlier policy and table here to be compared.
        if (!result) {
            QVERIFY(fw.policy() == before);
            QCOMPARE(table().objects, tableBefore.objects);
        } else {
            // The rows that succeed are the two blocks refused once, so success here means that
            // everything is blocked.
            QVERIFY(fw.policy().blocksEverything);
            QCOMPARE(m_fixture->decide(out("198.51.100.7", kTcp, 443)).verdict, kBlock);
        }
        // Nothing is left half-done: the next change takes.
        m_fixture->nftables().clearRefusals();
        QVERIFY(fw.disableKillSwitch());
        QVERIFY(table().isEmpty());
    }

    // Block-everything takes the place of a tunnel's exceptions in one
    // transaction; a refused one leaves the earlier table as it was.
    void blockEverythingInstead()
    {
        // The three calls fill the tunnel link, the peer's exceptions and DNS server, and the
        // allowed ranges, so that there is one opening of each kind to be closed.
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().enablePeerTraffic(peerConfig()));
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8" }));
        const NftablesRuleset before = table();

        m_fixture->nftables().refuseEveryRun();
        QVERIFY(!firewall().blockEverythingInstead());
        QCOMPARE(table().objects, before.objects);
        // A refused block must not reach the fallback, which would open the machine just when a
        // block was asked for.
        QCOMPARE(m_fixture->fallbacks(), 0);

        m_fixture->nftables().clearRefusals();
        QVERIFY(firewall().blockEverythingInstead());
        // The VPN server, the allowed range, the tunnel link and the peer's DNS server each passed
        // by a different entry before. The IPv6 packet was blocked already and has to stay so.
        for (const Packet &packet : { out("203.0.113.10", kUdp, 1194), out("10.1.2.3", kTcp, 443),
                                      out("203.0.113.11", kTcp, 443, kVpnAdapter), out("2001:db8::7", kTcp, 443),
                                      out("192.0.2.53", kUdp, 53) })
            QCOMPARE(m_fixture->decide(packet).verdict, kBlock);
        // DHCP stays open even now, since a machine that cannot get an address could not connect
        // again either.
        QCOMPARE(m_fixture->decide(out("255.255.255.255", kUdp, 67).withLocalPort(68)).verdict, kPass);
        QVERIFY(firewall().policy().peerExceptions.isEmpty());
        QVERIFY(firewall().policy().allowedRanges.isEmpty());
        QVERIFY(firewall().policy().tunnelLinks.isEmpty());
        QVERIFY(firewall().disableKillSwitch());
        QVERIFY(table().isEmpty());
    }

    // Each change of the kill switch reaches the kernel as one batch, which
    // it takes whole or not at all.
    void oneTransactionPerChange_data()
    {
        QTest::addColumn<QString>("operation");
        // The row's name is also the operation, so each text here needs its branch in the test.
        for (const char *operation : { "adapter", "blocks", "block everything instead", "peer", "ranges", "disable" })
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }

    void oneTransactionPerChange()
    {
        QFETCH(QString, operation);
        Firewall &fw = firewall();
        // Starts from a loaded table, so that each operation changes an existing one. The adapter
        // row asks for the same link a second time and still counts as one run.
        QVERIFY(fw.enableKillSwitch(int(kVpnAdapter)));
        const int loadsBefore = m_fixture->nftables().runCount();
        // An operation that matches no branch leaves this false, so a misspelt row fails and does
        // not pass unnoticed.
        bool result = false;
        if (operation == "adapter")
            result = fw.enableKillSwitch(int(kVpnAdapter));
        else if (operation == "blocks")
            result = fw.enableKillSwitch(-1);
        else if (operation == "block everything instead")
            result = fw.blockEverythingInstead();
        else if (operation == "peer")
            result = fw.enablePeerTraffic(peerConfig());
        else if (operation == "ranges")
            result = fw.allowTrafficRanges({ "10.0.0.0/8", "192.168.0.0/16" });
        else if (operation == "disable")
            result = fw.disableKillSwitch();
        QVERIFY(result);
        QCOMPARE(m_fixture->nftables().runCount() - loadsBefore, 1);
    }

    // Without a fallback set, a refused opening lifts the firewall's own table.
    void refusedOpeningWithoutAFallbackLiftsTheTable()
    {
        // Removes the counting fallback that the fixture's constructor set.
        Firewall::setFallback({});
        QVERIFY(firewall().enableKillSwitch(-1));
        // Just one run is refused. The opening uses it up, and the run that lifts the table
        // afterwards goes through.
        m_fixture->nftables().refuseRun();
        QVERIFY(!firewall().enableKillSwitch(int(kVpnAdapter)));
        // The block set before is gone too: the refused opening ends with no policy, not with the
        // earlier one as in refusedChanges().
        QVERIFY(table().isEmpty());
        QVERIFY(firewall().policy().isEmpty());
    }

    void unparsableRangesLeaveIpv4Alone()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        const QList<Packet> probes = { out("10.0.0.1", kTcp, 443), in("192.168.1.1", kUdp, 53),
                                       out("0.0.0.0", kTcp, 80), out("255.255.255.255", kUdp, 67).withLocalPort(68) };
        QList<Verdict> before;
        for (const Packet &packet : probes)
            before.append(m_fixture->decide(packet).verdict);

        // Words, a prefix longer than 32 bits, an empty text and an octet above 255. Such entries
        // are skipped and the call still succeeds, so one bad entry does not bring on the
        // fallback.
        QVERIFY(firewall().allowTrafficRanges({ "not a range", "10.0.0.0/40", "", "300.1.1.1/8" }));
        QVERIFY(firewall().policy().allowedRanges.isEmpty());
        for (int i = 0; i < probes.size(); ++i)
            QCOMPARE(m_fixture->decide(probes.at(i)).verdict, before.at(i));
    }

    void dnsEntryThatIsNoAddress()
    {
        InterfaceConfig config = peerConfig();
        // The host name is dropped without failing the call, and the entry after it still counts.
        // The primary server comes first in the policy, followed by the allowed ones.
        config.allowedDnsServers = { QStringLiteral("dns.example"), QStringLiteral("192.0.2.99") };
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().enablePeerTraffic(config));
        QCOMPARE(firewall().policy().dnsServers,
                 (QList<QHostAddress> { QHostAddress(QStringLiteral("192.0.2.53")), QHostAddress(QStringLiteral("192.0.2.99")) }));
        QCOMPARE(m_fixture->decide(out("192.0.2.99", kUdp, 53)).verdict, kPass);
        QCOMPARE(m_fixture->decide(out("203.0.113.53", kUdp, 53)).verdict, kBlock);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc is included below
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestFirewall)
#include "tst_firewall.moc"
