#include <QQmlEngine>
#include <QTest>

#include <memory>

#include "tests/client/ui/account/support/backendstubs.h"
#include "tests/client/ui/bench/qmlbenchruns.h"
#include "tests/support/fixtureunavailable.h"

// A traffic-mode change that reuses the imported configuration, from the
// choice to openConnection, with the stub answering the entitlement and the
// provisioning lookup at once over loopback TLS; 30 changes. Prints the
// median and the 95th percentile (the goal is a median within 100 ms).
class BenchTrafficReuse : public QObject
{
    Q_OBJECT

    static constexpr int kChanges = 30;
    static constexpr int kWaitMs = 30000;

    BackendStubs m_stubs;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_bench;

private slots:
    void initTestCase()
    {
        const QString reason = startAnsweringStubs(
            m_stubs, { { "GET", "/api/entitlement", "{\"active\":true}" },
                       { "GET", "/api/provision/job-1",
                         "{\"status\":\"ready\",\"config\":\"vpn://key\",\"expires_at\":\"2099-01-01T00:00:00Z\"}" } });
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        QString error;
        m_bench = prepareQmlBench(m_engine, m_stubs, QStringLiteral("TrafficReuseBench.qml"), &error);
        QVERIFY2(m_bench, qPrintable(error));
    }

    void changeToOpenConnection()
    {
        const QList<double> times = timeQmlBenchRuns(m_bench.get(), "change", SIGNAL(opened()), kChanges, kWaitMs);
        QCOMPARE(times.size(), kChanges);
        reportRuns("traffic-mode change by reuse to openConnection", times);
        QCOMPARE(m_stubs.requestCount("api", "GET", "/api/provision/job-1"), kChanges);
        QCOMPARE(m_stubs.requestCount("api", "POST", "/api/provision"), 0);
    }
};

QTEST_MAIN(BenchTrafficReuse)
#include "bench_trafficreuse.moc"
