// The routes of a site list are added while the user waits to connect and
// deleted while the service's main thread serves nothing else. This
// measures routeAddList of 5,000 entries and routeDeleteList of those
// 5,000 against tables of 5,000 and 20,000 rows, on Linux in a namespace
// and in memory, per 1,000 routes: the cost per route should stay flat.

#include <QTest>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QtEndian>
#include <QTemporaryDir>

#include "platform/network/linuxroutetable.h"
#include "service/network/router/linuxrouter.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/service/network/router/routerlab.h"

using namespace corvel;

namespace {

constexpr int kEntries = 5000;
constexpr int kOtherRows = 15000;

QStringList entries(const char *prefix, int count)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("%1.%2.%3/32").arg(QLatin1String(prefix)).arg(i / 256).arg(i % 256));
    return list;
}

double millisecondsPerThousand(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6 / (kEntries / 1000.0);
}

// Adds and deletes the 5,000 routes once; other rows are already in the table.
void measure(LinuxRouter &router, const QString &backend, int rows)
{
    const QStringList list = entries("100.64", kEntries);
    int added = 0;
    int deleted = 0;
    const double add = millisecondsPerThousand([&] { added = router.routeAddList(QStringLiteral("10.8.0.1"), list); });
    const double remove = millisecondsPerThousand([&] { deleted = router.routeDeleteList(QStringLiteral("10.8.0.1"), list); });
    QCOMPARE(added, kEntries);
    QCOMPARE(deleted, kEntries);
    qInfo().noquote() << QStringLiteral("FIGURE: %1 routeAddList of 5000 into %2 rows: %3 ms per 1000 routes")
                                 .arg(backend).arg(rows).arg(add, 0, 'f', 2);
    qInfo().noquote() << QStringLiteral("FIGURE: %1 routeDeleteList of 5000 against %2 rows: %3 ms per 1000 routes")
                                 .arg(backend).arg(rows + kEntries).arg(remove, 0, 'f', 2);
}

} // namespace

class BenchRoutes : public QObject
{
    Q_OBJECT

private:
    RouterLab lab;
    QString labError;
    QTemporaryDir scratch;

    RouterPlatform platform(RouteTable &table)
    {
        RouterPlatform platform;
        platform.routes = &table;
        return platform;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        labError = lab.setUp();
    }

    void cleanupTestCase() { lab.tearDown(); }

    void linuxNamespace()
    {
        if (!labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(labError);
        LinuxRouteTable table;
        LinuxRouter router(platform(table));
        measure(router, QStringLiteral("linux"), 0);
        QByteArray commands;
        for (const QString &entry : entries("100.80", kOtherRows))
            commands += QStringLiteral("route add %1 via 10.8.0.1\n").arg(entry).toLatin1();
        QString error;
        QVERIFY2(lab.space().ipBatch(commands, &error), qPrintable(error));
        measure(router, QStringLiteral("linux"), kOtherRows);
    }

    void inMemory()
    {
        InMemoryRouteTable table;
        RouterLab::addMemoryUplink(table);
        LinuxRouter router(platform(table));
        measure(router, QStringLiteral("in-memory"), 1);
        // Rows of others, as the Linux table gets them: not the service's to keep.
        for (const QString &entry : entries("100.80", kOtherRows)) {
            Ipv4Route row;
            row.destination = qToBigEndian(QHostAddress(entry.section(u'/', 0, 0)).toIPv4Address());
            row.prefixLength = 32;
            row.nextHop = qToBigEndian(QHostAddress(QStringLiteral("10.8.0.1")).toIPv4Address());
            row.interfaceIndex = 2;
            table.addRoute(row);
        }
        measure(router, QStringLiteral("in-memory"), kOtherRows + 1);
    }
};

QTEST_GUILESS_MAIN(BenchRoutes)
#include "bench_routes.moc"
