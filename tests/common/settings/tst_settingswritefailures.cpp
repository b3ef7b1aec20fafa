/*
 * Checks that a settings store keeps its memory, its file and its signals in step when a write is
 * refused, and that it still writes where native locks are missing. In the parent process
 * faultFolder() is empty, so a case hands itself to runInPrivateMount() and returns. That starts
 * the same executable with the folder in its environment; there initTestCase() points QSettings at
 * the tmpfs and the case runs its real body. The fault case depends on its order: write, wait for
 * replaced files, inflict(), check, heal(), write again.
 */
#include "tests/support/fixtureunavailable.h"
#include <QTest>
#include <QProcess>

#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "platform/files/replacedfilehold.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"

#include <unistd.h>

#include "tests/support/process/nonativelocks.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

// Writes that the file system refuses, for real: each case runs again in a
// child process with a mount namespace of its own, on a small tmpfs that is
// then made read-only or filled up; and writes where it takes no native
// locks (flock and fcntl answer ENOLCK in that child).
class TestSettingsWriteFailures : public QObject
{
    Q_OBJECT

    static constexpr int kFixtureUnavailable = 77;
    const QString kOrg = QStringLiteral("Fault Org");
    const QString kApp = QStringLiteral("Fault App");

    static QString faultFolder() { return qEnvironmentVariable("KY_FAULT_DIR"); }

    // A file that cannot be opened reads as empty, so the caller first makes sure that one content
    // holds something before it compares two.
    static QByteArray fileContent(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonObject native(const QString &name) { return {{"hostName", name + ".example"}, {"description", name}}; }

    // Runs the current test case in a child with a private mount and a tmpfs
    // at KY_FAULT_DIR, and reports its outcome.
    void runInPrivateMount(const QProcessEnvironment &extra = {})
    {
        const char *function = QTest::currentTestFunction();
        // Names the function and its data row, such as failedWritesAreReportedAndUndone:disk full,
        // so that the child repeats this row alone.
        const QString testCase = QString::fromLatin1(function) + QLatin1Char(':') + QTest::currentDataTag();
        if (::geteuid() != 0) {
            fixtureUnavailable("a private mount namespace needs root");
            return;
        }
        // Only the mount point: the tmpfs covers it inside the child's namespace, so here the
        // folder stays empty and can be removed.
        QTemporaryDir folder;
        ky::test::TestProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KY_FAULT_DIR", folder.path());
        environment.insert(extra);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // After the script, the first argument becomes $0, here the folder, and the rest become
        // $@, the test program with its case. A failed mount exits with 77 before the test starts.
        // The exec puts the test in the shell's place instead of leaving the shell waiting for it.
        child.start("unshare", {"--mount", "--propagation", "private", "--", "sh", "-c",
                                QString("mount -t tmpfs -o size=256k,mode=0700 ky-settings \"$0\" || exit %1; "
                                        "exec \"$@\"")
                                        .arg(kFixtureUnavailable),
                                folder.path(), QCoreApplication::applicationFilePath(), testCase});
        if (!child.waitForStarted()) {
            fixtureUnavailable("unshare could not be started: " + child.errorString());
            return;
        }
        if (!child.waitForFinished(60000))
            child.kill();
        const QByteArray output = child.readAll();
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kFixtureUnavailable) {
            fixtureUnavailable("no tmpfs could be mounted in a private mount namespace: " + output);
            return;
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            qWarning().noquote() << output;
        // Asked first, because an exit code means something only after a normal exit.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, "the child test crashed or hung");
        QCOMPARE(child.exitCode(), 0);
    }

    static void fixtureUnavailable(const QString &reason)
    {
        KY_FIXTURE_UNAVAILABLE(reason);
    }

    // A failed check in here returns from this function alone, so the caller has to ask
    // QTest::currentTestFailed() before it goes on.
    static void inflict(const QString &fault)
    {
        if (fault == "read-only") {
            QCOMPARE(ky::test::execute("mount", {"-o", "remount,ro", faultFolder()}), 0);
            return;
        }
        // Unbuffered, so that write() itself meets the full disk; a buffer would take the block
        // and report success. The loop ends at the first block not written whole, after at most 64
        // of them, as 64 times 4096 bytes is the 256k of the tmpfs.
        QFile filler(faultFolder() + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        QVERIFY(QFileInfo(filler.fileName()).size() > 0);
    }

    static void heal(const QString &fault)
    {
        if (fault == "read-only")
            QCOMPARE(ky::test::execute("mount", {"-o", "remount,rw", faultFolder()}), 0);
        else
            QVERIFY(QFile::remove(faultFolder() + "/filler"));
    }

private slots:
    // QSettings::setPath() does not reach objects that already exist, so this comes before a case
    // makes its first store. If the locks cannot be refused, the failure here keeps QTest from
    // running the cases.
    void initTestCase()
    {
        if (faultFolder().isEmpty())
            return;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, faultFolder());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, faultFolder());
        if (qEnvironmentVariableIsSet("KY_FAULT_NO_NATIVE_LOCKS")) {
            const QString refused = ky::test::refuseNativeLocks();
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        }
    }

    void failedWritesAreReportedAndUndone_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("disk full") << "full";
    }
    void failedWritesAreReportedAndUndone()
    {
        QFETCH(QString, fault);
        if (faultFolder().isEmpty()) {
            runInPrivateMount();
            return;
        }

        auto credentials = std::make_shared<MemoryCredentialStore>();
        // The repositories are given the raw store pointer, so the store is made first and has to
        // go last.
        auto store = std::make_unique<SecureQSettings>(kOrg, kApp, credentials);
        auto servers = std::make_unique<SecureServersRepository>(store.get());
        auto settings = std::make_unique<SecureAppSettingsRepository>(store.get());
        QCOMPARE(servers->addServer("A", native("a"), ServerConfigType::Native), QString("A"));
        QCOMPARE(servers->addServer("B", native("b"), ServerConfigType::Native), QString("B"));
        // Taken between B and C, so a restore that went through would show as a list of A and B.
        const QByteArray backup = settings->backupAppConfig();
        QCOMPARE(servers->addServer("C", native("c"), ServerConfigType::Native), QString("C"));
        const QString fileName = QSettings(kOrg, kApp).fileName();
        const QByteArray before = fileContent(fileName);
        QVERIFY(before.contains("serversList="));

        // The files those writes replaced are freed in the background: freed
        // after the fault, they would give back the room or hold up the
        // remount. Every one of them is closed before the fault comes.
        QVERIFY(platform::ReplacedFileHold::waitForReleases(60000));
        inflict(fault);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy serverFailures(servers.get(), &SecureServersRepository::saveFailed);
        QSignalSpy settingFailures(settings.get(), &SecureAppSettingsRepository::saveFailed);
        QSignalSpy serverChanges(servers.get(), &SecureServersRepository::serverAdded);
        QSignalSpy routeChanges(settings.get(), &SecureAppSettingsRepository::routeModeChanged);

        // The returned id is not compared; getting Invalid for its type shows that no server is
        // kept under it.
        const QString added = servers->addServer("D", native("d"), ServerConfigType::Native);
        QCOMPARE(servers->serverConfigType(added), ServerConfigType::Invalid);
        QVERIFY(!servers->editServer("A", native("a2"), ServerConfigType::Native));
        QVERIFY(!servers->removeServer("B"));
        QVERIFY(!servers->setDefaultServer("B"));
        QVERIFY(!settings->restoreAppConfig(backup));
        settings->setRouteMode(RouteMode::VpnAllExceptSites);
        // One signal for one refused call: add, edit, remove and set default on servers make 4,
        // restore and route mode on settings make 2.
        QCOMPARE(serverFailures.count(), 4);
        QCOMPARE(settingFailures.count(), 2);
        QCOMPARE(serverChanges.count(), 0);
        QCOMPARE(routeChanges.count(), 0);

        // Memory holds what the file holds, and so does the next start.
        QCOMPARE(servers->serverIds(), (QStringList{"A", "B", "C"}));
        // Had the refused edit stayed in memory, this would read a2.
        QCOMPARE(servers->nativeServer("A")->description, QString("a"));
        QCOMPARE(servers->defaultServerId(), QString("A"));
        QCOMPARE(settings->routeMode(), RouteMode::VpnAllSites);
        QCOMPARE(fileContent(fileName), before);
        {
            // Opened while the fault still lasts, so starting up and reading must not depend on a
            // write.
            SecureQSettings again(kOrg, kApp, credentials);
            SecureServersRepository restarted(&again);
            QCOMPARE(restarted.serverIds(), (QStringList{"A", "B", "C"}));
        }

        // Once the file system takes writes again, so does the store.
        heal(fault);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(servers->addServer("D", native("d"), ServerConfigType::Native), QString("D"));
        QCOMPARE(servers->serverConfigType("D"), ServerConfigType::Native);
        settings->setRouteMode(RouteMode::VpnAllExceptSites);
        // The spy has counted since the fault, so 1 means that the refused change added nothing.
        QCOMPARE(routeChanges.count(), 1);
        // Both repositories go before the store they point to; then only the file and the
        // credentials carry the state over.
        servers.reset();
        settings.reset();
        store.reset();
        {
            SecureQSettings again(kOrg, kApp, credentials);
            SecureServersRepository restarted(&again);
            SecureAppSettingsRepository restartedSettings(&again);
            QCOMPARE(restarted.serverIds(), (QStringList{"A", "B", "C", "D"}));
            QCOMPARE(restartedSettings.routeMode(), RouteMode::VpnAllExceptSites);
            QVERIFY(restartedSettings.restoreAppConfig(backup));
            // The restore went through restartedSettings, while restarted has already read four
            // servers; it must drop them to see A and B.
            restarted.invalidateCache();
            QCOMPARE(restarted.serverIds(), (QStringList{"A", "B"}));
        }
    }

    // A file system that takes no native locks: every change is written all
    // the same (the lock file keeps the writers apart) and read back by the
    // next start.
    void writesWithoutNativeLocks()
    {
        if (faultFolder().isEmpty()) {
            QProcessEnvironment noLocks;
            noLocks.insert("KY_FAULT_NO_NATIVE_LOCKS", "1");
            runInPrivateMount(noLocks);
            return;
        }
        auto credentials = std::make_shared<MemoryCredentialStore>();
        {
            SecureQSettings store(kOrg, kApp, credentials);
            SecureServersRepository servers(&store);
            SecureAppSettingsRepository settings(&store);
            QSignalSpy serverFailures(&servers, &SecureServersRepository::saveFailed);
            QSignalSpy settingFailures(&settings, &SecureAppSettingsRepository::saveFailed);
            QCOMPARE(servers.addServer("A", native("a"), ServerConfigType::Native), QString("A"));
            QCOMPARE(servers.addServer("B", native("b"), ServerConfigType::Native), QString("B"));
            QVERIFY(servers.editServer("A", native("a2"), ServerConfigType::Native));
            QVERIFY(servers.setDefaultServer("B"));
            QVERIFY(servers.removeServer("A"));
            settings.setRouteMode(RouteMode::VpnAllExceptSites);
            QCOMPARE(serverFailures.count(), 0);
            QCOMPARE(settingFailures.count(), 0);
        }
        // The lock file sits next to the settings file and must be gone once the writers are done.
        QVERIFY(!QFile::exists(QSettings(kOrg, kApp).fileName() + ".lock"));
        SecureQSettings again(kOrg, kApp, credentials);
        SecureServersRepository restarted(&again);
        SecureAppSettingsRepository restartedSettings(&again);
        QCOMPARE(restarted.serverIds(), QStringList { "B" });
        QCOMPARE(restarted.defaultServerId(), QString("B"));
        QCOMPARE(restartedSettings.routeMode(), RouteMode::VpnAllExceptSites);
    }
};

QTEST_GUILESS_MAIN(TestSettingsWriteFailures)
#include "tst_settingswritefailures.moc"
