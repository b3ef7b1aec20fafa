#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

#include "service/network/watcher/networkwatcher.h"
#include "service/network/watcher/wlannetworkwatcher.h"
#include "tests/doubles/platform/power/inmemorypowereventsource.h"
#include "tests/doubles/platform/wlan/inmemorywlanclient.h"
#include "tests/service/network/support/logcollector.h"

using namespace corvel;
using namespace corvel::platform;

namespace {

const QUuid kInterface = QUuid::fromString(QStringLiteral("{6b1e2a1c-3c7d-4d8e-9f00-112233445566}"));
const QUuid kOtherInterface = QUuid::fromString(QStringLiteral("{00000000-3c7d-4d8e-9f00-112233445566}"));
const QByteArray kBssidA = QByteArray::fromHex("001a2b3c4d5e");
const QByteArray kBssidB = QByteArray::fromHex("001a2b3c4d5f");

// One notification, with the connection the service reports while it is handled.
struct Step
{
    WlanNotification notification;
    WlanConnectionAttributes connection;
};

WlanNotification connected(const QUuid &interfaceGuid = kInterface)
{
    return { wlan::NotificationSourceMsm, wlan::MsmConnected, interfaceGuid };
}

WlanConnectionAttributes secured(const QByteArray &bssid, const QByteArray &ssid = "Home")
{
    return { bssid, ssid, wlan::AuthAlgoRsnaPsk, wlan::CipherAlgoCcmp };
}

// Delivers what the notification threads queued for the main thread.
void deliverQueued()
{
    QCoreApplication::sendPostedEvents();
}

struct Watching
{
    InMemoryWlanClient wlan;
    InMemoryPowerEventSource power;
    std::unique_ptr<NetworkWatcher> watcher = std::make_unique<NetworkWatcher>(wlan, power);
    QSignalSpy changed { watcher.get(), &NetworkWatcher::networkChanged };
    QSignalSpy wakeups { watcher.get(), &NetworkWatcher::wakeup };

    void run(const QList<Step> &steps)
    {
        for (const Step &step : steps) {
            wlan.setConnection(kInterface, step.connection);
            wlan.fire({ step.notification });
            wlan.waitForDelivery();
        }
        deliverQueued();
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestNetworkWatcher : public QObject
{
    Q_OBJECT

private slots:
    void networkId()
    {
        QCOMPARE(WlanNetworkWatcher::networkId(kBssidA), QStringLiteral("00-1A-2B-3C-4D-5E\n"));
    }

    void notifications_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("logged");

        const Step first { connected(), secured(kBssidA) };
        QTest::newRow("first connection") << QList<Step> { first } << 1 << "The network is secure enough";
        QTest::newRow("same access point again") << QList<Step> { first, first } << 1 << QString();
        QTest::newRow("roaming within the network")
            << QList<Step> { first, { connected(), secured(kBssidB) } } << 2 << QString();
        QTest::newRow("back to the first access point")
            << QList<Step> { first, { connected(), secured(kBssidB) }, first } << 3 << QString();
        QTest::newRow("another source")
            << QList<Step> { { { wlan::NotificationSourceAcm, wlan::MsmConnected, kInterface }, secured(kBssidA) } }
            << 0 << QString();
        QTest::newRow("disconnection")
            << QList<Step> { { { wlan::NotificationSourceMsm, wlan::MsmDisconnected, kInterface }, secured(kBssidA) } }
            << 0 << "Wlan unprocessed code:  10";
        QTest::newRow("interface without a connection")
            << QList<Step> { { connected(kOtherInterface), secured(kBssidA) } } << 0
            << "ErrnoText: Failed to query the interface - Unknown error 1168";
    }

    void notifications()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(int, changes);
        QFETCH(QString, logged);

        LogCollector log({ "WlanNetworkWatcher", "NetworkWatcher", "ErrnoText" });
        Watching watching;
        QThread *mainThread = QThread::currentThread();
        QList<bool> onMainThread;
        QObject::connect(watching.watcher.get(), &NetworkWatcher::networkChanged, watching.watcher.get(),
                         [&] { onMainThread.append(QThread::currentThread() == mainThread); }, Qt::DirectConnection);
        watching.watcher->initialize();
        QVERIFY(watching.watcher->isActive());
        QCOMPARE(watching.wlan.lastClientVersion(), 2u);
        auto *impl = watching.watcher->findChild<NetworkWatcherImpl *>();
        QVERIFY(impl);
        QList<bool> emittedOnMainThread;
        QObject::connect(impl, &NetworkWatcherImpl::networkChanged, impl,
                         [&](const QString &) { emittedOnMainThread.append(QThread::currentThread() == mainThread); },
                         Qt::DirectConnection);

        watching.run(steps);
        QCOMPARE(watching.changed.size(), changes);
        QCOMPARE(onMainThread, QList<bool>(changes, true));
        QCOMPARE(emittedOnMainThread, QList<bool>(changes, false));
        QCOMPARE(watching.wakeups.size(), 0);
        QCOMPARE(watching.wlan.allocatedAttributes(), 0);
        if (!logged.isEmpty())
            QVERIFY2(!log.matching(logged).isEmpty(), qPrintable(log.lines().join('\n')));

        watching.watcher.reset();
        QCOMPARE(watching.wlan.openHandles(), 0);
    }

    void inactiveWatcherReportsNothing()
    {
        InMemoryWlanClient wlan;
        InMemoryPowerEventSource power;
        LogCollector log({ "WlanNetworkWatcher" });
        WlanNetworkWatcher impl(wlan, power);
        QSignalSpy changed(&impl, &NetworkWatcherImpl::networkChanged);
        impl.initialize();
        wlan.setConnection(kInterface, secured(kBssidA));
        wlan.fire({ connected() });
        wlan.waitForDelivery();
        deliverQueued();
        QCOMPARE(changed.size(), 0);
        QCOMPARE(log.matching("The watcher is off").size(), 1);

        impl.start();
        wlan.fire({ connected() });
        wlan.waitForDelivery();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("00-1A-2B-3C-4D-5E\n"));
    }

    void unsecuredNetworks_data()
    {
        QTest::addColumn<quint32>("auth");
        QTest::addColumn<quint32>("cipher");
        QTest::addColumn<bool>("unsecured");
        QTest::newRow("open") << quint32(wlan::AuthAlgoOpen) << quint32(wlan::CipherAlgoNone) << true;
        QTest::newRow("shared key with WEP-104") << quint32(wlan::AuthAlgoSharedKey) << quint32(wlan::CipherAlgoWep104)
                                                 << true;
        QTest::newRow("WEP-40") << quint32(wlan::AuthAlgoSharedKey) << quint32(wlan::CipherAlgoWep40) << true;
        QTest::newRow("WPA2 personal") << quint32(wlan::AuthAlgoRsnaPsk) << quint32(wlan::CipherAlgoCcmp) << false;
    }

    void unsecuredNetworks()
    {
        QFETCH(quint32, auth);
        QFETCH(quint32, cipher);
        QFETCH(bool, unsecured);

        LogCollector log({ "WlanNetworkWatcher", "NetworkWatcher" });
        Watching watching;
        watching.watcher->initialize();
        log.clear();
        watching.run({ { connected(), { kBssidA, "CafeFreeWifi", auth, cipher } } });
        // The change is reported either way; an unsecured network only adds log lines.
        QCOMPARE(watching.changed.size(), 1);
        const QStringList expected = unsecured
            ? QStringList { "WlanNetworkWatcher: Unsecure network: XXXXXXXX id: XXXXXXXX",
                            "NetworkWatcher: Unsecured network: XXXXXXXX id: XXXXXXXX",
                            "NetworkWatcher: Disabled. Ignoring unsecured network" }
            : QStringList { "WlanNetworkWatcher: The network is secure enough" };
        for (const QString &line : expected)
            QVERIFY2(log.lines().contains(line), qPrintable(log.lines().join('\n')));
        QVERIFY(log.matching("CafeFreeWifi").isEmpty());
        QVERIFY(log.matching("1A-2B").isEmpty());
        QCOMPARE(watching.wlan.allocatedAttributes(), 0);
    }

    void powerEvents_data()
    {
        QTest::addColumn<QList<quint32>>("events");
        QTest::addColumn<int>("wakeups");
        QTest::newRow("resume from suspend") << QList<quint32> { power_event::ResumeSuspend } << 1;
        QTest::newRow("automatic resume alone") << QList<quint32> { power_event::ResumeAutomatic } << 0;
        QTest::newRow("automatic, then the user's resume")
            << QList<quint32> { power_event::ResumeAutomatic, power_event::ResumeSuspend } << 1;
        QTest::newRow("suspend and power status") << QList<quint32> { power_event::Suspend, power_event::PowerStatusChange }
                                                  << 0;
    }

    void powerEvents()
    {
        QFETCH(QList<quint32>, events);
        QFETCH(int, wakeups);
        Watching watching;
        watching.watcher->initialize();
        QThread *mainThread = QThread::currentThread();
        bool allOnMainThread = true;
        QObject::connect(watching.watcher.get(), &NetworkWatcher::wakeup, watching.watcher.get(),
                         [&] { allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread; });
        for (const quint32 event : events)
            watching.power.broadcast(event);
        // Like window messages, broadcasts arrive through the event loop.
        QCOMPARE(watching.wakeups.size(), 0);
        deliverQueued();
        QCOMPARE(watching.wakeups.size(), wakeups);
        QVERIFY(allOnMainThread);
        QCOMPARE(watching.changed.size(), 0);

        // A watcher that is gone receives nothing.
        watching.watcher.reset();
        watching.power.broadcast(power_event::ResumeSuspend);
        deliverQueued();
    }

    void platformFailures_data()
    {
        QTest::addColumn<quint32>("openError");
        QTest::addColumn<quint32>("registerError");
        QTest::addColumn<bool>("classFails");
        QTest::addColumn<bool>("windowFails");
        QTest::addColumn<QString>("logged");

        QTest::newRow("no wireless service") << quint32(wlan::ErrorServiceNotActive) << 0u << false << false
                                             << "ErrnoText: Failed to open the WLAN handle - Unknown error 1062";
        QTest::newRow("notifications refused") << 0u << 5u << false << false
                                               << "ErrnoText: Failed to register a wlan callback - ";
        QTest::newRow("window class refused") << 0u << 0u << true << false
                                              << "WlanNetworkWatcher: Failed to register the power monitor's class.";
        QTest::newRow("window refused") << 0u << 0u << false << true
                                        << "WlanNetworkWatcher: Failed to create the power monitor.";
    }

    void platformFailures()
    {
        QFETCH(quint32, openError);
        QFETCH(quint32, registerError);
        QFETCH(bool, classFails);
        QFETCH(bool, windowFails);
        QFETCH(QString, logged);

        LogCollector log({ "WlanNetworkWatcher", "NetworkWatcher", "ErrnoText" });
        Watching watching;
        watching.wlan.setOpenError(openError);
        watching.wlan.setRegisterError(registerError);
        watching.power.setClassRegistrationFails(classFails);
        watching.power.setWindowCreationFails(windowFails);
        watching.watcher->initialize();
        QVERIFY(watching.watcher->isActive());
        QCOMPARE(log.matching(logged).size(), 1);

        watching.run({ { connected(), secured(kBssidA) } });
        const bool wlanWorks = !openError && !registerError;
        QCOMPARE(watching.changed.size(), wlanWorks ? 1 : 0);
        // Sleep and wake are watched whatever became of the wireless side.
        watching.power.broadcast(power_event::ResumeSuspend);
        deliverQueued();
        QCOMPARE(watching.wakeups.size(), classFails || windowFails ? 0 : 1);
        watching.watcher.reset();
        QCOMPARE(watching.wlan.openHandles(), 0);
    }

    void initializeLogsItsSteps()
    {
        LogCollector log({ "WlanNetworkWatcher", "NetworkWatcher" });
        Watching watching;
        watching.watcher->initialize();
        QCOMPARE(log.lines(), (QStringList { "NetworkWatcher: Initialize NetworkWatcher",
                                             "WlanNetworkWatcher: initialize",
                                             "WlanNetworkWatcher: callback registered",
                                             "NetworkWatcher: Starting NetworkWatcher for sleep/wake monitoring" }));
    }
};

QTEST_GUILESS_MAIN(TestNetworkWatcher)
#include "tst_networkwatcher.moc"
