#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include "client/ui/singleinstance.h"
#include "recordingipcservice.h"
#include "support/clientprocess.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel::ipctest;

namespace {

const QString kOption = QStringLiteral("--ky-private-owned-tap-cancel-prepare");
const QString kLease = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kGuid = QStringLiteral("{4D36E972-E325-11CE-BFC1-08002BE10318}");
// The waits the tests give the probe instead of its 15 and 20 seconds.
const QString kShortWaitMs = QStringLiteral("300");
// How long the service takes to prepare: longer than the probe's 100 ms to the cancel.
constexpr int kSlowPrepareMs = 600;

QVariantMap adapterState(bool hasOwner, bool ready = false, const QString &leaseId = {}, const QString &guid = {})
{
    QVariantMap state { { "schema", "ky.windows.owned-tap.v1" }, { "hasOwner", hasOwner }, { "ready", ready } };
    if (!leaseId.isEmpty())
        state.insert("leaseId", leaseId);
    if (!guid.isEmpty())
        state.insert("guid", guid);
    return state;
}

QVariantMap freeAdapter()
{
    return adapterState(false);
}

QVariantMap preparedAdapter()
{
    QVariantMap state = adapterState(true, true, kLease, kGuid);
    state.insert("prepareSucceeded", true);
    return state;
}

QString answerLine(bool passed, bool cancelDuringPreparing, bool cleanupConfirmed)
{
    return QStringLiteral("{\"schema\":\"ky.windows.native-prepare-cancel-acceptance.v1\",\"passed\":%1,"
                          "\"cancelDuringPreparing\":%2,\"cleanupConfirmed\":%3,\"tunnelStarted\":false,"
                          "\"accountActions\":false}\n")
        .arg(passed ? "true" : "false", cancelDuringPreparing ? "true" : "false", cleanupConfirmed ? "true" : "false");
}

// The probe of the test build in a home of its own, its waits shortened.
class ProbeRun
{
public:
    // cancelAfterMs: when the probe cancels, when not after its 100 ms.
    explicit ProbeRun(int cancelAfterMs = 0) : m_run(m_home, ky::test::buildPath("KY_CLIENT_BINARY"))
    {
        QProcessEnvironment env = m_home.environment();
        env.insert(QStringLiteral("KY_TEST_CANCEL_PROBE_REPLY_MS"), kShortWaitMs);
        env.insert(QStringLiteral("KY_TEST_CANCEL_PROBE_CLEANUP_MS"), kShortWaitMs);
        if (cancelAfterMs > 0)
            env.insert(QStringLiteral("KY_TEST_CANCEL_PROBE_CANCEL_MS"), QString::number(cancelAfterMs));
        m_run.setEnvironment(env);
    }

    const ClientHome &home() const { return m_home; }

    // The service stand-in listens in the probe's temporary folder.
    bool listen(RecordingIpcService &service)
    {
        qputenv("TMPDIR", m_home.tmp().toUtf8());
        return service.listen();
    }
    int run()
    {
        m_run.start({ kOption });
        return m_run.waitForExit();
    }
    QString output() const { return m_run.standardOutput(); }
    QString errors() const { return m_run.standardError(); }

private:
    ClientHome m_home;
    ClientRun m_run;
};

} // namespace

// The cancel probe of the test build, one process per outcome, against a
// stand-in of the service hosted here that answers as each case scripts.
class TestCancelPrepareProbe : public QObject
{
    Q_OBJECT

private slots:
    // The probes this test starts take the stand-in hosted here for the
    // service, whichever case comes first.
    void initTestCase() { qputenv("KY_SERVICE_IMAGE", QFile::encodeName(QCoreApplication::applicationFilePath())); }

    void anotherInstanceRunning()
    {
        ProbeRun probe;
        qputenv("XDG_RUNTIME_DIR", probe.home().runtime().toUtf8());
        corvel::InstanceServer instance;
        QVERIFY(instance.listen());
        QCOMPARE(probe.run(), 75);
        QCOMPARE(probe.output(), QString());
    }

    void noService()
    {
        ProbeRun probe;
        QCOMPARE(probe.run(), 73);
        QCOMPARE(probe.output(), QString());
    }

    void stateNeverAnswered()
    {
        ProbeRun probe;
        RecordingIpcService service;
        service.setAnswer("ownedOpenVpnAdapterState", IpcAnswer::none());
        QVERIFY(probe.listen(service));
        const int exitCode = probe.run();
        QVERIFY2(exitCode == 76, qPrintable(QStringLiteral("exit %1: %2").arg(exitCode).arg(probe.errors())));
        QCOMPARE(probe.output(), QString());
        QVERIFY(service.calls("prepareOwnedOpenVpnAdapter").isEmpty());
    }

    void adapterNotFree_data()
    {
        QTest::addColumn<QVariant>("state");
        QTest::newRow("an owner") << QVariant(adapterState(true, true, kLease, kGuid));
        QTest::newRow("owner without lease") << QVariant(adapterState(true, true, {}, kGuid));
        QTest::newRow("lease id in capitals") << QVariant(adapterState(true, true, kLease.toUpper(), kGuid));
        QTest::newRow("flags as text") << QVariant(QVariantMap { { "schema", "ky.windows.owned-tap.v1" },
                                                                 { "hasOwner", "false" }, { "ready", "false" } });
        QTest::newRow("another schema") << QVariant(QVariantMap { { "schema", "ky.windows.owned-tap.v2" },
                                                                  { "hasOwner", false }, { "ready", false } });
        QTest::newRow("no map") << QVariant(QStringLiteral("free"));
        QTest::newRow("empty") << QVariant(QVariantMap());
    }

    void adapterNotFree()
    {
        QFETCH(QVariant, state);
        ProbeRun probe;
        RecordingIpcService service;
        service.setAnswer("ownedOpenVpnAdapterState", IpcAnswer::value(state));
        QVERIFY(probe.listen(service));
        QCOMPARE(probe.run(), 77);
        QCOMPARE(probe.output(), QString());
        QVERIFY(service.calls("prepareOwnedOpenVpnAdapter").isEmpty());
    }

    // The service answers the preparation long before the cancel comes:
    // nothing was cancelled while Preparing, whatever the cleanup did.
    void preparationNotCancelled()
    {
        ProbeRun probe(ClientHome::kWaitMs);
        RecordingIpcService service;
        service.setAnswer("ownedOpenVpnAdapterState", IpcAnswer::value(freeAdapter()));
        QVERIFY(probe.listen(service));
        QCOMPARE(probe.run(), 78);
        QCOMPARE(probe.output(), answerLine(false, false, true));
    }

    // Cancelled while the service prepares (it takes longer than the
    // probe's 100 ms); what the cleanup and the second question find decides.
    void cancelledWhilePreparing_data()
    {
        QTest::addColumn<bool>("leaseReleased");
        QTest::addColumn<QVariantMap>("stateAfter");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("cleanupConfirmed");

        QTest::newRow("cleaned up") << true << freeAdapter() << 0 << true;
        // The cleanup stays pending past the wait.
        QTest::newRow("lease never given back") << false << freeAdapter() << 78 << false;
        QTest::newRow("owner left behind") << true << adapterState(true, true, kLease, kGuid) << 78 << false;
    }

    void cancelledWhilePreparing()
    {
        QFETCH(bool, leaseReleased);
        QFETCH(QVariantMap, stateAfter);
        QFETCH(int, exitCode);
        QFETCH(bool, cleanupConfirmed);

        ProbeRun probe;
        RecordingIpcService service;
        service.queueAnswer("ownedOpenVpnAdapterState", IpcAnswer::value(freeAdapter()));
        service.setAnswer("ownedOpenVpnAdapterState", IpcAnswer::value(stateAfter));
        service.setAnswer("prepareOwnedOpenVpnAdapter", IpcAnswer::value(preparedAdapter(), kSlowPrepareMs));
        service.setAnswer("releaseOwnedOpenVpnAdapterLease", IpcAnswer::value(leaseReleased));
        QVERIFY(probe.listen(service));
        QCOMPARE(probe.run(), exitCode);
        QCOMPARE(probe.output(), answerLine(exitCode == 0, true, cleanupConfirmed));
        // The adapter goes back by its lease; OpenVPN is never started.
        const QList<RecordedIpcCall> released = service.calls("releaseOwnedOpenVpnAdapterLease");
        QVERIFY(!released.isEmpty());
        QCOMPARE(released.first().arguments, QVariantList { kLease });
        QVERIFY(service.calls("createPrivilegedProcess").isEmpty());
    }

    // The service in its console form and the owned adapter tool's test
    // build with its TUN backend, in a network namespace of this run's own;
    // the client probe is the one beside the service, as its peer check wants.
    void againstTheRealService()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the adapter and the namespace need root"));
        TestNetworkNamespace network(QStringLiteral("cancelprobe"));
        if (const QString error = network.create(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), { "/usr/sbin", "/sbin", "/usr/bin" });

        ServiceInstallation installation;
        // Where the tool's test build accepts to run from.
        installation.installFolder = QStringLiteral("Program Files/KestrelYard");
        QVERIFY(installation.create());
        QVERIFY(QFile::remove(installation.driverPath()));
        QVERIFY(installation.addProgram(ky::test::buildPath("KY_CLIENT_BINARY"), QStringLiteral("KestrelYard")));
        QCOMPARE(installOwnedTapTestBuild(installation, ky::test::buildPath("KY_OWNED_TAP_TESTBUILD")), QString());
        installation.launcher = { ip, QStringLiteral("netns"), QStringLiteral("exec"), network.name() };

        ky::test::TestProcess service;
        service.setProcessEnvironment(installation.environment());
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.setStandardOutputFile(QProcess::nullDevice());
        installation.startProgram(service, installation.servicePath(), { QStringLiteral("-e") });
        QVERIFY(service.waitForStarted(ServiceInstallation::kWaitMs));
        const auto stopService = qScopeGuard([&service] { ServiceInstallation::stop(service); });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(installation.socketPath()) || service.state() != QProcess::Running,
                                 ServiceInstallation::kWaitMs);
        QVERIFY(service.state() == QProcess::Running);

        ClientHome home;
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("TMPDIR"), installation.tmp);
        // The real service, not a stand-in an earlier case named.
        env.insert(QStringLiteral("KY_SERVICE_IMAGE"), installation.servicePath());
        // A quick machine prepares the real adapter within the probe's 100 ms,
        // so the cancel comes at the first turn of the preparation's wait.
        env.insert(QStringLiteral("KY_TEST_CANCEL_PROBE_CANCEL_MS"), QStringLiteral("1"));
        ClientRun probe(home, installation.folder + QStringLiteral("/KestrelYard"));
        probe.setEnvironment(env);
        probe.start({ kOption });
        const int exitCode = probe.waitForExit();
        QVERIFY2(exitCode == 0, qPrintable(QStringLiteral("exit %1: %2 %3").arg(exitCode).arg(probe.standardOutput(), probe.standardError())));
        QCOMPARE(probe.standardOutput(), answerLine(true, true, true));

        // Nothing of the attempt is left: no adapter in the namespace, and the tool finds no owner.
        ky::test::TestProcess links;
        links.start(ip, { QStringLiteral("-n"), network.name(), QStringLiteral("-o"), QStringLiteral("link"),
                          QStringLiteral("show") });
        QVERIFY(links.waitForFinished(ServiceInstallation::kWaitMs));
        const QStringList linkLines = QString::fromUtf8(links.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(linkLines.size(), 1);
        QVERIFY2(linkLines.first().contains(QLatin1String(": lo:")), qPrintable(linkLines.first()));
        ky::test::TestProcess query;
        query.setProcessEnvironment(installation.environment());
        installation.startProgram(query, installation.folder + QStringLiteral("/ky-owned-tap"), { QStringLiteral("query") });
        QVERIFY(query.waitForFinished(ServiceInstallation::kWaitMs));
        QCOMPARE(query.readAllStandardOutput(),
                 QByteArray(R"({"schema":"ky.windows.owned-tap.v1","hasOwner":false,"ready":false,"leaseId":"","guid":"","link":""})"
                            "\n"));
    }
};

QTEST_GUILESS_MAIN(TestCancelPrepareProbe)
#include "tst_cancelprepareprobe.moc"
