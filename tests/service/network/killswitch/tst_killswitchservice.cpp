/*
 * Runs the service as a separate process and checks its strict kill switch from outside, through
 * the settings file it writes, the filter table file it keeps and the replies of a driver program.
 * Sample packets are put to the table that was read back; no real traffic is sent. Within a test
 * the steps build on each other, since the settings and the table left by one run of the service
 * are what the next run starts from. The two tests share no state: the first works on the member
 * installation through the helper methods, the second on a local one that it prepares before the
 * first start.
 */
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <csignal>

#include "tests/doubles/platform/firewall/nftablesruleset.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

// The strict kill switch of the running service, judged from the table its
// nftables stand-in keeps: the choice is stored on the machine, the block
// outlives the service, a restarted service blocks everything from its
// start, and lifting it clears the table.
class TestKillSwitchService : public QObject
{
    Q_OBJECT

private:
    // The helpers storedStrict(), table() and refresh() read this installation, so a test with an
    // installation of its own has to open its files itself.
    ServiceInstallation installation;

    // SIGTERM lets the service end by itself, which is what the exit code checks after it rely on;
    // it is killed only when the wait runs out. The service must be running: processId() is 0
    // otherwise, and kill() with 0 signals the test's own process group.
    static void stop(QProcess &service)
    {
        ::kill(pid_t(service.processId()), SIGTERM);
        if (!service.waitForFinished(ServiceInstallation::kWaitMs))
            service.kill();
    }

    // A missing key gives an invalid QVariant, which tells "never stored" apart from a stored
    // false. The settings are opened anew on each call, so the answer comes from what the
    // service's process has written by then.
    QVariant storedStrict() const
    {
        const QSettings settings(installation.machineSettingsPath() + QStringLiteral("/machine-settings.conf"),
                                 QSettings::IniFormat);
        return settings.value(QStringLiteral("strictKillSwitchEnabled"));
    }

    // Reads the file on each call. A result kept in a variable stays as it was, so the tests
    // assign it again after each step that may change the table.
    std::optional<NftablesRuleset> table() const { return readRulesetFile(installation.filterTablePath()); }

    static Verdict decide(const NftablesRuleset &table, const Packet &packet) { return table.decide(packet).verdict; }

    // Ordinary traffic that a block has to stop: outbound HTTPS to an address reserved for
    // documentation.
    static Packet web()
    {
        return Packet::ip(PacketDirection::Outbound, QHostAddress(QStringLiteral("203.0.113.80")), ip_protocol::kTcp,
                          443, 7);
    }

    // A lease request from client port 68 to server port 67 by broadcast, which has to pass even
    // in strict mode.
    static Packet dhcp()
    {
        return Packet::ip(PacketDirection::Outbound, QHostAddress(QStringLiteral("255.255.255.255")),
                          ip_protocol::kUdp, 67, 7)
                .withLocalPort(68);
    }

    // Two commands must give two replies; the size is checked first so that the index is valid.
    // The call counts as done only when both "ok" and "result" of the second reply are true.
    bool refresh(bool strict) const
    {
        const QList<QJsonObject> replies = installation.drive(
                installation.driverPath(),
                { QStringLiteral("connect"), QStringLiteral("refreshKillSwitch %1").arg(strict ? "true" : "false") });
        return replies.size() == 2 && replies[1].value(QStringLiteral("ok")).toBool()
            && replies[1].value(QStringLiteral("result")).toBool();
    }

private slots:
    void strictModeSurvivesARestart()
    {
        if (!installation.create())
            KY_FIXTURE_UNAVAILABLE("cannot create the test installation folder");
        ky::test::TestProcess service;
        // A failed check returns from the test at once, and this guard then still stops the
        // service. After a normal stop the state is no longer Running and the guard does nothing.
        const auto stopService = qScopeGuard([&] {
            if (service.state() == QProcess::Running)
                stop(service);
        });
        QVERIFY(installation.startService(service));
        std::optional<NftablesRuleset> filters = table();
        QVERIFY(filters);
        QVERIFY(filters->isEmpty());
        // Nothing may be stored before the first request, or the later check could pass on an old
        // value.
        QVERIFY(!storedStrict().isValid());

        QVERIFY(refresh(true));
        QCOMPARE(storedStrict().toBool(), true);
        filters = table();
        QVERIFY(filters);
        QCOMPARE(decide(*filters, web()), Verdict::Block);

        // The block outlives the process, and so does the stored choice.
        stop(service);
        QCOMPARE(service.exitCode(), 0);
        filters = table();
        QVERIFY(filters);
        QCOMPARE(decide(*filters, web()), Verdict::Block);

        // No refresh is sent after this start, so the block seen next owes nothing to a new
        // request from a client.
        QVERIFY(installation.startService(service));
        filters = table();
        QVERIFY(filters);
        QCOMPARE(decide(*filters, web()), Verdict::Block);
        QCOMPARE(decide(*filters, dhcp()), Verdict::Pass);

        QVERIFY(refresh(false));
        // toBool() is false for a missing key too, so this holds whether the service stores false
        // or removes the entry.
        QCOMPARE(storedStrict().toBool(), false);
        filters = table();
        QVERIFY(filters);
        QVERIFY(filters->isEmpty());
        QCOMPARE(decide(*filters, web()), Verdict::Pass);
        stop(service);
        QCOMPARE(service.exitCode(), 0);
    }

    // An install over a version that kept its machine settings below
    // "machine-settings/" keeps the strict choice, the held block and its
    // owner: the service's start moves them into its one file and removes
    // the earlier folders.
    void earlierMachineSettingsAreKept()
    {
        ServiceInstallation earlier;
        if (!earlier.create())
            KY_FIXTURE_UNAVAILABLE("cannot create the test installation folder");
        const QString earlierFolder = earlier.machineSettingsPath() + QStringLiteral("/machine-settings");
        const QString earlierFile =
                earlierFolder + QStringLiteral("/HKEY_LOCAL_MACHINE/Software/Orvanta Inc./Kestrel Yard.conf");
        {
            // The inner scope closes the file before the service starts, and the status check
            // after sync() makes a failed write show up here instead of as a lost setting later.
            QSettings written(earlierFile, QSettings::IniFormat);
            written.setValue(QStringLiteral("strictKillSwitchEnabled"), true);
            // Held is false while strict is true, so the block expected below has to come from the
            // strict choice.
            written.setValue(QStringLiteral("killSwitchHeld"), false);
            written.setValue(QStringLiteral("protectionOwner"), 4321);
            written.sync();
            QCOMPARE(written.status(), QSettings::NoError);
        }
        ky::test::TestProcess service;
        const auto stopService = qScopeGuard([&] {
            if (service.state() == QProcess::Running)
                stop(service);
        });
        QVERIFY(earlier.startService(service));
        const std::optional<NftablesRuleset> filters = readRulesetFile(earlier.filterTablePath());
        QVERIFY(filters);
        QCOMPARE(decide(*filters, web()), Verdict::Block);
        QVERIFY(!QFileInfo::exists(earlierFolder));

        const QSettings moved(earlier.machineSettingsPath() + QStringLiteral("/machine-settings.conf"),
                              QSettings::IniFormat);
        QCOMPARE(moved.value(QStringLiteral("strictKillSwitchEnabled")).toBool(), true);
        QCOMPARE(moved.value(QStringLiteral("killSwitchHeld")).toBool(), false);
        // An INI file keeps values as text, so the number is converted back before it is compared.
        QCOMPARE(moved.value(QStringLiteral("protectionOwner")).toLongLong(), 4321);
        stop(service);
        QCOMPARE(service.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestKillSwitchService)
#include "tst_killswitchservice.moc"
