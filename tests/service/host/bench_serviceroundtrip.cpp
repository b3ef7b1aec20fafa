#include <QTest>

#include "serviceinstallation.h"
#include "tests/support/process/testprocess.h"

// Round trips of a slot that does no work, from the client driver through the
// running service's front and dispatcher.
class BenchServiceRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void deleteTunRoundTrip()
    {
        ServiceInstallation installation;
        QVERIFY(installation.create());
        ky::test::TestProcess service;
        QVERIFY(installation.startService(service));
        const QList<QJsonObject> replies =
            installation.drive(installation.driverPath(), { "connect", "bench 10000" }, 120000);
        ::kill(pid_t(service.processId()), SIGTERM);
        service.waitForFinished(ServiceInstallation::kWaitMs);
        QCOMPARE(replies.size(), 2);
        QVERIFY(replies[1].value("ok").toBool());
        const double p50 = replies[1].value("p50us").toDouble();
        const double p99 = replies[1].value("p99us").toDouble();
        qInfo("deleteTun round trip over 10000 calls: p50 %.1f us, p99 %.1f us", p50, p99);
        QVERIFY2(p50 <= 200.0, "p50 above 200 us");
        QVERIFY2(p99 <= 2000.0, "p99 above 2 ms");
    }
};

QTEST_GUILESS_MAIN(BenchServiceRoundTrip)
#include "bench_serviceroundtrip.moc"
