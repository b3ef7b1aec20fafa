/*
 * Compares what LinuxRouteTable reads on the running machine with Qt's interface lookup, with the
 * output of `ip` and with the table's own unfiltered read. It makes no namespace and changes
 * nothing, so the expectations are limited to the loopback link, to indexes that no link should
 * have and to agreement between two reads. Each slot builds its own table, and none depends on
 * another having run.
 */
#include <QTest>

#include <QNetworkInterface>
#include <QProcess>

#include "platform/network/linuxroutetable.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

// The Linux table against what the kernel's own tools report.
class TestLinuxRouteTable : public QObject
{
    Q_OBJECT
private slots:
    void loopbackRow()
    {
        const LinuxRouteTable table;
        const quint32 lo = quint32(QNetworkInterface::interfaceIndexFromName("lo"));
        // Qt gives 0 for a name it does not find, which would make the checks below ask for no
        // link at all.
        QVERIFY(lo != 0);
        const std::optional<NetworkInterfaceRow> row = table.interfaceRow(lo);
        QVERIFY(row);
        QCOMPARE(row->name, QStringLiteral("lo"));
        QCOMPARE(row->type, iftype::kSoftwareLoopback);
        QVERIFY(!row->hardware);
        const std::optional<Ipv4InterfaceRow> ipv4 = table.ipv4InterfaceRow(lo);
        QVERIFY(ipv4 && ipv4->connected);
    }

    void unknownIndexFails()
    {
        const LinuxRouteTable table;
        QVERIFY(!table.interfaceRow(0));
        // 0 is no link's index by the kernel's rules, while 999999 is merely far above what a
        // machine is expected to reach.
        QVERIFY(!table.interfaceRow(999999));
        QVERIFY(!table.ipv4InterfaceRow(999999));
    }

    void routesMatchTheKernelTable()
    {
        ky::test::TestProcess ip;
        ip.start("ip", { "-4", "route", "show", "table", "main" });
        // Both texts go into the message because a program that never started has written nothing
        // to its error output, and one that ran and failed has no telling errorString().
        if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
            KY_FIXTURE_UNAVAILABLE("ip -4 route show failed: " + ip.errorString() + QString::fromLocal8Bit(ip.readAllStandardError()));
        // The size check counts on one line of output for one route. Skipping empty parts drops
        // the piece after the last newline, which would count as a route too many.
        const QStringList kernelRoutes = QString::fromLocal8Bit(ip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const platform::Result<QList<Ipv4Route>> routes = LinuxRouteTable().ipv4Routes();
        QVERIFY(routes);
        QCOMPARE(routes->size(), kernelRoutes.size());
        // `ip` writes a destination of prefix length 0 as "default", so the two searches look for
        // the same route in two notations.
        const bool kernelHasDefault = std::any_of(kernelRoutes.cbegin(), kernelRoutes.cend(),
                                                  [](const QString &r) { return r.startsWith("default"); });
        const bool tableHasDefault = std::any_of(routes->cbegin(), routes->cend(),
                                                 [](const Ipv4Route &r) { return r.prefixLength == 0; });
        QCOMPARE(tableHasDefault, kernelHasDefault);
    }

    // The kernel's filtered read gives what filtering the whole table gives;
    // a link that is not there has no routes.
    void routesThroughOneLink()
    {
        const LinuxRouteTable table;
        const platform::Result<QList<Ipv4Route>> routes = table.ipv4Routes();
        QVERIFY(routes);
        // Makes a route comparable as text, so that a failed QCOMPARE shows which routes differ.
        // The metric is not part of it.
        const auto key = [](const Ipv4Route &r) {
            return QStringLiteral("%1/%2 %3 %4").arg(r.destination).arg(r.prefixLength).arg(r.nextHop).arg(r.interfaceIndex);
        };
        // A set, so that a link with many routes is asked only once.
        QSet<quint32> indexes;
        for (const Ipv4Route &route : *routes)
            indexes.insert(route.interfaceIndex);
        for (const quint32 index : std::as_const(indexes)) {
            QStringList expected;
            for (const Ipv4Route &route : *routes) {
                if (route.interfaceIndex == index)
                    expected << key(route);
            }
            const platform::Result<QList<Ipv4Route>> through = table.ipv4RoutesThrough(index);
            QVERIFY(through);
            QStringList read;
            for (const Ipv4Route &route : *through)
                read << key(route);
            // Comparing lists also demands the same order from both reads.
            QCOMPARE(read, expected);
        }
        const platform::Result<QList<Ipv4Route>> none = table.ipv4RoutesThrough(999999);
        // An absent link is a success with an empty list, not a failure, unlike interfaceRow() for
        // the same index.
        QVERIFY(none && none->isEmpty());
    }

    void bestInterface_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("routed");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("IPv6") << "::1" << false;
        // An empty text makes a null QHostAddress, so this row covers a destination that was never
        // set.
        QTest::newRow("no address") << "" << false;
    }
    void bestInterface()
    {
        QFETCH(QString, destination);
        QFETCH(bool, routed);
        const std::optional<quint32> index = LinuxRouteTable().bestInterfaceFor(QHostAddress(destination));
        QCOMPARE(bool(index), routed);
        // The index may be read only in the routed case; in the others the optional is empty.
        if (routed)
            QCOMPARE(int(*index), QNetworkInterface::interfaceIndexFromName("lo"));
    }
};

QTEST_GUILESS_MAIN(TestLinuxRouteTable)
#include "tst_linuxroutetable.moc"
