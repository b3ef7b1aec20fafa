/*
 * Checks the tunnel proof at two levels. The decision test passes hand-built adapter and route
 * lists straight to evaluateTunnelProof, while tablesAreRead fills an in-memory route table and
 * goes through proveTunnelInTables, so reading the tables is covered as well. Both start from the
 * same constants for link, address, DNS server and next hop, and refused rows are made by changing
 * the inputs of an accepted setup. Qt Test pairs a test slot with the slot of the same name ending
 * in _data and runs it once per row.
 */
#include <QTest>
#include <QtEndian>

#include "client/connection/openvpn/tunnelproof.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"

using namespace corvel;

namespace {

const QString kLink = QStringLiteral("kytap0003");
const QString kLocal = QStringLiteral("10.8.0.6");
const QString kDns = QStringLiteral("192.168.7.53");
const QString kGateway = QStringLiteral("10.8.0.1");
constexpr int kIndex = 7;

TunnelProofAdapter goodAdapter()
{
    // kDns stands second, behind another server, so the accepted rows also require that the
    // expected server is found beyond the first position.
    return { kLink, kLocal, kIndex, true, true, { QHostAddress(QStringLiteral("10.8.0.53")), QHostAddress(kDns) } };
}

QList<TunnelProofRoute> halfDefaults(const QString &low, const QString &high, int index = kIndex)
{
    return { { index, QStringLiteral("0.0.0.0"), low, 1 }, { index, QStringLiteral("128.0.0.0"), high, 1 } };
}

// Without an argument no pushed gateway is named; the proven row still expects kGateway then,
// which can come only from the routes.
TunnelProofExpectation expectation(const QString &pushedGateway = QString())
{
    return { kLink, kLocal, kDns, pushedGateway };
}

quint32 networkOrder(const QString &address)
{
    return qToBigEndian(QHostAddress(address).toIPv4Address());
}

} // namespace

using AdapterList = QList<TunnelProofAdapter>;
using RouteList = QList<TunnelProofRoute>;

// The tunnel counts as proven only when the system's own tables show the
// owned adapter up with the tunnel's address and DNS server and both
// half-default routes through one real next hop on it.
class TestTunnelProof : public QObject
{
    Q_OBJECT
private slots:
    void decision_data()
    {
        QTest::addColumn<TunnelProofExpectation>("expected");
        QTest::addColumn<AdapterList>("adapters");
        QTest::addColumn<RouteList>("routes");
        QTest::addColumn<bool>("proven");

        const AdapterList one { goodAdapter() };
        const RouteList routes = halfDefaults(kGateway, kGateway);
        QTest::newRow("proven") << expectation() << one << routes << true;
        QTest::newRow("pushed gateway matches") << expectation(kGateway) << one << routes << true;
        QTest::newRow("other routes beside") << expectation() << one
                                             << routes + RouteList { { kIndex, "10.8.0.0", "0.0.0.0", 24 },
                                                                     { 2, "0.0.0.0", "192.168.1.1", 1 } }
                                             << true;

        QTest::newRow("pushed gateway differs") << expectation("10.8.0.2") << one << routes << false;
        // Each entry is good by itself, so the refusal comes from the link matching twice.
        QTest::newRow("two adapters of the link") << expectation() << AdapterList { goodAdapter(), goodAdapter() }
                                                    << routes << false;
        QTest::newRow("no adapter") << expectation() << AdapterList() << routes << false;
        // The two up flags are cleared one at a time, so neither may stand in for the other.
        TunnelProofAdapter down = goodAdapter();
        down.adapterUp = false;
        QTest::newRow("adapter status down") << expectation() << AdapterList { down } << routes << false;
        TunnelProofAdapter rowDown = goodAdapter();
        rowDown.interfaceUp = false;
        QTest::newRow("interface row down") << expectation() << AdapterList { rowDown } << routes << false;
        TunnelProofAdapter noAddress = goodAdapter();
        noAddress.localAddress.clear();
        QTest::newRow("local address missing") << expectation() << AdapterList { noAddress } << routes << false;
        TunnelProofAdapter noDns = goodAdapter();
        // The list still holds a server, just not the expected one, so checking for a non-empty
        // list would not be enough.
        noDns.dnsServers = { QHostAddress(QStringLiteral("10.8.0.53")) };
        QTest::newRow("DNS server missing") << expectation() << AdapterList { noDns } << routes << false;
        TunnelProofAdapter noIndex = goodAdapter();
        noIndex.index = 0;
        // The routes move to index 0 too; left on 7 they would not match the adapter, and the row
        // would say nothing about index 0 itself.
        QTest::newRow("index 0") << expectation() << AdapterList { noIndex } << halfDefaults(kGateway, kGateway, 0)
                                 << false;

        QTest::newRow("half-defaults with different next hops") << expectation() << one
                                                                << halfDefaults(kGateway, "10.8.0.2") << false;
        // In this and the next two rows the halves agree on one next hop, so agreement alone is
        // not enough: the address itself must be usable as a gateway.
        QTest::newRow("next hop is the local address") << expectation() << one << halfDefaults(kLocal, kLocal)
                                                       << false;
        QTest::newRow("next hop is a netmask") << expectation() << one
                                               << halfDefaults("255.255.255.0", "255.255.255.0") << false;
        QTest::newRow("next hop 0.0.0.0") << expectation() << one << halfDefaults("0.0.0.0", "0.0.0.0") << false;
        QTest::newRow("one half missing") << expectation() << one << routes.mid(0, 1) << false;
        QTest::newRow("half-defaults on another adapter") << expectation() << one << halfDefaults(kGateway, kGateway, 2)
                                                          << false;
        QTest::newRow("two next hops within one half") << expectation() << one
                                                       << routes + RouteList { { kIndex, "0.0.0.0", "10.8.0.2", 1 } }
                                                       << false;

        // A link's name is its identity, written exactly.
        QTest::newRow("link in upper case") << TunnelProofExpectation { kLink.toUpper(), kLocal, kDns, {} } << one
                                            << routes << false;
        // The adapter bears the same name as the expectation, so the two match and the refusal
        // must come from the form of the name. The empty link below is built the same way.
        QTest::newRow("no link name") << TunnelProofExpectation { "../kytap0003", kLocal, kDns, {} }
                                      << AdapterList { { "../kytap0003", kLocal, kIndex, true, true, { QHostAddress(kDns) } } }
                                      << routes << false;
        QTest::newRow("empty link") << TunnelProofExpectation { {}, kLocal, kDns, {} }
                                    << AdapterList { { {}, kLocal, kIndex, true, true, { QHostAddress(kDns) } } } << routes
                                    << false;
        QTest::newRow("loopback DNS server") << TunnelProofExpectation { kLink, kLocal, "127.0.0.53", {} } << one
                                             << routes << false;
        QTest::newRow("unusable local address") << TunnelProofExpectation { kLink, "0.0.0.0", kDns, {} } << one
                                                << routes << false;
    }
    void decision()
    {
        // QFETCH looks a column up by the variable's name and type at run time, so both must agree
        // with the addColumn calls.
        QFETCH(TunnelProofExpectation, expected);
        QFETCH(AdapterList, adapters);
        QFETCH(RouteList, routes);
        QFETCH(bool, proven);

        const TunnelProof proof = evaluateTunnelProof(expected, adapters, routes);
        QCOMPARE(proof.isProven(), proven);
        // A refused proof must also carry index 0 and no gateway, so no half-filled result gets
        // out.
        QCOMPARE(proof.vpnAdapterIndex, proven ? kIndex : 0);
        QCOMPARE(proof.vpnGateway, proven ? kGateway : QString());
    }

    // The snapshots come from the adapter and route tables; a row that
    // answers for another interface, or a table that cannot be read, proves nothing.
    void tablesAreRead_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("proven");
        QTest::newRow("readable") << QString() << true;
        QTest::newRow("adapter table unreadable") << "adapters" << false;
        QTest::newRow("route table unreadable") << "routes" << false;
        QTest::newRow("row answers another interface") << "mismatch" << false;
        QTest::newRow("row unreadable") << "row" << false;
        QTest::newRow("second adapter of the link") << "twin" << false;
    }
    void tablesAreRead()
    {
        QFETCH(QString, fault);
        QFETCH(bool, proven);

        // The complete, provable setup is built first and the fault applied afterwards, so the
        // fault is the sole difference from the readable row.
        InMemoryRouteTable table;
        table.addInterface({ kIndex, kLink, iftype::kTunnel, false, true }, { kIndex, 0, true });
        table.setIpv4Addresses(kIndex, { { QHostAddress(kLocal), 24 } });
        table.setDnsServers(kIndex, { QHostAddress(kDns) });
        table.addRoute({ networkOrder("0.0.0.0"), 1, true, networkOrder(kGateway), kIndex, 0 });
        table.addRoute({ networkOrder("128.0.0.0"), 1, true, networkOrder(kGateway), kIndex, 0 });
        if (fault == "adapters")
            table.setInterfaceTableReadable(false);
        if (fault == "routes")
            table.setRoutesReadable(false);
        if (fault == "mismatch")
            table.setFault(kIndex, InMemoryRouteTable::Fault::Mismatch);
        if (fault == "row")
            table.failInterfaceRow(kIndex);
        if (fault == "twin") {
            // Index 9 differs but the link name is the same, so the name no longer picks out one
            // interface.
            table.addInterface({ 9, kLink, iftype::kTunnel, false, true }, { 9, 0, true });
        }

        const TunnelProof proof = proveTunnelInTables(table, expectation());
        QCOMPARE(proof.isProven(), proven);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        if (proven)
            QCOMPARE(proof, (TunnelProof { kIndex, kGateway }));
    }
};

// This main creates a QCoreApplication, so no display is needed. The moc include must follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTunnelProof)
#include "tst_tunnelproof.moc"
