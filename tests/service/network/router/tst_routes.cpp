/*
 * Checks LinuxRouter from two sides: against the kernel's route table inside a lab namespace, and
 * against an in-memory table that can be told to fail or to answer late. Either table reaches the
 * router through a RouterPlatform, and the tests compare what the router returns, what it logs and
 * how many routes it says it saved with what the table then holds. The tests whose names start
 * with "linux" share one lab and one LinuxRouteTable, so each takes its own routes and links away
 * again. The in-memory tests build a fresh table each time and run without the lab. Data-driven
 * tests describe a case in their _data function and build it in the function of the same name.
 */
#include <QTest>
#include <QProcess>

#include <QJsonObject>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <net/if.h>

#include "platform/network/linuxroutetable.h"
#include "service/network/router/linuxrouter.h"
#include "service/network/router/tunneladdress.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/service/network/router/routerlab.h"
#include "tests/service/network/support/logcollector.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

const QString kGateway = QString::fromLatin1(RouterLab::kGateway);
// Index, type and flag are separate parameters so that a test can spoil one of them and leave the
// rest right. The name is "lo" in each case, which shows that the name alone does not make an
// interface the loopback.
void addLoopback(InMemoryRouteTable &table, quint32 index, quint32 type, bool flagged)
{
    NetworkInterfaceRow loopback;
    loopback.index = index;
    loopback.name = QStringLiteral("lo");
    loopback.type = type;
    loopback.loopback = flagged;
    table.addInterface(loopback, Ipv4InterfaceRow { index });
}

// Index 7 stands in both rows, which is what ties the IPv4 settings to the interface. The type
// marks it as a tunnel, and "tun9" is the one alias createTun can find in this table.
void addTun(InMemoryRouteTable &table)
{
    NetworkInterfaceRow tun;
    tun.index = 7;
    tun.name = QStringLiteral("tun9");
    tun.type = iftype::kTunnel;
    table.addInterface(tun, Ipv4InterfaceRow { 7 });
}

QStringList hostEntries(int count, int offset = 0)
{
    QStringList entries;
    for (int i = offset; i < offset + count; ++i)
        entries.append(QHostAddress(QHostAddress(QStringLiteral("100.64.0.0")).toIPv4Address() + quint32(i)).toString());
    return entries;
}

} // namespace

// QTest calls the private slots in the order they are declared, initTestCase first and
// cleanupTestCase last, with init before each test function and each data row. The members live
// through the whole run, so a route left in the lab by one test is seen by the next.
class TestRoutes : public QObject
{
    Q_OBJECT

private:
    // Shared by the "linux" tests. Its setUp reports failure as text, which is kept in labError
    // instead of failing the run there.
    RouterLab lab;
    QString labError;
    QTemporaryDir scratch;
    LinuxRouteTable linuxTable;

    RouterPlatform linuxPlatform()
    {
        RouterPlatform platform;
        platform.routes = &linuxTable;
        return platform;
    }

    // The router gets a pointer to the table, so the table has to outlive it; the tests declare
    // the table first for that reason. With the default wait of 0 ms createTun does not linger for
    // a notification.
    RouterPlatform memoryPlatform(InMemoryRouteTable &table, int addressWaitMs = 0)
    {
        RouterPlatform platform;
        platform.routes = &table;
        platform.addressWaitMs = addressWaitMs;
        return platform;
    }

private slots:
    // Only the scratch directory is required here. A lab that cannot be had leaves its reason in
    // labError, and the in-memory tests still run.
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        labError = lab.setUp();
    }

    void cleanupTestCase() { lab.tearDown(); }

    // The test's name decides whether it needs the lab: a new test that touches the lab or
    // linuxTable must start with "linux", or it will run even when setUp failed.
    void init()
    {
        if (!labError.isEmpty() && QByteArray(QTest::currentTestFunction()).startsWith("linux"))
            KY_FIXTURE_UNAVAILABLE(labError);
    }

    void linuxAddsTheValidEntriesThroughTheGateway()
    {
        LogCollector log({ "LinuxRouter" });
        LinuxRouter router(linuxPlatform());
        // Of three entries two are valid: a network, and a bare address taken as a host route.
        // "bad" costs one warning and does not stop the others.
        QCOMPARE(router.routeAddList(kGateway, { "203.0.113.0/24", "198.51.100.7", "bad" }), 2);
        QCOMPARE(log.matching("Router::routeAddList: invalid route request").size(), 1);
        // The uplink's automatic metric reads as 0 here: our routes get 1.
        QCOMPARE(lab.ownRoutes(), QStringList({ "198.51.100.7 " + lab.uplink() + " 1", "203.0.113.0/24 " + lab.uplink() + " 1" }));
        QCOMPARE(router.savedRouteCount(), 2);

        QVERIFY(router.clearSavedRoutes());
        QCOMPARE(lab.ownRoutes(), QStringList());
    }

    void linuxKeepsRoutesItDidNotAdd()
    {
        // Metric 1 is what the router would use here itself, so its own request meets a route that
        // already exists.
        QVERIFY(lab.space().run(QStringLiteral("route add 192.0.2.0/24 via 10.8.0.1 metric 1")));
        LinuxRouter router(linuxPlatform());
        // The result counts the entries whose route stands, not the routes created: 1 here, though
        // nothing is saved. Because the route is not saved, clearSavedRoutes leaves it in place.
        QCOMPARE(router.routeAddList(kGateway, { "192.0.2.0/24" }), 1);
        QCOMPARE(router.savedRouteCount(), 0);
        QVERIFY(router.clearSavedRoutes());
        QVERIFY(lab.hasRoute("192.0.2.0/24"));
        QVERIFY(lab.space().run(QStringLiteral("route del 192.0.2.0/24 via 10.8.0.1")));

        // One of ours that someone else deleted is forgotten, not kept.
        QCOMPARE(router.routeAddList(kGateway, { "192.0.2.128/25" }), 1);
        QVERIFY(lab.space().run(QStringLiteral("route del 192.0.2.128/25 via 10.8.0.1")));
        QVERIFY(router.clearSavedRoutes());
        QCOMPARE(router.savedRouteCount(), 0);
    }

    void linuxDeletesMatchingRoutesOnAnyInterface()
    {
        // Someone else's route through the gateway on the other link, and one through another gateway.
        QVERIFY(lab.space().run(QStringLiteral("route add 198.18.0.0/15 via 10.8.0.1 dev %1 onlink").arg(lab.otherLink())));
        QVERIFY(lab.space().run(QStringLiteral("route add 198.51.100.0/24 via 10.8.0.9")));
        LinuxRouter router(linuxPlatform());
        QCOMPARE(router.routeAddList(kGateway, { "203.0.113.0/24", "203.0.113.128/25" }), 2);

        QCOMPARE(router.routeDeleteList(kGateway, { "198.18.0.0/15", "203.0.113.0/24", "198.51.100.0/24", "bad" }), 2);
        QVERIFY(!lab.hasRoute("198.18.0.0/15"));
        QVERIFY(!lab.hasRoute("203.0.113.0/24"));
        QVERIFY(lab.hasRoute("198.51.100.0/24"));
        QCOMPARE(router.savedRouteCount(), 1);

        QVERIFY(router.clearSavedRoutes());
        QVERIFY(!lab.hasRoute("203.0.113.128/25"));
        QVERIFY(lab.space().run(QStringLiteral("route del 198.51.100.0/24")));
    }

    void linuxBlocksAndUnblocksIpv6OnTheLoopback()
    {
        LinuxRouter router(linuxPlatform());
        // The three addresses looked up next fall one into each blocked prefix: fc00::1 into
        // fc00::/7, 2001:db8::1 into 2000::/4 and 3000::1 into 3000::/4. Each has to resolve to
        // the loopback.
        QVERIFY(router.StopRoutingIpv6());
        for (const char *address : { "fc00::1", "2001:db8::1", "3000::1" })
            QVERIFY2(lab.output({ "-6", "route", "get", address }).contains(" dev lo "), address);
        const QStringList blocked { "2000::/4 lo 0", "3000::/4 lo 0", "fc00::/7 lo 0" };
        // A metric listed as 1025 is rewritten to 0 before comparing, so the check holds for
        // either reading and is about destinations and device.
        QCOMPARE(lab.ownRoutes({ "-6" }).replaceInStrings(QStringLiteral(" 1025"), QStringLiteral(" 0")), blocked);

        // Blocking twice succeeds and still leaves three routes, so one StartRoutingIpv6 is enough
        // to lift it.
        QVERIFY(router.StopRoutingIpv6());
        QCOMPARE(lab.ownRoutes({ "-6" }).size(), 3);

        QVERIFY(router.StartRoutingIpv6());
        QCOMPARE(lab.ownRoutes({ "-6" }), QStringList());
    }

    // OpenVPN with "redirect-gateway ipv6" and "block-ipv6" routes the same
    // prefixes into its tunnel at the kernel's default priority: the block
    // stands beside those routes (as Windows keeps a route per interface),
    // the tunnel's routes carry the traffic while they last, and lifting the
    // block leaves them alone.
    void linuxBlocksIpv6BesideATunnelsRoutesOfTheSamePrefixes()
    {
        const QString tunnel = QStringLiteral("kyv6tun");
        // The peer's name is the link's with a "p" added. Both ends are set up below, because a
        // veth end has no carrier while its peer is down.
        QVERIFY(lab.space().run(QStringLiteral("link add %1 type veth peer name %1p").arg(tunnel)));
        QVERIFY(lab.space().run(QStringLiteral("link set %1p up").arg(tunnel)));
        QVERIFY(lab.space().run(QStringLiteral("link set %1 up").arg(tunnel)));
        for (const char *prefix : { "2000::/4", "3000::/4", "fc00::/7" })
            QVERIFY(lab.space().run(QStringLiteral("-6 route add %1 dev %2").arg(QLatin1String(prefix), tunnel)));
        LinuxRouter router(linuxPlatform());
        // Results are gathered first and compared only after the link is deleted. A failed QVERIFY
        // returns at once, and from here it would leave the link and its routes to the tests that
        // follow.
        const bool installed = router.StopRoutingIpv6();
        const QStringList blocked = lab.ownRoutes({ "-6" });
        const QString taken = lab.output({ "-6", "route", "get", "2001:db8::1" });
        const bool lifted = router.StartRoutingIpv6();
        // ownRoutes lists only routes with the service's tag, so an empty list says the block is
        // gone, while the lookup after it shows that the tunnel's untagged routes still carry the
        // traffic.
        const QStringList left = lab.ownRoutes({ "-6" });
        const QString after = lab.output({ "-6", "route", "get", "2001:db8::1" });
        QVERIFY(lab.space().run(QStringLiteral("link del %1").arg(tunnel)));

        QVERIFY(installed);
        QCOMPARE(blocked.size(), 3);
        QVERIFY2(taken.contains(" dev " + tunnel + " "), qPrintable(taken));
        QVERIFY(lifted);
        QCOMPARE(left, QStringList());
        QVERIFY2(after.contains(" dev " + tunnel + " "), qPrintable(after));
    }

    void linuxLeavesIpv6AloneBesideAForeignBlockRoute()
    {
        // A route for one of the three prefixes is already on the loopback, with a metric of its
        // own. The router then reports failure and leaves none of its routes behind, not even for
        // the two prefixes that were free.
        QVERIFY(lab.space().run(QStringLiteral("-6 route add 2000::/4 dev lo metric 5")));
        LinuxRouter router(linuxPlatform());
        QVERIFY(!router.StopRoutingIpv6());
        QCOMPARE(lab.ownRoutes({ "-6" }), QStringList());
        QVERIFY(lab.space().run(QStringLiteral("-6 route del 2000::/4 dev lo metric 5")));
    }

    void linuxGivesTheTunnelItsAddress()
    {
        LinuxRouter router(linuxPlatform());
        QVERIFY(router.createTun(lab.tunLink(), QStringLiteral("10.33.0.2")));
        // Created again: already there and usable.
        QVERIFY(router.createTun(lab.tunLink(), QStringLiteral("10.33.0.2/24")));
        // With -j, ip prints an array with one object per link, and the addresses stand in its
        // addr_info array.
        const QJsonArray links = lab.json({ "addr", "show", "dev", lab.tunLink() });
        QCOMPARE(links.size(), 1);
        QStringList addresses;
        for (const QJsonValue &info : links.at(0).toObject().value("addr_info").toArray()) {
            const QJsonObject address = info.toObject();
            addresses.append(QStringLiteral("%1/%2").arg(address.value("local").toString()).arg(address.value("prefixlen").toInt()));
        }
        // One address, and as a /32: the second call added nothing, and the "/24" it was given did
        // not become the prefix length.
        QCOMPARE(addresses, QStringList { "10.33.0.2/32" });
    }

    void linuxReportsAddressesFromAThreadOfItsOwn()
    {
        // The callback fills these from another thread, so they are touched under the mutex while
        // the subscription lives. They are declared outside the block so that they outlast it.
        std::mutex mutex;
        std::condition_variable changed;
        QList<UnicastAddressChange> changes;
        std::thread::id notifier;
        // The index is looked up in the network namespace of the calling thread, so it is the
        // lab's own link.
        const quint32 index = if_nametoindex(lab.tunLink().toLocal8Bit().constData());
        {
            const auto subscription = linuxTable.subscribeIpv4AddressChanges([&](const UnicastAddressChange &change) {
                std::lock_guard lock(mutex);
                changes.append(change);
                notifier = std::this_thread::get_id();
                changed.notify_all();
            });
            QVERIFY(subscription);
            QVERIFY(lab.space().run(QStringLiteral("addr add 10.33.0.9/32 dev %1").arg(lab.tunLink())));
            // Taken after the subscription was made and therefore released before it ends, so a
            // callback still under way can get the mutex. The predicate also covers a change that
            // arrived before the wait began; 30 seconds is only the limit for failing.
            std::unique_lock lock(mutex);
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !changes.isEmpty(); }));
            QCOMPARE(changes.first().interfaceIndex, index);
            QCOMPARE(changes.first().address, QHostAddress(QStringLiteral("10.33.0.9")));
            QVERIFY(notifier != std::this_thread::get_id());
        }
        // An address added without a lifetime is valid forever, which the table has to report as
        // kInfiniteLifetime and not as a number of seconds.
        const std::optional<UnicastAddressState> state = linuxTable.unicastAddress(index, QHostAddress(QStringLiteral("10.33.0.9")));
        QVERIFY(state && state->preferred && state->validLifetime == kInfiniteLifetime);
        QVERIFY(lab.space().run(QStringLiteral("addr del 10.33.0.9/32 dev %1").arg(lab.tunLink())));
    }

    void badInputIsSkipped_data()
    {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("warnings");
        // A valid entry beside a bad gateway: the whole call is refused, so 0 are added and no
        // warning about an entry appears.
        const QStringList good { "203.0.113.0/24" };
        QTest::newRow("short gateway") << "10.8.0" << good << 0 << 0;
        QTest::newRow("empty gateway") << "" << good << 0 << 0;
        QTest::newRow("IPv6 gateway") << "::1" << good << 0 << 0;
        // Five of the six are bad: a prefix above 32, three octets, a prefix that is no number, an
        // empty string and 65,536 digits. The good one stands among them and must still be added,
        // hence 1 and 5.
        QTest::newRow("bad entries") << kGateway
                                     << QStringList { "10.0.0.0/33", "1.2.3", "203.0.113.0/24", "1.2.3.4/x", "",
                                                      QString(64 * 1024, QLatin1Char('1')) }
                                     << 1 << 5;
    }

    void badInputIsSkipped()
    {
        QFETCH(QString, gateway);
        QFETCH(QStringList, entries);
        QFETCH(int, added);
        QFETCH(int, warnings);
        LogCollector log({ "LinuxRouter" });
        InMemoryRouteTable table;
        RouterLab::addMemoryUplink(table);
        LinuxRouter router(memoryPlatform(table));
        QCOMPARE(router.routeAddList(gateway, entries), added);
        QCOMPARE(log.matching("Router::routeAddList: invalid route request").size(), warnings);
        QCOMPARE(router.savedRouteCount(), added);
        // Holds for the bad gateways only; deletion has to refuse them just as adding does.
        if (added == 0)
            QCOMPARE(router.routeDeleteList(gateway, entries), 0);
        // The 65,536-digit entry must not reach the log at full length.
        for (const QString &line : log.lines())
            QVERIFY(line.size() < 256);
    }

    void metricFailureGivesTheDefault()
    {
        InMemoryRouteTable table;
        RouterLab::addMemoryUplink(table);
        LinuxRouter router(memoryPlatform(table));
        QCOMPARE(router.routeAddList(kGateway, { "198.51.100.7" }), 1);
        // 2 is the index of the uplink "eth0", so from here its metric can no longer be read.
        table.failIpv4InterfaceRow(2);
        QCOMPARE(router.routeAddList(kGateway, { "198.51.100.8" }), 1);
        QList<quint32> metrics;
        const QList<Ipv4Route> routes = *table.ipv4Routes();
        for (const Ipv4Route &route : routes) {
            // Leaves out the uplink's on-link route, which the router did not make.
            if (route.protocol == routeprotocol::kNetworkManagement)
                metrics.append(route.metric);
        }
        // The first route got the interface's metric plus one, 25 + 1 = 26. The second was added
        // when that metric could not be read and got the fixed 256.
        QCOMPARE(metrics, QList<quint32>({ 26, 256 }));
    }

    void clearKeepsWhatCannotBeDeleted()
    {
        InMemoryRouteTable table;
        RouterLab::addMemoryUplink(table);
        LinuxRouter router(memoryPlatform(table));
        QCOMPARE(router.routeAddList(kGateway, { "198.51.100.7", "198.51.100.8", "198.51.100.9" }), 3);
        // One went behind our back: not found counts as removed.
        Ipv4Route gone = table.ipv4Routes()->last();
        QVERIFY(table.deleteIpv4Route(gone).ok());
        // Makes one deletion inside the next clearSavedRoutes fail with EACCES, an error other
        // than "not found".
        table.failures().failOn("deleteIpv4Route", 3, EACCES);

        // Of three saved routes one stays, the one whose deletion was refused; a failure does not
        // stop the others from being removed. It remains saved so that the second call can try
        // again, and that one succeeds.
        QVERIFY(!router.clearSavedRoutes());
        QCOMPARE(router.savedRouteCount(), 1);
        QVERIFY(router.clearSavedRoutes());
        QCOMPARE(router.savedRouteCount(), 0);
        // The uplink's on-link route is all that is left.
        QCOMPARE(table.ipv4Routes()->size(), 1);
    }

    // What the service keeps is bounded, so that neither a call nor the
    // stop that takes it all back lasts long: a list that could take it
    // past the bound adds nothing; up to the bound, everything is added.
    void savedRoutesAreBounded()
    {
        const int bound = int(LinuxRouter::kMaxSavedRoutes);
        InMemoryRouteTable table;
        RouterLab::addMemoryUplink(table);
        LinuxRouter router(memoryPlatform(table));
        // One more than fits: the list is refused whole, not cut off at the bound.
        QCOMPARE(router.routeAddList(kGateway, hostEntries(bound + 1)), 0);
        QCOMPARE(router.savedRouteCount(), 0);
        QCOMPARE(router.routeAddList(kGateway, hostEntries(bound - 1)), bound - 1);
        // With bound - 1 saved, two new hosts would make bound + 1, so neither is added; the
        // single one after it makes exactly the bound and is. The offset bound - 1 names the first
        // host not yet saved.
        QCOMPARE(router.routeAddList(kGateway, hostEntries(2, bound - 1)), 0);
        QCOMPARE(router.routeAddList(kGateway, hostEntries(1, bound - 1)), 1);
        QCOMPARE(router.savedRouteCount(), bound);
        QVERIFY(router.clearSavedRoutes());
        // Clearing gives the room back.
        QCOMPARE(router.routeAddList(kGateway, hostEntries(1)), 1);
    }

    // A route the list names again is asked of the route table once, and
    // counted each time as the first time: a list of one address written
    // 5,000 times costs what a list of one does.
    void repeatedEntriesAreAskedOnce()
    {
        InMemoryRouteTable table;
        RouterLab::addMemoryUplink(table);
        LinuxRouter router(memoryPlatform(table));
        const QStringList repeated(5000, QStringLiteral("198.51.100.7"));
        // 5,000 repeats, the same host written as /32 and one other network make 5,002 counted
        // entries, but only two different routes, so two create calls and two saved routes.
        QCOMPARE(router.routeAddList(kGateway, repeated + QStringList { "198.51.100.7/32", "203.0.113.0/24" }), 5002);
        QCOMPARE(table.calls("createIpv4Route"), 2);
        QCOMPARE(router.savedRouteCount(), 2);
        QVERIFY(router.clearSavedRoutes());
    }


    void ipv6BlockInMemory_data()
    {
        // The setUp text picks how the test below spoils the table; an empty one spoils nothing.
        // The last three rows each take away one thing that makes the loopback usable: its flag,
        // its index or its type.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("installed");
        QTest::newRow("clean") << "" << true;
        QTest::newRow("second create fails") << "fail second create" << false;
        QTest::newRow("expiring route of ours") << "expiring" << false;
        QTest::newRow("no loopback") << "no loopback" << false;
        QTest::newRow("loopback index 0") << "index 0" << false;
        QTest::newRow("loopback of another type") << "wrong type" << false;
    }

    void ipv6BlockInMemory()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, installed);
        InMemoryRouteTable table;
        RouterLab::addMemoryUplink(table);
        const quint32 loopbackIndex = setUp == "index 0" ? 0 : 1;
        addLoopback(table, loopbackIndex, setUp == "wrong type" ? iftype::kEthernet : iftype::kSoftwareLoopback,
                    setUp != "no loopback");
        if (setUp == "fail second create")
            table.failures().failOn("createIpv6Route", 2, EACCES);
        // A route on the loopback with the service's protocol and one of the blocked prefixes, but
        // with no lifetime left. It cannot be counted on as part of the block, so StopRoutingIpv6
        // has to fail.
        if (setUp == "expiring") {
            Ipv6Route route;
            route.interfaceIndex = 1;
            route.destination = QHostAddress(QStringLiteral("3000::"));
            route.prefixLength = 4;
            route.nextHop = QHostAddress(QStringLiteral("::"));
            route.protocol = routeprotocol::kNetworkManagement;
            route.validLifetime = 0;
            table.addIpv6Route(route);
        }
        // 1 in the "expiring" case and 0 in the others, so one comparison serves them all.
        const qsizetype before = table.ipv6Routes()->size();
        LinuxRouter router(memoryPlatform(table));
        QCOMPARE(router.StopRoutingIpv6(), installed);
        if (!installed) {
            // A failed block leaves the table as it was. When the second create fails, for
            // instance, the first route has to be taken back.
            QCOMPARE(table.ipv6Routes()->size(), before);
            return;
        }
        QCOMPARE(table.ipv6Routes()->size(), 3);
        QVERIFY(router.StopRoutingIpv6());
        // Still the three calls of the first block: the second one found its routes in place and
        // created nothing.
        QCOMPARE(table.calls("createIpv6Route"), 3);
        QVERIFY(router.StartRoutingIpv6());
        QCOMPARE(table.ipv6Routes()->size(), 0);
    }

    // Only a unicast host goes on a tunnel; anything else is refused before
    // the link is looked at (and before any wait).
    void tunnelHostAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the client's tunnel address") << "10.33.0.2" << true;
        QTest::newRow("a public host") << "203.0.113.7" << true;
        for (const char *refused : { "0.0.0.0", "0.1.2.3", "127.0.0.1", "224.0.0.1", "239.255.255.250", "240.0.0.1",
                                     "255.255.255.255", "10.033.0.2", "10.33.2", "10.33.0.2 ", "::1", "", "tun" })
            QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(QLatin1String(refused)))) << refused << false;
        // Kept out of the loop because the loop writes the address into the row's name.
        QTest::newRow("refused with a line end") << "10.33.0.2\n" << false;
    }

    void tunnelHostAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(corvel::TunnelAddress::isTunnelHostAddress(address), accepted);
    }

    void tunnelAddress_data()
    {
        // The behaviour travels as an int and is cast back in the test. usableOnRead is the number
        // of the read at which the address turns usable, with 0 for not set. So 2 means the first
        // look fails, the wait runs out, and the last look succeeds.
        QTest::addColumn<QString>("alias");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<int>("usableOnRead");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("logged");
        using A = InMemoryRouteTable::NewAddress;
        QTest::newRow("usable at once") << "tun9" << int(A::UsableAtOnce) << 0 << true << "";
        QTest::newRow("late notification") << "tun9" << int(A::NotifiedLater) << 0 << true << "";
        QTest::newRow("usable at the last check") << "tun9" << int(A::NeverNotified) << 2 << true << "";
        QTest::newRow("never usable") << "tun9" << int(A::NeverNotified) << 0 << false
                                      << "Timeout of waiting for IP assignment for tun9 device";
        QTest::newRow("unknown alias") << "tun8" << int(A::UsableAtOnce) << 0 << false
                                       << "createTun: no link tun8 if_nametoindex failed with ENODEV";
    }

    void tunnelAddress()
    {
        QFETCH(QString, alias);
        QFETCH(int, behaviour);
        QFETCH(int, usableOnRead);
        QFETCH(bool, created);
        QFETCH(QString, logged);
        LogCollector log({ "LinuxRouter" });
        InMemoryRouteTable table;
        addTun(table);
        const auto newAddress = InMemoryRouteTable::NewAddress(behaviour);
        table.setNewAddressBehaviour(newAddress);
        if (usableOnRead)
            table.makeUsableOnRead(usableOnRead);
        // Only a notification ends a wait: a late one is given all the time it needs.
        const int waitMs = newAddress == InMemoryRouteTable::NewAddress::NotifiedLater ? 600000 : 0;
        // For a late notification the wait is 600,000 ms, ten minutes, so a router that slept
        // through the notification would hang visibly. The other cases wait 0 ms and go straight
        // to the last check.
        LinuxRouter router(memoryPlatform(table, waitMs));
        QCOMPARE(router.createTun(alias, QStringLiteral("10.33.0.2/32")), created);
        // Comes before the checks on the notifications, which are delivered from another thread.
        table.finishNotifications();
        if (!logged.isEmpty())
            QCOMPARE(log.matching(logged).size(), 1);
        // An address that is usable at the first look must not be read again.
        if (newAddress == InMemoryRouteTable::NewAddress::UsableAtOnce && created)
            QCOMPARE(table.addressReads(), 1);
        if (newAddress == InMemoryRouteTable::NewAddress::NotifiedLater) {
            QCOMPARE(table.notificationThreads().size(), 1);
            QVERIFY(table.notificationThreads().first() != std::this_thread::get_id());
        }
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRoutes)
#include "tst_routes.moc"
