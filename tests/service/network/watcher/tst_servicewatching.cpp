#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include "platform/watch/logindsleep.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/service/network/support/killswitchlab.h"
#include "tests/support/dbus/privatebus.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

// The running service's network and wake-up events reaching a client: the
// service runs in the lab's client namespace with a private bus as its
// system bus, where the test stands in for logind.
class TestServiceWatching : public QObject
{
    Q_OBJECT

    KillSwitchLab lab;
    PrivateBus bus;
    QString unavailable;
    ServiceInstallation installation;
    ky::test::TestProcess service;

    // A client connected to the service, then the event, then the client's
    // wait for the signal; the count it saw.
    int signalsAfter(const QString &signal, const std::function<bool()> &event)
    {
        ky::test::TestProcess driver;
        if (!installation.openDriver(driver))
            return -1;
        const auto closeDriver = qScopeGuard([&driver] {
            driver.closeWriteChannel();
            if (!driver.waitForFinished(ServiceInstallation::kWaitMs))
                driver.kill();
        });
        if (!ServiceInstallation::ask(driver, QStringLiteral("connect")).value("ok").toBool() || !event())
            return -1;
        const QJsonObject reply = ServiceInstallation::ask(
                driver, QStringLiteral("awaitSignal %1 %2").arg(signal).arg(ServiceInstallation::kWaitMs),
                ServiceInstallation::kWaitMs + 5000);
        return reply.value("count").toInt();
    }

private slots:
    void initTestCase()
    {
        unavailable = lab.setUp();
        if (unavailable.isEmpty())
            unavailable = bus.start();
        QVERIFY(installation.create());
        installation.extraEnvironment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        if (unavailable.isEmpty() && !installation.startService(service))
            unavailable = QStringLiteral("the service did not start");
    }

    void cleanupTestCase()
    {
        if (service.state() != QProcess::NotRunning)
            ServiceInstallation::stop(service);
    }

    void networkChangesReachTheClient_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("link down") << QStringLiteral("link set %1 down").arg(KillSwitchLab::kUplink);
        QTest::newRow("link up") << QStringLiteral("link set %1 up").arg(KillSwitchLab::kUplink);
        QTest::newRow("address change") << QStringLiteral("addr add 10.232.0.3/24 dev %1").arg(KillSwitchLab::kUplink);
    }

    void networkChangesReachTheClient()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(QString, command);
        QVERIFY(signalsAfter(QStringLiteral("networkChanged"), [&] { return lab.client().run(command); }) >= 1);
    }

    void wakeUpReachesTheClient()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QDBusConnection logind = bus.connect(QStringLiteral("logind"));
        QVERIFY(logind.registerService(corvel::platform::LogindSleep::kService));
        // The service listened before logind came: the signal still reaches it.
        const int wakeups = signalsAfter(QStringLiteral("wakeup"), [&] {
            QDBusMessage resumed = QDBusMessage::createSignal(corvel::platform::LogindSleep::kPath,
                                                              corvel::platform::LogindSleep::kInterface,
                                                              QStringLiteral("PrepareForSleep"));
            resumed << false;
            return logind.send(resumed);
        });
        QCOMPARE(wakeups, 1);
    }
};

QTEST_GUILESS_MAIN(TestServiceWatching)
#include "tst_servicewatching.moc"
