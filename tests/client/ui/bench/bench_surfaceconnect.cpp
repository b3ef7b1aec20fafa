#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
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

// A connect through the window's connect road, from the click to
// openConnection, with the stub answering every call at once over loopback
// TLS (the job ready in its first answer) and 100 stored servers; 30
// connects. Prints the median and 95th percentile of the whole and of each
// phase (the goal is a median within 200 ms).
class BenchSurfaceConnect : public QObject
{
    Q_OBJECT

    static constexpr int kConnects = 30;
    static constexpr int kWaitMs = 30000;

    BackendStubs m_stubs;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_bench;
    QVariantMap m_phases;

private slots:
    void initTestCase()
    {
        const QString reason = m_stubs.start();
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the backend stubs cannot start: ") + reason);
        const auto answer = [](const QByteArray &body) { return QVariantList { QVariantMap { { "body", body } } }; };
        m_stubs.script("api", "GET", "/api/entitlement", answer("{\"active\":true,\"subscription\":null}"));
        m_stubs.script("api", "POST", "/api/devices", answer("{\"ok\":true}"));
        m_stubs.script("api", "GET", "/api/connect-candidates",
                       answer("{\"candidates\":[{\"node\":\"SG01\",\"country\":\"SG\","
                              "\"protocol\":\"xray-reality\",\"transport\":\"tcp\"}]}"));
        m_stubs.script("api", "POST", "/api/provision-exact",
                       answer("{\"job_id\":7,\"status\":\"ready\",\"config\":\"vpn://key\","
                              "\"expires_at\":\"2099-01-01T00:00:00Z\"}"));
        QString error;
        m_bench = prepareQmlBench(m_engine, m_stubs, QStringLiteral("SurfaceConnectBench.qml"), &error);
        QVERIFY2(m_bench, qPrintable(error));
    }

    void connectToOpenConnection()
    {
        QHash<QString, QList<double>> phases;
        connect(m_bench.get(), SIGNAL(opened(QVariant)), this, SLOT(record(QVariant)));
        QList<double> times = timeQmlBenchRuns(m_bench.get(), "connect", SIGNAL(opened(QVariant)), kConnects, kWaitMs,
                                               [&] {
                                                   for (auto it = m_phases.cbegin(); it != m_phases.cend(); ++it)
                                                       phases[it.key()] << it.value().toDouble();
                                               });
        QCOMPARE(times.size(), kConnects);
        std::sort(times.begin(), times.end());
        const double p95 = times.at(qMin(times.size() - 1, qsizetype(times.size() * 0.95)));
        qInfo("connect click to openConnection, %d runs: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms",
              kConnects, medianOf(times), p95, times.last());
        for (const char *phase : { "checking", "registering", "selecting", "provisioning", "importing" }) {
            const QList<double> values = phases.value(QString::fromLatin1(phase));
            if (values.size() >= 2)
                qInfo("  %s: median %.1f ms", phase, medianOf(values));
        }
        QCOMPARE(m_stubs.requestCount("api", "POST", "/api/provision-exact"), kConnects);
        QCOMPARE(m_stubs.requestCount("api", "POST", "/api/devices"), 1);
    }

public slots:
    void record(const QVariant &phases) { m_phases = phases.toMap(); }
};

QTEST_MAIN(BenchSurfaceConnect)
#include "bench_surfaceconnect.moc"
