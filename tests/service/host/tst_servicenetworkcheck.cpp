#include <QScopeGuard>
#include <QTest>

#include <csignal>

#include "serviceinstallation.h"
#include "tests/service/network/ping/pinglab.h"
#include "tests/support/process/testprocess.h"

// The ping loop of the running service, driven by a client over the pipe,
// inside the ping lab's namespaces. The test ticks the loop itself, so it
// knows how many echoes may leave.
class TestServiceNetworkCheck : public QObject
{
    Q_OBJECT

private:
    PingLab lab;
    QString labError;
    ServiceInstallation installation;

    // Echo requests the router saw since the last call.
    int echoesAtRouter()
    {
        int count = 0;
        for (const PingLab::Packet &packet : lab.routerPackets()) {
            if (packet.icmpType == 8 && packet.source == QHostAddress(PingLab::kDeviceAddress))
                ++count;
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        labError = lab.setUp();
        QVERIFY(installation.create());
        qputenv("KY_SERVICE_PING_TICKS", installation.root.filePath(QStringLiteral("ping-ticks")).toLocal8Bit());
    }

    void lostGatewayReachesTheClientAndStopEndsThePings()
    {
        if (!labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(labError);
        QVERIFY(lab.captureRouter());
        ky::test::TestProcess service;
        QVERIFY(installation.startService(service));
        const auto stopService = qScopeGuard([&service] { ServiceInstallation::stop(service); });

        const QList<QJsonObject> replies = installation.drive(
            installation.driverPath(),
            { "connect", QStringLiteral("startNetworkCheck %1 %2").arg(PingLab::kUnreachable, PingLab::kDevice), "tick",
              "awaitConnectionLose 15000", "stopNetworkCheck", "tick", "tick" });
        QCOMPARE(replies.size(), 7);
        for (const QJsonObject &reply : replies)
            QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("cmd").toString()));
        QVERIFY(replies[1].value("result").toBool());
        QVERIFY(replies[2].value("result").toBool());
        QVERIFY(replies[4].value("result").toBool());
        // Ticks after the stop find the loop stopped: no echo leaves.
        QVERIFY(!replies[5].value("result").toBool());
        QVERIFY(!replies[6].value("result").toBool());

        // The one tick while running, the one echo; the unreachable answer
        // to it has come back, so it has passed the router.
        QCOMPARE(echoesAtRouter(), 1);
    }
};

QTEST_GUILESS_MAIN(TestServiceNetworkCheck)
#include "tst_servicenetworkcheck.moc"
