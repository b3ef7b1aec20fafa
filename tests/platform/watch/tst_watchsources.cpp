#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include "platform/watch/logindsleep.h"
#include "platform/watch/netlinkchanges.h"
#include "platform/watch/wifichanges.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/network/support/privatebus.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel::platform;

namespace {

// Generous: only a hang guard, every wait ends on the signal itself.
constexpr int kWaitMs = 20000;

} // namespace

// The sources of network-changed and wake-up events: the kernel's rtnetlink
// reports in a network namespace of the test's own, and logind's and
// NetworkManager's signals sent on a private bus by stand-ins of the test.
class TestWatchSources : public QObject
{
    Q_OBJECT

    TestNetworkNamespace space { QStringLiteral("watch") };
    QString unavailable;

private slots:
    void initTestCase()
    {
        unavailable = space.enter();
        if (unavailable.isEmpty())
            space.ipBatch("link add kyw0 type veth peer name kyw1\nlink set kyw1 up\nlink set kyw0 up\n"
                          "addr add 10.98.0.2/24 dev kyw0\nroute add default via 10.98.0.1\n",
                          &unavailable);
    }

    void kernelReportsReachTheWatcher_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::newRow("link down") << "link set kyw0 down";
        QTest::newRow("link up") << "link set kyw0 up";
        QTest::newRow("address added") << "addr add 10.98.0.3/24 dev kyw0";
        QTest::newRow("address removed") << "addr del 10.98.0.3/24 dev kyw0";
        QTest::newRow("default route changed") << "route replace default via 10.98.0.4";
    }

    void kernelReportsReachTheWatcher()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(QString, commands);
        NetlinkChanges changes;
        changes.setBurstMs(0);
        QCOMPARE(changes.start(), QString());
        QSignalSpy changed(&changes, &NetlinkChanges::changed);
        QVERIFY(space.run(commands));
        QVERIFY(changed.wait(kWaitMs));
    }

    // A tunnel of the service's own coming and going is not the machine's
    // network: nothing is reported, while a real change after it is.
    void tunnelLinksArePassedOver()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        NetlinkChanges changes;
        changes.setBurstMs(0);
        QCOMPARE(changes.start(), QString());
        QSignalSpy changed(&changes, &NetlinkChanges::changed);
        QVERIFY(space.openTun(QStringLiteral("kytun9")));
        QVERIFY(space.run("link set kytun9 up"));
        QVERIFY(space.run("addr add 10.97.0.2/24 dev kytun9"));
        QVERIFY(space.run("route add 10.96.0.0/16 dev kytun9"));
        QVERIFY(space.run("link set kyw0 down"));
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(changed.size(), 1);
        QVERIFY(space.run("link set kyw0 up"));
    }

    void sleepAndWakeFromLogind()
    {
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QDBusConnection logind = bus.connect(QStringLiteral("logind"));
        QVERIFY(logind.registerService(LogindSleep::kService));
        LogindSleep sleep(bus.connect(QStringLiteral("service")));
        QCOMPARE(sleep.start(), QString());
        QSignalSpy resumed(&sleep, &LogindSleep::resumed);

        QDBusMessage going = QDBusMessage::createSignal(LogindSleep::kPath, LogindSleep::kInterface,
                                                        QStringLiteral("PrepareForSleep"));
        going << true;
        QVERIFY(logind.send(going));
        QDBusMessage back = QDBusMessage::createSignal(LogindSleep::kPath, LogindSleep::kInterface,
                                                       QStringLiteral("PrepareForSleep"));
        back << false;
        QVERIFY(logind.send(back));
        QVERIFY(resumed.wait(kWaitMs));
        QCOMPARE(resumed.size(), 1); // going to sleep is no wake-up
    }

    // The signal from anyone but logind's name is not taken.
    void onlyLogindIsHeard()
    {
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QDBusConnection logind = bus.connect(QStringLiteral("logind"));
        QVERIFY(logind.registerService(LogindSleep::kService));
        QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
        LogindSleep sleep(bus.connect(QStringLiteral("service")));
        QCOMPARE(sleep.start(), QString());
        QSignalSpy resumed(&sleep, &LogindSleep::resumed);
        for (QDBusConnection *sender : { &stranger, &logind }) {
            QDBusMessage back = QDBusMessage::createSignal(LogindSleep::kPath, LogindSleep::kInterface,
                                                           QStringLiteral("PrepareForSleep"));
            back << false;
            QVERIFY(sender->send(back));
        }
        QVERIFY(resumed.wait(kWaitMs));
        QCOMPARE(resumed.size(), 1);
    }

    void missingLogindIsSaid()
    {
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        LogindSleep sleep(bus.connect(QStringLiteral("service")));
        QCOMPARE(sleep.start(), QStringLiteral("logind is not on the system bus"));
        WifiChanges wifi(bus.connect(QStringLiteral("service")));
        QCOMPARE(wifi.start(), QStringLiteral("NetworkManager is not on the system bus"));
    }

    void anotherAccessPointIsANetworkChange()
    {
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QDBusConnection manager = bus.connect(QStringLiteral("nm"));
        QVERIFY(manager.registerService(WifiChanges::kService));
        WifiChanges wifi(bus.connect(QStringLiteral("service")));
        QCOMPARE(wifi.start(), QString());
        QSignalSpy changed(&wifi, &WifiChanges::accessPointChanged);
        const auto announce = [&](const QString &accessPoint) {
            QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/NetworkManager/Devices/3"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("PropertiesChanged"));
            message << WifiChanges::kWirelessInterface
                    << QVariantMap { { QStringLiteral("ActiveAccessPoint"),
                                       QVariant::fromValue(QDBusObjectPath(accessPoint)) } }
                    << QStringList();
            return manager.send(message);
        };
        QVERIFY(announce("/org/freedesktop/NetworkManager/AccessPoint/1"));
        QVERIFY(changed.wait(kWaitMs));
        // The same access point again, then none: no network joined.
        QVERIFY(announce("/org/freedesktop/NetworkManager/AccessPoint/1"));
        QVERIFY(announce("/"));
        QVERIFY(announce("/org/freedesktop/NetworkManager/AccessPoint/2"));
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestWatchSources)
#include "tst_watchsources.moc"
