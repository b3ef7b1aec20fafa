#include <QTest>

#include "firewallfixture.h"

using namespace corvel;
using namespace corvel::firewalltest;

Q_DECLARE_METATYPE(Packet)
Q_DECLARE_METATYPE(FilterAction)
Q_DECLARE_METATYPE(EngineCall)

namespace {

constexpr quint32 kUdp = ip_protocol::kUdp;
constexpr quint32 kTcp = ip_protocol::kTcp;
constexpr quint32 kUplink = 7;
constexpr quint32 kVpnAdapter = 5;
constexpr auto kPermit = FilterAction::Permit;
constexpr auto kBlock = FilterAction::Block;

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

QByteArray appIdOf(const QString &path)
{
    return InMemoryFilterEngine(QString()).applicationId(path).value();
}

// Another program on the machine.
QByteArray otherProgram()
{
    return appIdOf(QStringLiteral("/bin/sh"));
}

QList<NetworkInterfaceRow> loopbacks()
{
    return systemLoopbackInterfaces();
}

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

void addDecisionColumns()
{
    QTest::addColumn<Packet>("packet");
    QTest::addColumn<FilterAction>("action");
    QTest::addColumn<QString>("decidedBy");
}

} // namespace

class TestFirewall : public QObject
{
    Q_OBJECT

    std::unique_ptr<FirewallFixture> m_fixture;

    Firewall &firewall()
    {
        if (!m_fixture->firewall())
            m_fixture->create();
        return *m_fixture->firewall();
    }

    void verifyDecision()
    {
        QFETCH(Packet, packet);
        QFETCH(FilterAction, action);
        QFETCH(QString, decidedBy);
        const Decision decision = m_fixture->decide(packet);
        QCOMPARE(decision.decidingFilter ? decision.decidingFilter->filter.displayName : QString(), decidedBy);
        QCOMPARE(decision.action, action);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Packet>();
        if (loopbacks().isEmpty())
            QFAIL("the machine lists no loopback interface");
    }

    void init() { m_fixture = std::make_unique<FirewallFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void createRegistersSublayersOnce()
    {
        QVERIFY(m_fixture->create());
        QCOMPARE(m_fixture->loggedCount("Initialised Sublayer:Corvel-SplitTunnel-Sublayer"), 1);
        QCOMPARE(m_fixture->loggedCount("Initialised Sublayer:Corvel-SplitTunnel-DNS-Sublayer"), 1);
        QObject parent;
        QCOMPARE(Firewall::create(&parent), m_fixture->firewall()); // one per process; the parent is ignored
        QCOMPARE(m_fixture->firewall()->parent(), nullptr);
        QCOMPARE(m_fixture->engine().openSessionCount(), 1);

        // A later run finds what the earlier one registered.
        m_fixture->destroyFirewall();
        m_fixture->replaceEngine();
        QVERIFY(m_fixture->create());
        QCOMPARE(m_fixture->loggedCount("The Sublayer Already Exists:Corvel-SplitTunnel-Sublayer"), 1);
        QCOMPARE(m_fixture->loggedCount("The Sublayer Already Exists:Corvel-SplitTunnel-DNS-Sublayer"), 1);
        QCOMPARE(m_fixture->engine().sublayers().size(), 2);
        QCOMPARE(m_fixture->engine().callCount(EngineCall::AddSublayer), 0);
    }

    void killSwitchWithoutAdapterRecords()
    {
        QVERIFY(firewall().enableKillSwitch(-1));

        const QList<quint64> blocks = firewall().peerFilterIds().value("killswitch");
        QCOMPARE(firewall().peerFilterIds().keys(), QStringList { "killswitch" });
        QCOMPARE(blocks.size(), 4);
        const int expected = 4 + 4 + 4 * int(loopbacks().size());
        QCOMPARE(firewall().activeFilterIds().size(), expected);
        QCOMPARE(m_fixture->loggedCount(QStringLiteral("Killswitch on! Rules:%1").arg(expected)), 1);
        QCOMPARE(m_fixture->loggedCount("Enabling Killswitch Using Adapter:-1"), 1);

        const QList<InstalledFilter> installed = m_fixture->engine().filters();
        QCOMPARE(installed.size(), expected + 4);
        for (const InstalledFilter &filter : installed) {
            QCOMPARE(filter.filter.sublayer, firewall_filters::baselineSublayer().key);
            const bool isBlock = filter.filter.action == FilterAction::Block;
            QCOMPARE(blocks.contains(filter.id), isBlock && filter.filter.displayName == "Block Internet");
        }
        QCOMPARE(m_fixture->loggedCount("Filter added: Block Internet:Block traffic to 0.0.0.0/0 "), 1);
        QCOMPARE(m_fixture->loggedCount("Filter added: Allow DHCP Traffic:Allow outbound DHCPv6"), 1);
        QCOMPARE(m_fixture->logged().filter("Traffic of:").size(), 0);
    }

    void killSwitchWithoutAdapterDecisions_data()
    {
        addDecisionColumns();
        const QByteArray own = appIdOf(QCoreApplication::applicationFilePath());
        const QByteArray other = otherProgram();
        const QString blockAll = "Block Internet", dns = "Block all DNS", dhcp = "Allow DHCP Traffic";

        QTest::newRow("another program's web through the uplink") << out("198.51.100.7", kTcp, 443).fromApp(other) << kBlock << blockAll;
        QTest::newRow("web over IPv6") << out("2001:db8::7", kTcp, 443).fromApp(other) << kBlock << blockAll;
        QTest::newRow("inbound connection") << in("198.51.100.7", kTcp, 22) << kBlock << blockAll;
        QTest::newRow("inbound IPv6 connection") << in("2001:db8::7", kTcp, 22) << kBlock << blockAll;
        QTest::newRow("DNS to any server") << out("203.0.113.53", kUdp, 53).fromApp(other) << kBlock << dns;
        QTest::newRow("DNS over TCP and IPv6") << out("2001:db8::53", kTcp, 53) << kBlock << dns;
        QTest::newRow("DHCPv4 discover to broadcast") << out("255.255.255.255", kUdp, 67).withLocalPort(68) << kPermit << dhcp;
        QTest::newRow("DHCPv4 offer") << in("192.0.2.1", kUdp, 67).withLocalPort(68) << kPermit << dhcp;
        QTest::newRow("DHCPv4 client to a unicast server") << out("192.0.2.1", kUdp, 67).withLocalPort(68) << kBlock << blockAll;
        QTest::newRow("DHCPv6 solicit 546 to 547") << out("ff02::1:2", kUdp, 547).withLocalPort(546) << kPermit << dhcp;
        QTest::newRow("DHCPv6 reply") << in("fe80::1", kUdp, 547).withLocalPort(546) << kPermit << dhcp;
        QTest::newRow("DHCPv4 ports over IPv6 are not DHCPv6") << out("ff02::1:2", kUdp, 67).withLocalPort(68) << kBlock << blockAll;
        // Its sockets pass only where the connection's rules let any pass.
        QTest::newRow("service's own web") << out("198.51.100.7", kTcp, 443).fromApp(own) << kBlock << blockAll;
        QTest::newRow("service's own DNS") << out("203.0.113.53", kUdp, 53).fromApp(own) << kBlock << dns;
        // Frames are no IP traffic: no rule of the kill switch meets them.
        QTest::newRow("traffic between virtual machines")
                << Packet::frame(PacketDirection::Inbound, kL2FlagVmToVm, kUplink) << kPermit << "";
        for (const NetworkInterfaceRow &row : loopbacks()) {
            const QString title = QStringLiteral("Allow Loopback traffic on device %1").arg(row.name);
            QTest::addRow("loopback %s out", qPrintable(row.name)) << out("127.0.0.1", kTcp, 8080, row.index) << kPermit << title;
            QTest::addRow("loopback %s in", qPrintable(row.name)) << in("127.0.0.1", kTcp, 8080, row.index) << kPermit << title;
            QTest::addRow("loopback %s IPv6", qPrintable(row.name)) << out("::1", kTcp, 8080, row.index) << kPermit << title;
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
        const QString adapter = "Allow usage of VPN Adapter";
        QTest::newRow("out IPv4 on the adapter") << out("198.51.100.7", kTcp, 443, kVpnAdapter) << kPermit << adapter;
        QTest::newRow("in IPv4 on the adapter") << in("198.51.100.7", kTcp, 443, kVpnAdapter) << kPermit << adapter;
        QTest::newRow("out IPv6 on the adapter") << out("2001:db8::7", kTcp, 443, kVpnAdapter) << kPermit << adapter;
        QTest::newRow("in IPv6 on the adapter") << in("2001:db8::7", kTcp, 443, kVpnAdapter) << kPermit << adapter;
        QTest::newRow("nothing blocks the uplink's web") << out("198.51.100.7", kTcp, 443) << kPermit << "";
        QTest::newRow("DNS stays blocked") << out("198.51.100.53", kUdp, 53, kVpnAdapter) << kBlock << "Block all DNS";
    }

    void killSwitchWithAdapter()
    {
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().peerFilterIds().isEmpty());
        QVERIFY(!m_fixture->installedTitles().contains("Block Internet"));
        QCOMPARE(m_fixture->installedTitles().count("Allow usage of VPN Adapter"), 4);
        verifyDecision();
    }

    void allowTrafficRanges_data()
    {
        QTest::addColumn<QStringList>("ranges");
        addDecisionColumns();
        const QString bypass = "Allow killswitch bypass traffic", blockAll = "Block Internet";

        const QStringList tenSlashEight { "10.0.0.0/8" };
        QTest::newRow("10/8: first out") << tenSlashEight << out("10.0.0.0", kTcp, 443) << kPermit << bypass;
        QTest::newRow("10/8: last in") << tenSlashEight << in("10.255.255.255", kTcp, 443) << kPermit << bypass;
        QTest::newRow("10/8: below") << tenSlashEight << out("9.255.255.255", kTcp, 443) << kBlock << blockAll;
        QTest::newRow("10/8: above") << tenSlashEight << in("11.0.0.0", kTcp, 443) << kBlock << blockAll;
        const QStringList network { "192.168.1.77/24" };
        QTest::newRow("/24 from a host: network address") << network << out("192.168.1.0", kTcp, 443) << kPermit << bypass;
        QTest::newRow("/24 from a host: last") << network << out("192.168.1.255", kTcp, 443) << kPermit << bypass;
        QTest::newRow("/24 from a host: next network") << network << out("192.168.2.0", kTcp, 443) << kBlock << blockAll;
        const QStringList host { "192.168.1.77" };
        QTest::newRow("host: itself") << host << in("192.168.1.77", kUdp, 500) << kPermit << bypass;
        QTest::newRow("host: below") << host << out("192.168.1.76", kTcp, 443) << kBlock << blockAll;
        QTest::newRow("host: above") << host << out("192.168.1.78", kTcp, 443) << kBlock << blockAll;
    }

    void allowTrafficRanges()
    {
        QFETCH(QStringList, ranges);
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().allowTrafficRanges(ranges));
        QCOMPARE(firewall().bypassFilterIds().size(), 2 * ranges.size());
        verifyDecision();
        QFETCH(Packet, packet);
        const Decision decision = m_fixture->decide(packet);
        QCOMPARE(decision.decidingFilter->filter.weight, quint8(decision.action == FilterAction::Permit ? 13 : 7));
    }

    void anotherRangeListTakesTheFirstAway()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        const int baseline = int(m_fixture->engine().filters().size());
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8", "172.16.0.0/12" }));
        QCOMPARE(m_fixture->decide(out("10.1.1.1", kTcp, 443)).action, FilterAction::Permit);

        QVERIFY(firewall().allowTrafficRanges({ "192.168.1.0/24" }));
        QCOMPARE(m_fixture->decide(out("10.1.1.1", kTcp, 443)).action, FilterAction::Block);
        QCOMPARE(m_fixture->decide(in("172.16.0.1", kTcp, 443)).action, FilterAction::Block);
        QCOMPARE(m_fixture->decide(out("192.168.1.5", kTcp, 443)).action, FilterAction::Permit);
        QCOMPARE(int(m_fixture->engine().filters().size()), baseline + 2);

        QVERIFY(firewall().allowTrafficRanges({}));
        QCOMPARE(m_fixture->decide(out("192.168.1.5", kTcp, 443)).action, FilterAction::Block);
        QVERIFY(firewall().bypassFilterIds().isEmpty());

        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8" }));
        QVERIFY(firewall().disableKillSwitch());
        QVERIFY(m_fixture->engine().filters().isEmpty());
    }

    void peerTraffic_data()
    {
        addDecisionColumns();
        const QString blockRange = "Block Internet", dnsServer = "Allow DNS-Server", excluded = "Allow Ecxlude route";
        QTest::newRow("DNS to the peer's server") << out("192.0.2.53", kUdp, 53) << kPermit << dnsServer;
        QTest::newRow("DNS answer from the peer's server") << in("192.0.2.53", kTcp, 53) << kPermit << dnsServer;
        QTest::newRow("DNS to another server") << out("203.0.113.53", kUdp, 53) << kBlock << "Block all DNS";
        QTest::newRow("web to another port of the DNS server") << out("192.0.2.53", kTcp, 443) << kBlock << blockRange;
        QTest::newRow("the VPN server is excluded") << out("203.0.113.10", kUdp, 1194) << kPermit << excluded;
        QTest::newRow("an excluded range") << in("198.51.100.200", kTcp, 443) << kPermit << excluded;
        QTest::newRow("outside the excluded range") << out("198.51.101.1", kTcp, 443) << kBlock << blockRange;
        QTest::newRow("next to the VPN server") << out("203.0.113.11", kTcp, 443) << kBlock << blockRange;
        QTest::newRow("IPv6 through the uplink") << out("2001:db8::7", kTcp, 443) << kBlock << blockRange;
        QTest::newRow("through the VPN adapter") << out("203.0.113.11", kTcp, 443, kVpnAdapter) << kPermit
                                                 << "Allow usage of VPN Adapter";
    }

    void peerTraffic()
    {
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().enablePeerTraffic(peerConfig()));
        // Two ranges, one DNS server, two excluded entries, two filters each.
        QCOMPARE(firewall().peerFilterIds().value("openvpn").size(), 10);
        QCOMPARE(m_fixture->installedTitles().count("Allow DNS-Server"), 2);
        QCOMPARE(m_fixture->installedTitles().count("Allow extra IPv6 DNS-Server"), 0);
        for (const InstalledFilter &filter : m_fixture->engine().filters()) {
            if (filter.filter.displayName == "Block Internet")
                QCOMPARE(filter.filter.weight, quint8(0));
        }
        QCOMPARE(m_fixture->loggedCount("Enabling traffic for peeropenvpn"), 1);
        verifyDecision();
    }

    void dnsServerAtTheGateway()
    {
        InterfaceConfig config = peerConfig();
        config.primaryDnsServer = config.serverIpv4Gateway;
        config.secondaryDnsServer = QStringLiteral("192.0.2.54");
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().enablePeerTraffic(config));
        QCOMPARE(m_fixture->installedTitles().count("Allow DNS-Server"), 4);
        QCOMPARE(m_fixture->installedTitles().count("Allow extra IPv6 DNS-Server"), 2);
        // With no IPv6 gateway given, the extra permit is for the IPv6 null address.
        const Decision extra = m_fixture->decide(out("::", kUdp, 53));
        QCOMPARE(extra.decidingFilter->filter.displayName, QStringLiteral("Allow extra IPv6 DNS-Server"));
        QCOMPARE(m_fixture->decide(out("10.8.0.1", kUdp, 53)).action, FilterAction::Permit);
        QCOMPARE(m_fixture->decide(out("192.0.2.54", kTcp, 53)).action, FilterAction::Permit);
        QCOMPARE(m_fixture->decide(out("2001:db8::53", kUdp, 53)).action, FilterAction::Block);
    }

    void disableKillSwitchTwice()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().enablePeerTraffic(peerConfig()));
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8" }));
        QVERIFY(firewall().disableKillSwitch());
        QVERIFY(m_fixture->engine().filters().isEmpty());
        QVERIFY(firewall().activeFilterIds().isEmpty() && firewall().peerFilterIds().isEmpty());
        QVERIFY(firewall().disableKillSwitch());
        QCOMPARE(m_fixture->loggedCount("Firewall Disabled!"), 2);
        QCOMPARE(m_fixture->decide(out("198.51.100.7", kTcp, 443)).action, FilterAction::Permit);
    }

    // The firewall's filters vanish with its dynamic session, as with the process.
    void filtersEndWithTheFirewall()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        m_fixture->destroyFirewall();
        QVERIFY(m_fixture->engine().filters().isEmpty());
        QCOMPARE(m_fixture->engine().openSessionCount(), 0);
    }

    // operation: the call made after a successful create.
    void failedSteps_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<EngineCall>("call");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<int>("fallbacks");
        QTest::addColumn<QStringList>("installedAfter");

        // The kill switch goes in as one transaction: whatever step fails,
        // none of its filters stays.
        QTest::newRow("adapter: begin") << "adapter" << EngineCall::BeginTransaction << 1 << 1 << QStringList();
        QTest::newRow("adapter: an add") << "adapter" << EngineCall::AddFilter << 3 << 1 << QStringList();
        QTest::newRow("adapter: DHCP add") << "adapter" << EngineCall::AddFilter << 6 << 1 << QStringList();
        QTest::newRow("adapter: DNS block add") << "adapter" << EngineCall::AddFilter << 9 << 1 << QStringList();
        QTest::newRow("adapter: commit") << "adapter" << EngineCall::CommitTransaction << 1 << 0 << QStringList();
        QTest::newRow("blocks: first add") << "blocks" << EngineCall::AddFilter << 1 << 0 << QStringList();
        QTest::newRow("blocks: IPv6 add") << "blocks" << EngineCall::AddFilter << 3 << 0 << QStringList();
        // Once the blocks are in, a failure beside them leaves the blocks alone in place.
        QTest::newRow("blocks: DHCP add") << "blocks" << EngineCall::AddFilter << 6 << 0 << QStringList(4, "Block Internet");
        QTest::newRow("blocks: commit") << "blocks" << EngineCall::CommitTransaction << 1 << 0
                                        << QStringList(4, "Block Internet");
        QTest::newRow("peer: begin") << "peer" << EngineCall::BeginTransaction << 1 << 1 << QStringList();
        QTest::newRow("peer: range add") << "peer" << EngineCall::AddFilter << 2 << 1 << QStringList();
        QTest::newRow("peer: DNS add") << "peer" << EngineCall::AddFilter << 5 << 1 << QStringList();
        QTest::newRow("peer: commit") << "peer" << EngineCall::CommitTransaction << 1 << 1 << QStringList();
        QTest::newRow("ranges: add") << "ranges" << EngineCall::AddFilter << 2 << 1 << QStringList();
        QTest::newRow("ranges: commit") << "ranges" << EngineCall::CommitTransaction << 1 << 1 << QStringList();
        QTest::newRow("disable: begin") << "disable" << EngineCall::BeginTransaction << 1 << 0
                                        << QStringList(2, "Allow killswitch bypass traffic");
        QTest::newRow("disable: commit") << "disable" << EngineCall::CommitTransaction << 1 << 0
                                         << QStringList(2, "Allow killswitch bypass traffic");
    }

    void failedSteps()
    {
        QFETCH(QString, operation);
        QFETCH(EngineCall, call);
        QFETCH(int, occurrence);
        QFETCH(int, fallbacks);
        QFETCH(QStringList, installedAfter);
        Firewall &fw = firewall();
        if (operation == "disable")
            QVERIFY(fw.allowTrafficRanges({ "10.0.0.0/8" }));

        m_fixture->engine().failCall(call, occurrence);
        bool result = true;
        if (operation == "adapter")
            result = fw.enableKillSwitch(int(kVpnAdapter));
        else if (operation == "blocks")
            result = fw.enableKillSwitch(-1);
        else if (operation == "peer")
            result = fw.enablePeerTraffic(peerConfig());
        else if (operation == "ranges")
            result = fw.allowTrafficRanges({ "10.0.0.0/8", "192.168.0.0/16" });
        else if (operation == "disable")
            result = fw.disableKillSwitch();

        QVERIFY(!result);
        QCOMPARE(m_fixture->fallbacks(), fallbacks);
        QCOMPARE(m_fixture->installedTitles(), installedAfter);
        if (operation == "blocks")
            QCOMPARE(fw.peerFilterIds().value("killswitch").size(), installedAfter.size());
        if (operation == "disable")
            QCOMPARE(fw.bypassFilterIds().size(), 2);
        // Nothing is left half-open: the next call works.
        m_fixture->engine().clearFailures();
        QVERIFY(fw.disableKillSwitch());
        QVERIFY(m_fixture->engine().filters().isEmpty());
    }

    // Block-everything takes the place of a tunnel's exceptions in one
    // transaction; a refused add leaves the earlier table as it was.
    void blockEverythingInstead()
    {
        QVERIFY(firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(firewall().enablePeerTraffic(peerConfig()));
        QVERIFY(firewall().allowTrafficRanges({ "10.0.0.0/8" }));
        const QList<InstalledFilter> before = m_fixture->engine().filters();

        m_fixture->engine().failCall(EngineCall::AddFilter, 2);
        QVERIFY(!firewall().blockEverythingInstead());
        QCOMPARE(m_fixture->engine().filters().size(), before.size());
        QCOMPARE(m_fixture->fallbacks(), 0);

        QVERIFY(firewall().blockEverythingInstead());
        for (const Packet &packet : { out("203.0.113.10", kUdp, 1194), out("10.1.2.3", kTcp, 443),
                                      out("203.0.113.11", kTcp, 443, kVpnAdapter), out("2001:db8::7", kTcp, 443) })
            QCOMPARE(m_fixture->decide(packet).action, kBlock);
        QCOMPARE(m_fixture->decide(out("255.255.255.255", kUdp, 67).withLocalPort(68)).action, kPermit);
        QVERIFY(firewall().peerFilterIds().value("openvpn").isEmpty());
        QVERIFY(firewall().bypassFilterIds().isEmpty());
        QVERIFY(firewall().disableKillSwitch());
        QVERIFY(m_fixture->engine().filters().isEmpty());
    }

    // Each change of the kill switch reaches the engine as one commit, so
    // the kernel's engine loads its table once per change.
    void oneCommitPerChange_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : { "adapter", "blocks", "block everything instead", "peer", "ranges", "disable" })
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }

    void oneCommitPerChange()
    {
        QFETCH(QString, operation);
        Firewall &fw = firewall();
        QVERIFY(fw.enableKillSwitch(int(kVpnAdapter)));
        const int commitsBefore = m_fixture->engine().callCount(EngineCall::CommitTransaction);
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
        QCOMPARE(m_fixture->engine().callCount(EngineCall::CommitTransaction) - commitsBefore, 1);
    }

    void failedStepWithoutKillSwitchRemovesFilters()
    {
        Firewall::setFallback({});
        // The DNS block's add, after the adapter's and DHCP's eight.
        m_fixture->engine().failCall(EngineCall::AddFilter, 9);
        QVERIFY(!firewall().enableKillSwitch(int(kVpnAdapter)));
        QVERIFY(m_fixture->engine().filters().isEmpty());
        QVERIFY(firewall().activeFilterIds().isEmpty());
    }

    void failedCreate_data()
    {
        QTest::addColumn<EngineCall>("call");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QString>("logged");

        QTest::newRow("dynamic session") << EngineCall::OpenSession << 1 << "Filter engine openSession (dynamic) failed:";
        QTest::newRow("set-up session") << EngineCall::OpenSession << 2 << "Filter engine openSession (set-up) failed:";
        QTest::newRow("lookup") << EngineCall::FindSublayer << 1 << "Filter engine findSublayer failed:";
        QTest::newRow("second lookup") << EngineCall::FindSublayer << 2 << "Filter engine findSublayer failed:";
        QTest::newRow("begin") << EngineCall::BeginTransaction << 1 << "Filter engine beginTransaction failed:";
        QTest::newRow("sublayer add") << EngineCall::AddSublayer << 1 << "Filter engine addSublayer failed:";
        QTest::newRow("commit") << EngineCall::CommitTransaction << 2 << "Filter engine commitTransaction failed:";
    }

    void failedCreate()
    {
        QFETCH(EngineCall, call);
        QFETCH(int, occurrence);
        QFETCH(QString, logged);

        m_fixture->engine().failCall(call, occurrence);
        QCOMPARE(m_fixture->create(), nullptr);
        QCOMPARE(m_fixture->engine().openSessionCount(), 0);
        QVERIFY2(std::any_of(m_fixture->logged().cbegin(), m_fixture->logged().cend(),
                             [&](const QString &line) { return line.startsWith(logged); }),
                 qPrintable(m_fixture->logged().join('|')));
        // Nothing was kept: the next create starts from the beginning.
        QVERIFY(m_fixture->create());
        QCOMPARE(m_fixture->engine().sublayers().size(), 2);
    }

    void unparsableRangesLeaveIpv4Alone()
    {
        QVERIFY(firewall().enableKillSwitch(-1));
        const QList<Packet> probes = { out("10.0.0.1", kTcp, 443), in("192.168.1.1", kUdp, 53),
                                       out("0.0.0.0", kTcp, 80), out("255.255.255.255", kUdp, 67).withLocalPort(68) };
        QList<FilterAction> before;
        for (const Packet &packet : probes)
            before.append(m_fixture->decide(packet).action);

        QVERIFY(firewall().allowTrafficRanges({ "not a range", "10.0.0.0/40", "", "300.1.1.1/8" }));
        for (const InstalledFilter &filter : m_fixture->engine().filters()) {
            if (firewall().bypassFilterIds().contains(filter.id))
                QVERIFY(filter.filter.layer == FilterLayer::ConnectV6 || filter.filter.layer == FilterLayer::AcceptV6);
        }
        for (int i = 0; i < probes.size(); ++i)
            QCOMPARE(m_fixture->decide(probes.at(i)).action, before.at(i));
    }

    void dnsEntryThatIsNoAddress()
    {
        InterfaceConfig config = peerConfig();
        config.allowedDnsServers = { QStringLiteral("dns.example"), QStringLiteral("192.0.2.99") };
        QVERIFY(firewall().enableKillSwitch(-1));
        QVERIFY(firewall().enablePeerTraffic(config));
        QCOMPARE(m_fixture->decide(out("192.0.2.99", kUdp, 53)).action, FilterAction::Permit);
        QCOMPARE(m_fixture->decide(out("203.0.113.53", kUdp, 53)).action, FilterAction::Block);
        QCOMPARE(m_fixture->loggedCount("Allow DNS: dns.example"), 1);
    }
};

QTEST_GUILESS_MAIN(TestFirewall)
#include "tst_firewall.moc"
