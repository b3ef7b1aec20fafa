/*
 * Checks that the nftables table rendered from a KillSwitchPolicy decides real traffic as
 * intended. initTestCase builds two veth pairs and their routes in a private network namespace,
 * and the policies and packets then name those links by kernel index, so they can only be built
 * after it. A rendered batch goes through the shared loader into the kernel. Its effect is read
 * back by sending a datagram and by evaluating nft's JSON listing, and both are compared with an
 * in-memory evaluation of the same batch. cleanup removes the table, so tests and data rows do not
 * see each other's rules.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/firewall/killswitchtable.h"
#include "platform/network/ownsocketmark.h"
#include "tests/doubles/platform/firewall/inmemorynftables.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

// QTest::addColumn and QFETCH carry values through QVariant, which needs these declarations for
// the types used as data columns.
Q_DECLARE_METATYPE(Packet)
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(KillSwitchPolicy)

namespace {

// The ip batch in initTestCase spells these link names out again, so a rename has to be made in
// both places.
constexpr char kUplink[] = "kyu0";
constexpr char kTunnel[] = "kyt0";

AddressRange range(const char *first, const char *last)
{
    return { QHostAddress(QString::fromLatin1(first)), QHostAddress(QString::fromLatin1(last)) };
}

// A connection's kill switch: the tunnel's link, its server, an allowed
// range, its resolver, and everything else blocked outside the tunnel.
KillSwitchPolicy connectedPolicy()
{
    KillSwitchPolicy policy;
    // The rule matches on the interface index, and if_nametoindex gives 0 for a link that does not
    // exist. The policy therefore has to be built inside the namespace, after the links are made.
    policy.tunnelLinks = { ::if_nametoindex(kTunnel) };
    policy.peerExceptions = { range("203.0.113.10", "203.0.113.10") };
    policy.allowedRanges = { range("198.51.100.0", "198.51.100.127") };
    policy.dnsServers = { QHostAddress(QStringLiteral("192.0.2.53")) };
    policy.blocksOtherDns = true;
    policy.blockedRanges = { range("0.0.0.0", "255.255.255.255"), range("::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff") };
    return policy;
}

// A split tunnel's kill switch: the sites the tunnel carries are blocked
// outside it, everything else passes.
KillSwitchPolicy sitesPolicy()
{
    KillSwitchPolicy policy;
    policy.tunnelLinks = { ::if_nametoindex(kTunnel) };
    policy.peerExceptions = { range("203.0.113.10", "203.0.113.10") };
    policy.dnsServers = { QHostAddress(QStringLiteral("192.0.2.53")) };
    policy.blocksOtherDns = true;
    policy.blockedRanges = { range("10.1.2.0", "10.1.2.255"), range("10.1.200.0", "10.2.3.255"),
                             range("2001:db8:5::", "2001:db8:5:ffff:ffff:ffff:ffff:ffff") };
    return policy;
}

// An empty string stands for a run that failed or took over 20 seconds as well as for one that
// printed nothing.
QString nft(const QStringList &arguments)
{
    ky::test::TestProcess process;
    process.start(QStringLiteral("nft"), arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString listedTable()
{
    // nft exits with an error when the table does not exist, so an empty result is how the tests
    // recognise that the table is gone.
    return nft({ "list", "table", "inet", "kestrelyard" });
}

// The kernel's own listing of the table, as a ruleset.
NftablesRuleset kernelRuleset()
{
    const QJsonDocument listed = QJsonDocument::fromJson(nft({ "-j", "list", "table", "inet", "kestrelyard" }).toUtf8());
    NftablesRuleset ruleset;
    for (const QJsonValue &item : listed.object().value("nftables").toArray()) {
        // nft adds a metainfo object that describes the listing itself; it is no part of the
        // ruleset, so the evaluator is not given it.
        if (!item.toObject().contains("metainfo"))
            ruleset.objects.append(item);
    }
    return ruleset;
}

// What the kernel does with an outbound datagram: it leaves, or the output
// hook drops it and the send fails with EPERM. (A dropped TCP SYN is no
// error of the connect, which only tries again later.)
Verdict kernelVerdict(const Packet &packet)
{
    const bool ipv4 = packet.family == PacketFamily::Ipv4;
    // The probe is UDP whatever packet.protocol says, which is why the rows that use it are all
    // UDP. It does not wait for a reply.
    const int fd = ::socket(ipv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int mark = int(packet.mark), on = 1;
    if (packet.mark)
        ::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
    // Zeroed and large enough for either family; length later tells sendto which of the two
    // address structures was filled in.
    sockaddr_storage to {};
    socklen_t length = 0;
    if (ipv4) {
        auto *address = reinterpret_cast<sockaddr_in *>(&to);
        address->sin_family = AF_INET;
        address->sin_port = htons(quint16(packet.remotePort));
        // toIPv4Address returns the address in host byte order, so it has to be swapped, while the
        // IPv6 bytes below are already in network order and are copied as they are.
        address->sin_addr.s_addr = htonl(packet.remoteAddress.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        auto *address = reinterpret_cast<sockaddr_in6 *>(&to);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(quint16(packet.remotePort));
        const Q_IPV6ADDR bytes = packet.remoteAddress.toIPv6Address();
        std::memcpy(address->sin6_addr.s6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    }
    // The namespace has no default route, so the broadcast reaches the uplink only by binding the
    // socket to that device. Without SO_BROADCAST the kernel would refuse the send with EACCES
    // before a rule saw it.
    if (packet.localPort) {
        // DHCP: from the client's port, a broadcast out of the uplink.
        sockaddr_in from {};
        from.sin_family = AF_INET;
        from.sin_port = htons(quint16(packet.localPort));
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kUplink, socklen_t(std::strlen(kUplink)));
        ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
    }
    const ssize_t sent = ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), length);
    // errno is saved at once because the close that follows may overwrite it.
    const int error = sent < 0 ? errno : 0;
    ::close(fd);
    if (error == EPERM)
        return Verdict::Block;
    // Any other errno is logged and still reads as Pass, since only EPERM stands for a drop by the
    // output hook.
    if (error != 0)
        qWarning("the probe failed otherwise: %s", std::strerror(error));
    return Verdict::Pass;
}

Packet out(const char *address, quint32 protocol, quint32 port, const char *link)
{
    return Packet::ip(PacketDirection::Outbound, QHostAddress(QString::fromLatin1(address)), protocol, port,
                      ::if_nametoindex(link));
}

} // namespace

// The kill switch's table in the kernel's nftables, in a network namespace
// of the test's own: real packets meet the rules a policy renders, the
// evaluator the tests judge tables with agrees with the kernel, and a batch
// the kernel refuses changes nothing.
class TestKillSwitchTable : public QObject
{
    Q_OBJECT

    TestNetworkNamespace space { QStringLiteral("kstable") };
    // Empty while the fixture is usable, otherwise the reason it is not. The tests look at it
    // before they touch the kernel.
    QString unavailable;
    // Made once the test is in its namespace: its socket stays in the
    // namespace it was made in.
    std::unique_ptr<LibNftablesLoader> loader;

    // The loader exists only once initTestCase has found the fixture usable, so check unavailable
    // before calling this.
    NftablesLoader &kernel() { return *loader; }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Packet>();
        // Has to come before any link, socket or nft process is made, so that these belong to the
        // test's namespace and not to the host's.
        unavailable = space.enter();
        if (unavailable.isEmpty()) {
            // Both ends of each veth pair are set up, since a link has no carrier while its peer
            // is down. nodad makes the IPv6 address usable at once instead of after duplicate
            // address detection. A new row's destination needs a route here, or its send fails for
            // want of one before it meets the rules.
            space.ipBatch("link set lo up\n"
                          "link add kyu0 type veth peer name kyu1\nlink set kyu1 up\nlink set kyu0 up\n"
                          "addr add 10.99.0.1/24 dev kyu0\naddr add 2001:db8:1::1/64 dev kyu0 nodad\n"
                          "link add kyt0 type veth peer name kyt1\nlink set kyt1 up\nlink set kyt0 up\n"
                          "addr add 10.98.0.1/24 dev kyt0\n"
                          "route add 203.0.113.0/24 dev kyu0\nroute add 198.51.100.0/24 dev kyu0\n"
                          "route add 192.0.2.0/24 dev kyu0\nroute add 2001:db8::/32 dev kyu0\n"
                          "route add 10.0.0.0/8 dev kyu0\nroute add 172.16.0.0/12 dev kyt0\n",
                          &unavailable);
        }
        if (unavailable.isEmpty() && ky::test::execute(QStringLiteral("nft"), { "list", "tables" }) != 0)
            unavailable = QStringLiteral("nft does not run");
        if (unavailable.isEmpty())
            loader = std::make_unique<LibNftablesLoader>();
    }

    void cleanup()
    {
        // Runs after each data row too. An empty policy removes the table, and this also succeeds
        // when a test has already removed it.
        if (unavailable.isEmpty())
            QVERIFY(kernel().run(nftables::replaceTable({})).ok());
    }

    // Each row: what the kernel does with a real packet under a
    // connection's table, what the tests' evaluator says of the same packet
    // against the rendered table and against the kernel's own listing, and
    // which rule decides.
    void decisionsAgreeWithTheKernel_data()
    {
        QTest::addColumn<Packet>("packet");
        QTest::addColumn<Verdict>("verdict");
        // The name of the deciding rule; an empty one means that no rule matched and the packet
        // passed by default.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<KillSwitchPolicy>("policy");
        constexpr quint32 udp = ip_protocol::kUdp;
        const auto pass = Verdict::Pass, block = Verdict::Block;
        const KillSwitchPolicy connected = connectedPolicy(), sites = sitesPolicy();
        // Together the connected rows fix the order of the rules: loopback and exceptions come
        // before the DNS rules, those before the tunnel, and the tunnel before the blocked ranges.
        // A packet that fits several rules shows which comes first.
        QTest::newRow("web outside") << out("203.0.113.80", udp, 443, kUplink) << block << "blocked ranges" << connected;
        QTest::newRow("the tunnel's server") << out("203.0.113.10", udp, 1194, kUplink) << pass << "exceptions" << connected;
        QTest::newRow("an allowed range") << out("198.51.100.7", udp, 443, kUplink) << pass << "exceptions" << connected;
        // Port 53 to an address that is not the resolver would also fit "other DNS", so this
        // passes only while the exceptions are asked earlier.
        QTest::newRow("DNS into an allowed range") << out("198.51.100.7", udp, 53, kUplink) << pass << "exceptions" << connected;
        QTest::newRow("the allowed range's first address") << out("198.51.100.0", udp, 443, kUplink) << pass << "exceptions" << connected;
        QTest::newRow("the allowed range's last address") << out("198.51.100.127", udp, 443, kUplink) << pass << "exceptions" << connected;
        QTest::newRow("just past the allowed range") << out("198.51.100.128", udp, 443, kUplink) << block << "blocked ranges" << connected;
        QTest::newRow("beside the allowed range") << out("198.51.100.200", udp, 443, kUplink) << block << "blocked ranges" << connected;
        QTest::newRow("next to the tunnel's server") << out("203.0.113.11", udp, 1194, kUplink) << block << "blocked ranges" << connected;
        QTest::newRow("DNS to the resolver") << out("192.0.2.53", udp, 53, kUplink) << pass << "DNS servers" << connected;
        QTest::newRow("DNS to another resolver") << out("192.0.2.54", udp, 53, kUplink) << block << "other DNS" << connected;
        // The resolver is let through for DNS only; on port 443 it is just another blocked
        // address.
        QTest::newRow("web to the resolver") << out("192.0.2.53", udp, 443, kUplink) << block << "blocked ranges" << connected;
        QTest::newRow("through the tunnel") << out("172.16.0.9", udp, 443, kTunnel) << pass << "tunnel" << connected;
        // Same address and link as the row above, but on port 53: being in the tunnel does not
        // excuse DNS to a server the policy does not name.
        QTest::newRow("DNS through the tunnel elsewhere") << out("172.16.0.9", udp, 53, kTunnel) << block << "other DNS" << connected;
        QTest::newRow("IPv6 outside") << out("2001:db8::80", udp, 443, kUplink) << block << "blocked ranges" << connected;
        QTest::newRow("loopback") << out("127.0.0.1", udp, 9, "lo") << pass << "loopback" << connected;
        QTest::newRow("DNS on loopback") << out("127.0.0.53", udp, 53, "lo") << pass << "loopback" << connected;
        QTest::newRow("DHCP discover") << out("255.255.255.255", udp, 67, kUplink).withLocalPort(68) << pass << "DHCP" << connected;
        // The service's mark opens nothing in this table: the packet is decided just like the
        // unmarked "web outside".
        QTest::newRow("the service's own socket outside")
                << out("203.0.113.80", udp, 443, kUplink).withMark(ownSocketMark()) << block << "blocked ranges" << connected;
        // The sites are found by their networks first, then by their ranges.
        QTest::newRow("a site") << out("10.1.2.7", udp, 443, kUplink) << block << "blocked ranges" << sites;
        QTest::newRow("beside a site in its /16") << out("10.1.3.7", udp, 443, kUplink) << pass << "" << sites;
        QTest::newRow("a site's second /16") << out("10.2.0.5", udp, 443, kUplink) << block << "blocked ranges" << sites;
        QTest::newRow("no site's /16") << out("10.3.0.1", udp, 443, kUplink) << pass << "" << sites;
        QTest::newRow("an IPv6 site") << out("2001:db8:5::9", udp, 443, kUplink) << block << "blocked ranges" << sites;
        QTest::newRow("beside the IPv6 site in its /32") << out("2001:db8:6::1", udp, 443, kUplink) << pass << ""
                                                         << sites;
        // The address passed on port 443 above; blocksOtherDns holds port 53 even where no site is
        // blocked.
        QTest::newRow("DNS beside the sites") << out("10.3.0.1", udp, 53, kUplink) << block << "other DNS" << sites;
    }

    void decisionsAgreeWithTheKernel()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(Packet, packet);
        QFETCH(Verdict, verdict);
        QFETCH(QString, rule);
        QFETCH(KillSwitchPolicy, policy);
        // One batch serves both the kernel and the in-memory evaluator, so a disagreement between
        // them cannot come from different input.
        const QByteArray batch = nftables::replaceTable(policy);
        const platform::Status loaded = kernel().run(batch);
        QVERIFY2(loaded.ok(), loaded.ok() ? "" : loaded.failure().text().c_str());
        // A send reveals only the verdict, not the rule behind it; the rule names are checked
        // through the two evaluations below.
        QCOMPARE(kernelVerdict(packet), verdict);

        InMemoryNftables rendered;
        QVERIFY(rendered.run(batch).ok());
        const Decision fromRendered = rendered.decide(packet);
        QCOMPARE(fromRendered.verdict, verdict);
        QCOMPARE(fromRendered.rule, rule);
        const Decision fromKernel = kernelRuleset().decide(packet);
        QCOMPARE(fromKernel.verdict, verdict);
        QCOMPARE(fromKernel.rule, rule);
    }

    // Named sets of addresses, an output and an input chain and those they
    // jump to; the kernel lists the allowed range and the server as the
    // set's elements.
    void theKernelHoldsTheTableAsRendered()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QVERIFY(kernel().run(nftables::replaceTable(connectedPolicy())).ok());
        const QString table = listedTable();
        for (const char *part : { "set exceptions4", "set dns4", "set blocked4", "set blocked6", "oif \"kyt0\"",
                                  "hook output", "hook input", "jump output_dns", "jump input_dns", "jump output_blocked",
                                  "jump input_blocked", "198.51.100.0/25",
                                  "203.0.113.10" })
            QVERIFY2(table.contains(QLatin1String(part)), qPrintable(table));
        // Going in, which no packet here can: the kernel's listing decides as
        // the rendered table does.
        InMemoryNftables rendered;
        QVERIFY(rendered.run(nftables::replaceTable(connectedPolicy())).ok());
        const quint32 uplink = ::if_nametoindex(kUplink);
        const auto in = [&](const char *address, quint32 protocol, quint32 port) {
            return Packet::ip(PacketDirection::Inbound, QHostAddress(QString::fromLatin1(address)), protocol, port, uplink);
        };
        const auto icmp = [&](const char *address, quint32 type) {
            return Packet::icmp(PacketDirection::Inbound, QHostAddress(QString::fromLatin1(address)), type, uplink);
        };
        // Remote peers that the outbound rows also use, a DHCP answer to local port 68, and ICMP
        // types, which IPv4 and IPv6 number separately.
        const QList<Packet> inbound { in("203.0.113.10", ip_protocol::kUdp, 1194), in("203.0.113.80", ip_protocol::kTcp, 443),
                                      in("192.0.2.53", ip_protocol::kUdp, 53), in("192.0.2.54", ip_protocol::kUdp, 53),
                                      in("192.0.2.1", ip_protocol::kUdp, 67).withLocalPort(68),
                                      icmp("198.51.100.1", 3), icmp("198.51.100.1", 8), icmp("2001:db8::1", 2),
                                      icmp("2001:db8::1", 128) };
        for (const Packet &packet : inbound) {
            const Decision kernelSays = kernelRuleset().decide(packet), renderedSays = rendered.decide(packet);
            // Only agreement is asked for here; no verdict is written down for the inbound
            // packets.
            QCOMPARE(kernelSays.verdict, renderedSays.verdict);
            QCOMPARE(kernelSays.rule, renderedSays.rule);
        }

        // The same policy again changes nothing; an empty one removes it.
        QVERIFY(kernel().run(nftables::replaceTable(connectedPolicy())).ok());
        // The text must match exactly, so a reload that added rules or set elements to the old
        // ones instead of replacing them would show.
        QCOMPARE(listedTable(), table);
        QVERIFY(kernel().run(nftables::replaceTable({})).ok());
        QVERIFY(listedTable().isEmpty());
        // Removing a table that is already gone must succeed too; cleanup relies on it after this
        // very test.
        QVERIFY(kernel().run(nftables::replaceTable({})).ok());
    }

    // A batch the kernel refuses changes nothing: the table it held stays,
    // and the failure names the call with nft's own words.
    void refusedBatchChangesNothing()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QVERIFY(kernel().run(nftables::replaceTable(connectedPolicy())).ok());
        const QString before = listedTable();
        KillSwitchPolicy everything;
        // A policy unlike the loaded one, so that a batch applied only in part would alter the
        // listing.
        everything.blocksEverything = true;
        QJsonObject batch = QJsonDocument::fromJson(nftables::replaceTable(everything)).object();
        QJsonArray commands = batch.value("nftables").toArray();
        // The impossible deletion goes last, behind commands that are valid by themselves: the
        // kernel has to undo or withhold those as well for the table to stay as it was.
        commands.append(QJsonObject { { "delete", QJsonObject { { "table", QJsonObject { { "family", "inet" },
                                                                                          { "name", "ky-never-made" } } } } } });
        // value() returned a copy of the array, so the longer one has to be put back into the
        // batch.
        batch.insert("nftables", commands);
        const platform::Status refused = kernel().run(QJsonDocument(batch).toJson(QJsonDocument::Compact));
        QVERIFY(!refused);
        QCOMPARE(refused.failure().call(), std::string("nft_run_cmd_from_buffer"));
        // The reason arrives as nft's text and not as an errno, hence the 0 here and the check of
        // peerText below.
        QCOMPARE(refused.failure().errorNumber(), 0);
        QVERIFY2(QString::fromStdString(refused.failure().peerText()).contains("No such file or directory"),
                 refused.failure().text().c_str());
        QCOMPARE(listedTable(), before);
        QCOMPARE(kernelVerdict(out("203.0.113.10", ip_protocol::kUdp, 1194, kUplink)), Verdict::Pass);
    }

    // The longest policy the kill switch takes (4,096 entries, overlapping
    // and repeated ones among them, and two tunnels' links) loads as one
    // table.
    void theLongestPolicyLoads()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        KillSwitchPolicy policy = connectedPolicy();
        policy.tunnelLinks.append(::if_nametoindex("kyt1"));
        for (int i = 0; i < 4096; ++i) {
            const QHostAddress site(quint32((10u << 24) | (quint32(i % 3000) << 8)));
            policy.peerExceptions.append({ site, QHostAddress(site.toIPv4Address() + 255 + quint32(i % 2) * 256) });
        }
        QVERIFY(kernel().run(nftables::replaceTable(policy)).ok());
        QCOMPARE(kernelVerdict(out("10.11.184.1", ip_protocol::kUdp, 443, kUplink)), Verdict::Pass);
        QCOMPARE(kernelVerdict(out("10.11.185.1", ip_protocol::kUdp, 443, kUplink)), Verdict::Block);
        QCOMPARE(kernelVerdict(out("172.16.0.9", ip_protocol::kUdp, 443, kTunnel)), Verdict::Pass);
    }
};

// A QCoreApplication is enough, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKillSwitchTable)
#include "tst_killswitchtable.moc"
