#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "client/account/origins/backendtransport.h"
#include "tests/client/ui/account/support/backendstubs.h"
#include "tests/client/ui/bench/qmlbenchruns.h"
#include "tests/support/sourcepath.h"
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
        const QString reason = m_stubs.start();
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the backend stubs cannot start: ") + reason);
        const auto answer = [](const QByteArray &body) { return QVariantList { QVariantMap { { "body", body } } }; };
        m_stubs.script("api", "GET", "/api/entitlement", answer("{\"active\":true}"));
        m_stubs.script("api", "GET", "/api/provision/job-1",
                       answer("{\"status\":\"ready\",\"config\":\"vpn://key\","
                              "\"expires_at\":\"2099-01-01T00:00:00Z\"}"));
        QString error;
        m_bench = prepareQmlBench(m_engine, m_stubs, QStringLiteral("TrafficReuseBench.qml"), &error);
        QVERIFY2(m_bench, qPrintable(error));
    }

    void changeToOpenConnection()
    {
        QList<double> times = timeQmlBenchRuns(m_bench.get(), "change", SIGNAL(opened()), kChanges, kWaitMs);
        QCOMPARE(times.size(), kChanges);
        std::sort(times.begin(), times.end());
        const double p95 = times.at(qMin(times.size() - 1, qsizetype(times.size() * 0.95)));
        qInfo("traffic-mode change by reuse to openConnection, %d runs: median %.1f ms, 95th percentile %.1f ms, "
              "slowest %.1f ms", kChanges, medianOf(times), p95, times.last());
        QCOMPARE(m_stubs.requestCount("api", "GET", "/api/provision/job-1"), kChanges);
        QCOMPARE(m_stubs.requestCount("api", "POST", "/api/provision"), 0);
    }
};

QTEST_MAIN(BenchTrafficReuse)
#include "bench_trafficreuse.moc"
