// The OpenVPN readiness check reads the adapter table and the IPv4 route
// table every 100 ms, and the probe's route check once per address; this
// measures both reads on Linux in a namespace holding 5,000 routes.

#include <QTest>

#include <algorithm>

#include "platform/network/linuxroutetable.h"
#include "tests/platform/network/testnetworknamespace.h"

using namespace corvel;

namespace {

constexpr int kRoutes = 5000;
// Odd, so the sorted samples have one middle element: 101 / 2 is index 50, with 50 samples on
// either side.
constexpr int kSamples = 101;

// Times each call on its own and returns the median in milliseconds, so a few samples slowed by
// other work barely move the result.
template<typename Read>
double medianMs(Read read)
{
    QList<double> samples;
    for (int i = 0; i < kSamples; ++i) {
        QElapsedTimer timer;
        timer.start();
        read();
        samples.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples.at(kSamples / 2);
}

} // namespace

class BenchAdapterTables : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_namespace = std::make_unique<TestNetworkNamespace>(QStringLiteral("bench"));
        const QString error = m_namespace->enter();
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        // The batch runs in order, and the link has to be up before the routes, since the kernel
        // refuses a route through a link that is down.
        QByteArray commands = "tuntap add mode tun name kybench0\nlink set kybench0 up\n"
                              "address add 10.60.0.1/16 dev kybench0\n";
        for (int i = 0; i < kRoutes; ++i)
            commands += QStringLiteral("route add 10.%1.%2.0/24 dev kybench0\n").arg(100 + i / 256).arg(i % 256).toLatin1();
        QString ipError;
        if (!m_namespace->ipBatch(commands, &ipError))
            KY_FIXTURE_UNAVAILABLE(ipError);
        // A lower bound, because the link's address brings routes of its own.
        const qsizetype routes = LinuxRouteTable().ipv4Routes()->size();
        QVERIFY2(routes >= kRoutes, qPrintable(QString::number(routes)));
    }

    void cleanupTestCase() { m_namespace.reset(); }

    void adapterTable()
    {
        const LinuxRouteTable table;
        // At least lo and kybench0.
        QVERIFY(table.adapterTable()->size() >= 2);
        const double median = medianMs([&table] { table.adapterTable(); });
        // The target is only printed; a slower median does not fail the run.
        qInfo("adapter table with %d routes: median %.3f ms (target 5 ms)", kRoutes, median);
    }

    void ipv4RouteTable()
    {
        const LinuxRouteTable table;
        const double median = medianMs([&table] { table.ipv4Routes(); });
        qInfo("IPv4 route table with %d routes: median %.3f ms (target 5 ms)", kRoutes, median);
    }

private:
    std::unique_ptr<TestNetworkNamespace> m_namespace;
};

QTEST_GUILESS_MAIN(BenchAdapterTables)
#include "bench_adaptertables.moc"
