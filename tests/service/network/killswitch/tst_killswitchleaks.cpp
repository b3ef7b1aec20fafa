/*
 * Runs the kill switch through named call sequences and checks, packet by packet, whether the
 * resulting rules pass or block it. The data function crosses each scenario with the probe
 * packets, giving one test row per pair, and the test body replays the scenario on a new fixture
 * before asking for a single decision. Scenarios are matched by their text and verdicts by their
 * position, so the table, the probe list and the scenario runner must be changed together.
 */
#include <QJsonArray>
#include <QNetworkInterface>
#include <QTest>

#include "killswitchfixture.h"
#include "platform/network/ownsocketmark.h"

using namespace corvel;
using namespace corvel::killswitchtest;

// QFETCH and addColumn carry values through QVariant, so both types must be known to the meta-type
// system before the test class uses them.
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(Packet)

// The promise of the kill switch as a table of traffic decisions: for each
// of the client's own call sequences, what the table does with the packets
// that matter. A Permit where Block stands is a leak.
namespace {

// One-letter names keep a row of fourteen verdicts on one line, where it can be read against the
// column heads.
constexpr auto P = Verdict::Pass;
constexpr auto B = Verdict::Block;

const QString kServer = QStringLiteral("203.0.113.10");
// Serves both as the tunnel's gateway and as dns1 in the config, which is why the resolver probe
// through the adapter is expected to pass while the tunnel is up.
const QString kGateway = QStringLiteral("10.8.0.1");
const QString kSite = QStringLiteral("198.51.100.0/24");

quint32 loopbackIndex()
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.type() == QNetworkInterface::Loopback)
            return quint32(interface.index());
    }
    // Zero is not a valid interface index, so it can stand for "none found"; initTestCase relies
    // on that.
    return 0;
}

// The address text decides the family, so the same helper builds IPv4 and IPv6 packets. The local
// port is left unset here; the DHCP probes add theirs, since they are to be recognised by both
// ends, such as 68 to 67.
Packet out(const char *address, quint32 protocol, quint32 port, quint32 interfaceIndex)
{
    return Packet::ip(PacketDirection::Outbound, QHostAddress(QString::fromLatin1(address)), protocol, port,
                      interfaceIndex);
}

// The packets, in the order of the table's columns.
struct Probe
{
    const char *name;
    Packet packet;
};

// The position in this list is the column in the verdict table. Inserting or moving a probe means
// doing the same in every row, because a mere swap keeps the length and is not noticed.
QList<Probe> probes()
{
    constexpr quint32 tcp = ip_protocol::kTcp, udp = ip_protocol::kUdp;
    return {
        { "web v4 uplink", out("203.0.113.80", tcp, 443, kUplink) },
        { "web v4 tunnel", out("203.0.113.80", tcp, 443, kVpnAdapter) },
        { "web v6 uplink", out("2001:db8::80", tcp, 443, kUplink) },
        { "web v6 tunnel", out("2001:db8::80", tcp, 443, kVpnAdapter) },
        { "DNS to the tunnel's resolver", out("10.8.0.1", udp, 53, kVpnAdapter) },
        { "DNS to another resolver, uplink", out("192.0.2.53", udp, 53, kUplink) },
        { "the VPN server, uplink", out("203.0.113.10", udp, 1194, kUplink) },
        { "DHCPv4", out("255.255.255.255", udp, 67, kUplink).withLocalPort(68) },
        { "DHCPv6", out("ff02::1:2", udp, 547, kUplink).withLocalPort(546) },
        { "loopback", out("127.0.0.1", tcp, 8080, loopbackIndex()) },
        { "the service's own traffic", out("203.0.113.80", tcp, 443, kUplink).withMark(ownSocketMark()) },
        { "a site, uplink", out("198.51.100.7", tcp, 443, kUplink) },
        { "an allowed range, uplink", out("192.0.2.77", tcp, 443, kUplink) },
        { "a range reset away, uplink", out("198.18.0.9", tcp, 443, kUplink) },
    };
}

QJsonObject runtimeConfig(int splitTunnelType)
{
    // The option is the string "true", not a JSON boolean, while the split tunnel type is a
    // number.
    return { { "killSwitchOption", "true" },
             { "splitTunnelType", splitTunnelType },
             { "splitTunnelSites", QJsonArray { kSite } },
             { "dns1", kGateway } };
}

// Works on its own copy, so the base config can be extended several times. A key present in both
// takes the value from the second object.
QJsonObject with(QJsonObject object, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The Xray start: the kill switch with the tunnel's index, then the peer
// traffic with gateway, server and both indexes.
bool xrayStart(KillSwitch &killSwitch, int splitTunnelType)
{
    const QJsonObject config = runtimeConfig(splitTunnelType);
    // The && chain stops at the first call that fails, so peer traffic is never enabled on top of
    // a kill switch that did not come up.
    return killSwitch.enableKillSwitch(with(config, { { "vpnServer", kServer } }), int(kVpnAdapter))
        && killSwitch.enablePeerTraffic(with(config, { { "inetAdapterIndex", int(kUplink) },
                                                       { "vpnAdapterIndex", int(kVpnAdapter) },
                                                       { "vpnGateway", kGateway },
                                                       { "vpnServer", kServer } }));
}

// The OpenVPN start: the server through the kill switch first, then the kill
// switch on the proven adapter and the peer traffic.
bool openVpnStart(KillSwitch &killSwitch)
{
    // Unlike the Xray start, both calls share one config and it carries no interface indexes; the
    // adapter reaches the kill switch only as the argument.
    const QJsonObject config = with(runtimeConfig(0), { { "vpnServer", kServer }, { "vpnGateway", kGateway } });
    return killSwitch.addAllowedRange({ kServer }) && killSwitch.enableKillSwitch(config, int(kVpnAdapter))
        && killSwitch.enablePeerTraffic(config);
}

// Returns false both when a step fails and when the name is unknown, so a misspelt scenario in the
// table fails its rows instead of testing an untouched kill switch.
bool runScenario(const QString &scenario, KillSwitch &killSwitch)
{
    if (scenario == "Xray start")
        return xrayStart(killSwitch, 0);
    if (scenario == "OpenVPN start")
        return openVpnStart(killSwitch);
    if (scenario == "only sites through the tunnel")
        return xrayStart(killSwitch, 1);
    if (scenario == "all but sites through the tunnel")
        return xrayStart(killSwitch, 2);
    if (scenario == "strict at service start") {
        // Strict mode has to be set before init(), the call whose result this scenario examines.
        KillSwitchFixture::setStrict(true);
        return killSwitch.init();
    }
    // Stopping here, without release(), is the point: everything but DHCP and loopback must stay
    // blocked, even the server that the start had allowed. The next scenario adds release() and
    // expects all traffic to pass.
    if (scenario == "the tunnel ended")
        return openVpnStart(killSwitch) && killSwitch.disableKillSwitch();
    if (scenario == "disconnect")
        return openVpnStart(killSwitch) && killSwitch.disableKillSwitch() && killSwitch.release();
    if (scenario == "strict disconnect") {
        KillSwitchFixture::setStrict(true);
        // Even after release() the verdicts must equal those of "strict at service start".
        return killSwitch.init() && openVpnStart(killSwitch) && killSwitch.disableKillSwitch() && killSwitch.release();
    }
    // The /26 covers hosts 64 to 127, so the allowed probe at 77 falls inside while the other
    // resolver at 53 stays outside and blocked.
    if (scenario == "allowed ranges added")
        return xrayStart(killSwitch, 0) && killSwitch.addAllowedRange({ "192.0.2.64/26", "198.18.0.0/15" });
    // Reset replaces the list rather than adding to it: the range named again still passes, and
    // the one left out goes back to Block.
    if (scenario == "allowed ranges added, then reset")
        return xrayStart(killSwitch, 0) && killSwitch.addAllowedRange({ "192.0.2.64/26", "198.18.0.0/15" })
            && killSwitch.resetAllowedRange({ "192.0.2.64/26" });
    return false;
}

} // namespace

class TestKillSwitchLeaks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps QTest from running the test rows, so the loopback probe
        // is never judged with index 0.
        if (loopbackIndex() == 0)
            QFAIL("the machine lists no loopback interface");
    }

    void decisions_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<Packet>("packet");
        QTest::addColumn<Verdict>("expected");
        // One column per probe, in the order of probes().
        const QList<std::pair<const char *, QList<Verdict>>> table {
            //                                  web4 up/tun  web6 up/tun  dns tun/other  server  dhcp4/6  lo  own  site  allowed reset
            { "Xray start",                       { B, P,      B, P,        P, B,          P,      P, P,    P,  B,   B,    B,      B } },
            { "OpenVPN start",                    { B, P,      B, P,        P, B,          P,      P, P,    P,  B,   B,    B,      B } },
            { "only sites through the tunnel",    { P, P,      P, P,        P, B,          P,      P, P,    P,  P,   B,    P,      P } },
            { "all but sites through the tunnel", { B, P,      B, P,        P, B,          P,      P, P,    P,  B,   P,    B,      B } },
            { "strict at service start",          { B, B,      B, B,        B, B,          B,      P, P,    P,  B,   B,    B,      B } },
            { "the tunnel ended",                 { B, B,      B, B,        B, B,          B,      P, P,    P,  B,   B,    B,      B } },
            { "disconnect",                       { P, P,      P, P,        P, P,          P,      P, P,    P,  P,   P,    P,      P } },
            { "strict disconnect",                { B, B,      B, B,        B, B,          B,      P, P,    P,  B,   B,    B,      B } },
            { "allowed ranges added",             { B, P,      B, P,        P, B,          P,      P, P,    P,  B,   B,    P,      P } },
            { "allowed ranges added, then reset", { B, P,      B, P,        P, B,          P,      P, P,    P,  B,   B,    P,      B } },
        };
        const QList<Probe> packets = probes();
        for (const auto &[scenario, expected] : table) {
            // Guards the indexing below: a row with 13 verdicts for 14 probes would otherwise be
            // read past its end.
            QCOMPARE(expected.size(), packets.size());
            for (int i = 0; i < packets.size(); ++i)
                QTest::addRow("%s: %s", scenario, packets[i].name)
                        << QString::fromLatin1(scenario) << packets[i].packet << expected[i];
        }
    }

    void decisions()
    {
        QFETCH(QString, scenario);
        QFETCH(Packet, packet);
        QFETCH(Verdict, expected);
        // Built anew for each row, so no rules carry over from one scenario to the next. The
        // daemon is declared second and is therefore destroyed before the fixture.
        KillSwitchFixture fixture;
        HookDaemon daemon;
        QVERIFY(runScenario(scenario, fixture.killSwitch()));
        const Decision decision = fixture.decide(packet);
        // Naming the deciding rule on failure shows which one let the packet through or stopped
        // it; an empty name means that no rule matched.
        QVERIFY2(decision.verdict == expected,
                 qPrintable(QStringLiteral("decided by %1")
                                    .arg(decision.rule.isEmpty() ? QStringLiteral("no rule") : decision.rule)));
    }
};

// A guiless main needs no display. The moc include has to follow the class, because Q_OBJECT is
// used in a source file rather than a header.
QTEST_GUILESS_MAIN(TestKillSwitchLeaks)
#include "tst_killswitchleaks.moc"
