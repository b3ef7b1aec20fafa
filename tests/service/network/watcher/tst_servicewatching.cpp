#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

#include "platform/watch/logindsleep.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/service/network/support/killswitchlab.h"
#include "tests/support/dbus/privatebus.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

// The running service's network and wake-up events reaching a client: the
// service runs in the lab's client namespace with a private bus as its
// system bus, where the test stands in for logind. The service starts while
// that bus is stopped: it serves its clients all the same, and takes to the
// bus once the bus goes on.
namespace {

// Far below the bus's time-out; the start with a bus that answers takes a
// fraction of it.
constexpr qint64 kStartBoundMs = 10000;

} // namespace

class TestServiceWatching : public QObject
{
    Q_OBJECT

    KillSwitchLab lab;
    PrivateBus bus;
    QString unavailable;
    ServiceInstallation installation;
    ky::test::TestProcess service;
    // How long the start took, until the first client was served, with the
    // bus stopped; -1 when it was not served.
    qint64 startWithTheBusStoppedMs = -1;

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
        if (unavailable.isEmpty() && !bus.pause())
            unavailable = QStringLiteral("the bus cannot be stopped");
        if (!unavailable.isEmpty())
            return;
        QElapsedTimer took;
        took.start();
        if (installation.startService(service))
            startWithTheBusStoppedMs = took.elapsed();
        QVERIFY(bus.resume());
    }

    // A system bus that takes the connection and answers nothing holds no
    // one's calls: the service's start waits for it no more than for a bus
    // that answers (the bus's own time-out is 25 s, and Qt's connection
    // waits for ever).
    void aStoppedSystemBusHoldsNoStart()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QVERIFY2(startWithTheBusStoppedMs >= 0, "the service was not served with the bus stopped");
        QVERIFY2(startWithTheBusStoppedMs < kStartBoundMs,
                 qPrintable(QStringLiteral("the start took %1 ms").arg(startWithTheBusStoppedMs)));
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
        // The service takes to the bus once the bus goes on.
        QDBusConnectionInterface *names = bus.connect(QStringLiteral("observer")).interface();
        QVERIFY(QTest::qWaitFor([&] {
            const QStringList onTheBus = names->registeredServiceNames().value();
            return std::any_of(onTheBus.cbegin(), onTheBus.cend(), [&](const QString &name) {
                return names->servicePid(name).value() == uint(service.processId());
            });
        }, ServiceInstallation::kWaitMs));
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
