#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <utility>

#include "platform/watch/logindsleep.h"
#include "platform/watch/netlinkchanges.h"
#include "platform/watch/systembusanswer.h"
#include "platform/watch/wifichanges.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/dbus/dbusmock.h"
#include "tests/support/dbus/logindmock.h"
#include "tests/support/dbus/privatebus.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel::platform;

namespace {

// Generous: only a hang guard, every wait ends on the signal itself.
constexpr int kWaitMs = 20000;
// Far below the bus's own time-out (25 s), which a start that asked the bus
// and waited would take.
constexpr qint64 kStartBoundMs = 2000;

// The bus's answer of who holds the source's name, before which the source
// takes no signal.
bool answered(const BusNameOwner &owner)
{
    QSignalSpy answer(&owner, &BusNameOwner::answered);
    return answer.wait(kWaitMs);
}

const QString kSentinelInterface = QStringLiteral("ky.test.Sentinel");

// A signal the test has a mock send after the events it checks: the bus
// keeps one sender's signals in order, so once it arrives on the source's
// own connection, every event before it has been seen.
class Sentinel : public QObject
{
    Q_OBJECT

public:
    Sentinel(QDBusConnection bus, const QString &service, const QString &path)
    {
        m_listening = bus.connect(service, path, kSentinelInterface, QStringLiteral("Passed"), this, SLOT(pass()));
    }
    bool isListening() const { return m_listening; }
    bool wait() { return QTest::qWaitFor([this] { return m_passed; }, kWaitMs); }

private slots:
    void pass() { m_passed = true; }

private:
    bool m_listening = false;
    bool m_passed = false;
};

// NetworkManager as dbusmock's template plays it, with one Wi-Fi device. The
// template's device carries no ActiveAccessPoint; it is added, and moved the
// way NetworkManager moves it as the device joins, roams and leaves.
class WifiManager
{
public:
    static inline const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
    static inline const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");

    QString start(const PrivateBus &bus)
    {
        DBusMock::Setup setup;
        setup.templateName = QStringLiteral("networkmanager");
        setup.busName = WifiChanges::kService;
        setup.busAddress = bus.address();
        if (const QString error = m_mock.start(setup, bus.connect(QStringLiteral("nm-mock-control")));
            !error.isEmpty())
            return error;
        const QDBusMessage device =
            m_mock.control(kManagerPath, QStringLiteral("AddWiFiDevice"), { "wlan0", "wlan0", 30 });
        m_device = device.arguments().value(0).toString();
        for (const auto &[name, bssid] : { std::pair<QString, QString> { "ap1", "00:1A:2B:3C:4D:5E" },
                                           { "ap2", "00:1A:2B:3C:4D:5F" } }) {
            const QDBusMessage added = m_mock.control(kManagerPath, QStringLiteral("AddAccessPoint"),
                                                      { m_device, name, "KyNet", bssid, 2u, 2412u, 54000u,
                                                        QVariant::fromValue(uchar(80)), 0x100u });
            if (const QString error = DBusMock::errorOf(added); !error.isEmpty())
                return error;
            m_accessPoints.append(added.arguments().value(0).toString());
        }
        const QDBusMessage connection = m_mock.control(kManagerPath, QStringLiteral("AddWiFiConnection"),
                                                       { m_device, "KyNet", "KyNet", "wpa-psk" });
        m_connection = connection.arguments().value(0).toString();
        const QVariant none = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath("/"))));
        const QDBusMessage property =
            m_mock.control(m_device, QStringLiteral("AddProperty"), { kWireless, "ActiveAccessPoint", none });
        for (const QString &error :
             { DBusMock::errorOf(device), DBusMock::errorOf(connection), DBusMock::errorOf(property) }) {
            if (!error.isEmpty())
                return error;
        }
        return {};
    }

    // Joins access point 0 or 1 (also as a roam from the other).
    QString join(int accessPoint)
    {
        const QString path = m_accessPoints.value(accessPoint);
        const QDBusMessage activated =
            m_mock.call(kManagerPath, WifiChanges::kService, QStringLiteral("ActivateConnection"),
                        { QVariant::fromValue(QDBusObjectPath(m_connection)),
                          QVariant::fromValue(QDBusObjectPath(m_device)), QVariant::fromValue(QDBusObjectPath(path)) });
        if (const QString error = DBusMock::errorOf(activated); !error.isEmpty())
            return error;
        m_active = qdbus_cast<QDBusObjectPath>(activated.arguments().value(0)).path();
        return moveActiveAccessPoint(path);
    }

    QString leave()
    {
        const QString error = DBusMock::errorOf(m_mock.call(kManagerPath, WifiChanges::kService,
                                                            QStringLiteral("DeactivateConnection"),
                                                            { QVariant::fromValue(QDBusObjectPath(m_active)) }));
        return error.isEmpty() ? moveActiveAccessPoint(QStringLiteral("/")) : error;
    }

    QString passSentinel()
    {
        return m_mock.emitSignal(kManagerPath, kSentinelInterface, QStringLiteral("Passed"));
    }

private:
    // Set as a property of the device, which the mock announces with
    // PropertiesChanged as NetworkManager does.
    QString moveActiveAccessPoint(const QString &path)
    {
        return DBusMock::errorOf(m_mock.call(
            m_device, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            { kWireless, QStringLiteral("ActiveAccessPoint"),
              QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(path)))) }));
    }

    DBusMock m_mock;
    QString m_device;
    QStringList m_accessPoints;
    QString m_connection;
    QString m_active;
};

} // namespace

// The sources of network-changed and wake-up events: the kernel's rtnetlink
// reports in a network namespace of the test's own, and logind's and
// NetworkManager's signals on a private bus, sent by python3-dbusmock's
// templates and by stand-ins of the test.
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
        QVERIFY(changes.start().ok());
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
        QVERIFY(changes.start().ok());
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
        QVERIFY(sleep.start());
        QVERIFY(answered(sleep.logind()));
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

    // logind's PrepareForSleep as dbusmock's logind sends it: going to sleep
    // is no wake-up, each coming back is one.
    void sleepAndWakeFromMockedLogind()
    {
        PrivateBus bus;
        LogindMock logind;
        QString error = bus.start();
        if (error.isEmpty())
            error = logind.start(bus);
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        const QDBusConnection connection = bus.connect(QStringLiteral("service"));
        LogindSleep sleep(connection);
        QVERIFY(sleep.start());
        QVERIFY(answered(sleep.logind()));
        QVERIFY(sleep.logind().presence());
        QSignalSpy resumed(&sleep, &LogindSleep::resumed);
        Sentinel sentinel(connection, LogindMock::kService, QStringLiteral("/org/freedesktop/login1"));
        QVERIFY(sentinel.isListening());

        for (const bool sleeping : { true, false, true, false })
            QCOMPARE(logind.prepareForSleep(sleeping), QString());
        QCOMPARE(logind.emitSignal(kSentinelInterface, QStringLiteral("Passed")), QString());
        QVERIFY(sentinel.wait());
        QCOMPARE(resumed.size(), 2);
    }

    // A Wi-Fi device of dbusmock's NetworkManager joins, roams, leaves and
    // comes back: joining and roaming to another access point are network
    // changes; leaving, and coming back to the access point it left, are not.
    void accessPointsFromMockedNetworkManager()
    {
        PrivateBus bus;
        WifiManager manager;
        QString error = bus.start();
        if (error.isEmpty())
            error = manager.start(bus);
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        const QDBusConnection connection = bus.connect(QStringLiteral("service"));
        WifiChanges wifi(connection);
        QVERIFY(wifi.start());
        QVERIFY(answered(wifi.networkManager()));
        QVERIFY(wifi.networkManager().presence());
        QSignalSpy changed(&wifi, &WifiChanges::accessPointChanged);
        Sentinel sentinel(connection, WifiChanges::kService, WifiManager::kManagerPath);
        QVERIFY(sentinel.isListening());

        QCOMPARE(manager.join(0), QString());
        QCOMPARE(manager.join(1), QString()); // roaming within the network
        QCOMPARE(manager.leave(), QString());
        QCOMPARE(manager.join(1), QString()); // back to the same access point
        QCOMPARE(manager.passSentinel(), QString());
        QVERIFY(sentinel.wait());
        QCOMPARE(changed.size(), 2);

        QCOMPARE(manager.join(0), QString());
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(changed.size(), 3);
    }

    // The signal from anyone but the holder of logind's name is not taken,
    // also when the name passes on from one connection to another.
    void onlyLogindsNameIsHeard_data()
    {
        QTest::addColumn<bool>("namePassesOn");
        QTest::newRow("a stranger, then logind") << false;
        QTest::newRow("the name passed on: its former holder, then the new") << true;
    }

    void onlyLogindsNameIsHeard()
    {
        QFETCH(bool, namePassesOn);
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QDBusConnection logind = bus.connect(QStringLiteral("logind"));
        QVERIFY(logind.registerService(LogindSleep::kService));
        QDBusConnection other = bus.connect(QStringLiteral("other"));
        const QDBusConnection connection = bus.connect(QStringLiteral("service"));
        LogindSleep sleep(connection);
        QVERIFY(sleep.start());
        QVERIFY(answered(sleep.logind()));
        QSignalSpy resumed(&sleep, &LogindSleep::resumed);
        QDBusConnection *forger = &other;
        QDBusConnection *holder = &logind;
        if (namePassesOn) {
            QVERIFY(logind.unregisterService(LogindSleep::kService));
            QVERIFY(other.registerService(LogindSleep::kService));
            std::swap(forger, holder);
        }
        const auto sendWakeUp = [](QDBusConnection *sender) {
            QDBusMessage back = QDBusMessage::createSignal(LogindSleep::kPath, LogindSleep::kInterface,
                                                           QStringLiteral("PrepareForSleep"));
            back << false;
            return sender->send(back);
        };
        // The forger's sentinel comes after its signal: once it is seen, so is the signal.
        Sentinel sentinel(connection, forger->baseService(), LogindSleep::kPath);
        QVERIFY(sentinel.isListening());
        QVERIFY(sendWakeUp(forger));
        QVERIFY(forger->send(QDBusMessage::createSignal(LogindSleep::kPath, kSentinelInterface, QStringLiteral("Passed"))));
        QVERIFY(sentinel.wait());
        QCOMPARE(resumed.size(), 0);
        QVERIFY(sendWakeUp(holder));
        QVERIFY(resumed.wait(kWaitMs));
        QCOMPARE(resumed.size(), 1);
    }

    // Whether logind and NetworkManager are there is the bus's answer, which
    // comes after the start.
    void missingServiceIsSaid()
    {
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        LogindSleep sleep(bus.connect(QStringLiteral("service")));
        QVERIFY(sleep.start());
        QVERIFY(answered(sleep.logind()));
        QCOMPARE(sleep.logind().presence().failure().call(), LogindSleep::kService.toStdString());
        QCOMPARE(sleep.logind().presence().failure().peerText(), std::string("no one holds it on the bus"));
        WifiChanges wifi(bus.connect(QStringLiteral("service")));
        QVERIFY(wifi.start());
        QVERIFY(answered(wifi.networkManager()));
        QCOMPARE(wifi.networkManager().presence().failure().peerText(), std::string("no one holds it on the bus"));
    }

    // A bus that takes the connection but answers nothing (stopped, or
    // flooded) holds no start: it returns at once, and the question of who
    // is there is answered once the bus goes on.
    void aStoppedBusHoldsNoStart_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("logind's sleep") << "sleep";
        QTest::newRow("NetworkManager's Wi-Fi") << "wifi";
    }

    void aStoppedBusHoldsNoStart()
    {
        QFETCH(QString, source);
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        const QDBusConnection connection = bus.connect(QStringLiteral("service"));
        LogindSleep sleep(connection);
        WifiChanges wifi(connection);
        const BusNameOwner &owner = source == "sleep" ? sleep.logind() : wifi.networkManager();
        QVERIFY(bus.pause());
        QElapsedTimer took;
        took.start();
        const Status started = source == "sleep" ? sleep.start() : wifi.start();
        const qint64 elapsed = took.elapsed();
        QVERIFY(bus.resume());
        QVERIFY(started);
        QVERIFY2(elapsed < kStartBoundMs, qPrintable(QStringLiteral("the start took %1 ms").arg(elapsed)));
        QVERIFY(!owner.presence());
        QVERIFY(answered(owner));
        QCOMPARE(owner.presence().failure().peerText(), std::string("no one holds it on the bus"));
    }

    // Whether the system bus's daemon answers, asked without waiting: a
    // stopped daemon's answer comes once it goes on, a missing one is a no.
    // "%1" in the address stands for the test's bus.
    void theSystemBusAnswers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("answers");
        QTest::newRow("running") << "%1" << false << true;
        QTest::newRow("stopped, then going on") << "%1" << true << true;
        QTest::newRow("not there") << "unix:path=/nonexistent/ky-no-bus" << false << false;
        QTest::newRow("the first of two addresses not there") << "unix:path=/nonexistent/ky-no-bus;%1" << false
                                                               << true;
        QTest::newRow("no address to connect to") << "nonsense" << false << false;
    }

    void theSystemBusAnswers()
    {
        QFETCH(QString, address);
        QFETCH(bool, stopped);
        QFETCH(bool, answers);
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        const auto restore = qScopeGuard([&before] { qputenv("DBUS_SYSTEM_BUS_ADDRESS", before); });
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QString(address).replace(QLatin1String("%1"), bus.address()).toUtf8());
        if (stopped)
            QVERIFY(bus.pause());
        SystemBusAnswer answer;
        QSignalSpy answered(&answer, &SystemBusAnswer::answered);
        QElapsedTimer took;
        took.start();
        answer.ask();
        QVERIFY(took.elapsed() < kStartBoundMs);
        if (stopped) {
            // A stopped daemon says nothing, however long it is given.
            QVERIFY(!answered.wait(300));
            QVERIFY(!answer.outcome());
            QVERIFY(bus.resume());
        }
        QVERIFY(!answered.isEmpty() || answered.wait(kWaitMs));
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answer.outcome().ok(), answers);
    }

    void anotherAccessPointIsANetworkChange()
    {
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QDBusConnection manager = bus.connect(QStringLiteral("nm"));
        QVERIFY(manager.registerService(WifiChanges::kService));
        const QDBusConnection connection = bus.connect(QStringLiteral("service"));
        WifiChanges wifi(connection);
        QVERIFY(wifi.start());
        QVERIFY(answered(wifi.networkManager()));
        QSignalSpy changed(&wifi, &WifiChanges::accessPointChanged);
        const auto announce = [](QDBusConnection &sender, const QString &accessPoint) {
            QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/NetworkManager/Devices/3"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("PropertiesChanged"));
            message << WifiChanges::kWirelessInterface
                    << QVariantMap { { QStringLiteral("ActiveAccessPoint"),
                                       QVariant::fromValue(QDBusObjectPath(accessPoint)) } }
                    << QStringList();
            return sender.send(message);
        };
        // Announced by anyone but NetworkManager's name, it is not taken.
        QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
        Sentinel sentinel(connection, stranger.baseService(), QStringLiteral("/org/freedesktop/NetworkManager/Devices/3"));
        QVERIFY(sentinel.isListening());
        QVERIFY(announce(stranger, "/org/freedesktop/NetworkManager/AccessPoint/9"));
        QVERIFY(stranger.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/NetworkManager/Devices/3"),
                                                         kSentinelInterface, QStringLiteral("Passed"))));
        QVERIFY(sentinel.wait());
        QCOMPARE(changed.size(), 0);
        QVERIFY(announce(manager, "/org/freedesktop/NetworkManager/AccessPoint/1"));
        QVERIFY(changed.wait(kWaitMs));
        // The same access point again, then none: no network joined.
        QVERIFY(announce(manager, "/org/freedesktop/NetworkManager/AccessPoint/1"));
        QVERIFY(announce(manager, "/"));
        QVERIFY(announce(manager, "/org/freedesktop/NetworkManager/AccessPoint/2"));
        QVERIFY(changed.wait(kWaitMs));
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestWatchSources)
#include "tst_watchsources.moc"
