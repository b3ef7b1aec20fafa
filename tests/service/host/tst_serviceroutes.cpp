#include <QScopeGuard>
#include <QTest>

#include <csignal>

#include "serviceinstallation.h"
#include "tests/service/network/router/routerlab.h"
#include "tests/support/process/testprocess.h"

// Routes and the IPv6 block through the running service, driven by a client
// over the pipe, in a namespace of the test's own that the service runs in.
class TestServiceRoutes : public QObject
{
    Q_OBJECT

private:
    RouterLab lab;
    QString labError;
    ServiceInstallation installation;

private slots:
    void initTestCase()
    {
        QVERIFY(installation.create());
        // Entered by this thread: the service started below runs in it.
        labError = lab.setUp();
    }

    void cleanupTestCase() { lab.tearDown(); }

    void clientChangesTheNamespacesRoutesAndStopUndoesThem()
    {
        if (!labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(labError);
        ky::test::TestProcess service;
        QVERIFY(installation.startService(service));
        auto stopService = qScopeGuard([&service] { ServiceInstallation::stop(service); });

        const QString gateway = QString::fromLatin1(RouterLab::kGateway);
        ky::test::TestProcess client;
        QVERIFY(installation.openDriver(client));
        const QStringList commands { "connect", QStringLiteral("routeAddList %1 203.0.113.0/24 198.51.100.7 bad").arg(gateway),
                                     "routeDeleteList 10.8.0 198.51.100.7",
                                     QStringLiteral("routeDeleteList %1 198.51.100.7").arg(gateway), "StopRoutingIpv6" };
        QList<QJsonObject> replies;
        for (const QString &command : commands)
            replies << ServiceInstallation::ask(client, command);
        for (const QJsonObject &reply : replies)
            QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("cmd").toString()));
        QCOMPARE(replies[1].value("result").toInt(), 2);
        QCOMPARE(replies[2].value("result").toBool(), false);
        QCOMPARE(replies[3].value("result").toBool(), true);
        QCOMPARE(replies[4].value("result").toBool(), true);

        QCOMPARE(lab.ownRoutes(), QStringList { "203.0.113.0/24 " + lab.uplink() + " 1" });
        QCOMPARE(lab.ownRoutes({ "-6" }).size(), 3);

        // The routes lead into the client's tunnel: they go with its last
        // client; the IPv6 block stays.
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(ServiceInstallation::kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(lab.ownRoutes(), QStringList(), ServiceInstallation::kWaitMs);
        QCOMPARE(lab.ownRoutes({ "-6" }).size(), 3);

        // Its stop lifts the block.
        stopService.dismiss();
        ServiceInstallation::stop(service);
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lab.ownRoutes(), QStringList());
        QCOMPARE(lab.ownRoutes({ "-6" }), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestServiceRoutes)
#include "tst_serviceroutes.moc"
