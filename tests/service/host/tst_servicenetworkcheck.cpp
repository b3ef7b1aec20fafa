#include <QScopeGuard>
#include <QTest>

#include <csignal>

#include "serviceinstallation.h"
#include "tests/service/network/ping/pinglab.h"

// The ping loop of the running service, driven by a client over the pipe,
// inside the ping lab's namespaces.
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
    }

    void lostGatewayReachesTheClientAndStopEndsThePings()
    {
        if (!labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(labError);
        QVERIFY(lab.captureRouter());
        QProcess service;
        QVERIFY(installation.startService(service));
        const auto stopService = qScopeGuard([&service] { ServiceInstallation::stop(service); });

        const QList<QJsonObject> replies = installation.drive(
            installation.driverPath(),
            { "connect", QStringLiteral("startNetworkCheck %1 %2").arg(PingLab::kUnreachable, PingLab::kDevice),
              "awaitConnectionLose 15000", "stopNetworkCheck" });
        QCOMPARE(replies.size(), 4);
        for (const QJsonObject &reply : replies)
            QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("cmd").toString()));
        QVERIFY(replies[1].value("result").toBool());
        QVERIFY(replies[3].value("result").toBool());

        QVERIFY(echoesAtRouter() >= 1);
        // Two intervals of the loop without a ping: it stopped.
        QTest::qWait(2500);
        QCOMPARE(echoesAtRouter(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceNetworkCheck)
#include "tst_servicenetworkcheck.moc"
