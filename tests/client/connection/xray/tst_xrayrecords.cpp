/*
 * Checks the small JSON records that a start, a failure, a shutdown and a tunnel exit leave on
 * disk. Each test writes into its own temporary folder and reads the files back, since their names
 * and members are what is being fixed here. Time comes from a clock that the test moves, so
 * elapsed values are exact. A timeline must be restarted, and a contract record armed, before
 * either accepts an entry.
 */
#include "client/connection/xray/xrayrecords.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace corvel;

namespace {

// A clock the test moves by hand.
struct ManualClock
{
    // Starts away from zero, so a recorded start time can be told from the 0 that a timeline
    // reports before its first restart.
    qint64 now = 5000;
    MonotonicMsClock clock()
    {
        // Reads now through this at each call, so the timeline sees every later change. The clock
        // must stay in place for as long as the timeline is used.
        return [this] { return now; };
    }
};

// A missing or unparsable file gives an empty object, so a test fails on its comparison and not on
// the reading.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject{};
}

QJsonArray readArray(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray{};
}

} // namespace

class TestXrayRecords : public QObject
{
    Q_OBJECT

private slots:
    void connectingStartWritesFourTimes()
    {
        QTemporaryDir dir;
        const QString attempt = dir.filePath("ky/startup/ky-startup-last-attempt.json");
        ManualClock clock;
        XrayStartTimeline timeline(dir.filePath("ky/startup"), clock.clock());
        QVERIFY(!timeline.recordPhase("begin")); // not started yet
        QCOMPARE(timeline.startedMonotonicMs(), 0);

        int writes = 0;
        timeline.restart();
        // Counts the write made by restart(), which shows only in the file's existence.
        writes += QFile::exists(attempt);
        const char *phases[] = {"routing_rules_ready", "ipc_ready",   "core_ready",      "tunnel_launched",
                                "stack_ready",         "https_begin", "routing_begin",   "adapter_ready",
                                "dns_ready",           "traffic_guard_ready", "ipv4_routes_ready",
                                "ipv6_guard_ready",    "peer_routes_ready",   "routing_ready", "https_ready",
                                "connected"};
        for (const char *phase : phases) {
            clock.now += 10;
            // A false result does not mean the phase was dropped: it also comes back when the
            // phase is kept in memory without a write.
            writes += timeline.recordPhase(phase) ? 1 : 0;
        }
        // One write comes from restart() and three from the sixteen phases. All of them still
        // reach the file, because a later write holds the whole list.
        QCOMPARE(writes, 4);
        const QJsonObject record = readObject(attempt);
        QCOMPARE(record.value("schemaVersion"), QJsonValue(2));
        QCOMPARE(record.value("nativeReady"), QJsonValue(true));
        QCOMPARE(record.value("startedMonotonicMs"), QJsonValue(5000));
        // The sixteen phases above plus the entry that restart() puts first.
        QCOMPARE(record.value("phases").toArray().size(), 17);
        // Elapsed time counts from the restart, not from the previous phase: sixteen steps of 10
        // ms give 160.
        QCOMPARE(record.value("phases").toArray().last().toObject(),
                 (QJsonObject{{"phase", "connected"}, {"elapsedMs", 160}}));
        QVERIFY(record.value("checkedAtUTC").toString().endsWith(u'Z'));
        QVERIFY(!QFile::exists(dir.filePath("ky/startup/ky-startup-last-failure.json")));
    }

    void killSwitchFailureWritesBothRecords()
    {
        QTemporaryDir dir;
        ManualClock clock;
        XrayStartTimeline timeline(dir.path(), clock.clock());
        XrayContractRecord record(dir.path());
        timeline.restart();
        record.arm(QJsonObject{{"schemaVersion", 1}});
        clock.now += 42;
        // One call serves both kinds of record. The timeline gets a last phase with the code, 42
        // ms after the restart, and the armed contract gets the same name and code; each is
        // written as attempt and as failure.
        recordStartFailure(timeline, record, "traffic_guard_failed", 101);

        for (const char *name : {"ky-startup-last-attempt.json", "ky-startup-last-failure.json"}) {
            const QJsonArray phases = readObject(dir.filePath(name)).value("phases").toArray();
            QCOMPARE(phases.last().toObject(),
                     (QJsonObject{{"phase", "traffic_guard_failed"}, {"elapsedMs", 42}, {"nativeErrorCode", 101}}));
        }
        for (const char *name : {"ky-xray-contract-last-attempt.json", "ky-xray-contract-last-failure.json"}) {
            const QJsonObject contract = readObject(dir.filePath(name));
            QCOMPARE(contract.value("failurePhase"), QJsonValue("traffic_guard_failed"));
            QCOMPARE(contract.value("nativeErrorCode"), QJsonValue(101));
        }
    }

    void refusedPhases_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("earlierPhases");

        // One millisecond past the limit.
        QTest::newRow("after 300000 ms") << "dns_ready" << 0 << qint64(300001) << 0;
        // The restart entry and 47 more fill the list to its limit of 48, so even a valid failure
        // is refused.
        QTest::newRow("49th phase") << "dns_failed" << 101 << qint64(10) << 47;
        // In this row and the next the phase name is a known one, but the code does not belong to
        // it. A timeline checks the two together.
        QTest::newRow("dns_failed with 805") << "dns_failed" << 805 << qint64(10) << 0;
        QTest::newRow("core_ready with 803") << "core_ready" << 803 << qint64(10) << 0;
        QTest::newRow("unknown phase") << "coffee_ready" << 0 << qint64(10) << 0;
    }

    void refusedPhases()
    {
        QFETCH(QString, phase);
        QFETCH(int, code);
        QFETCH(qint64, elapsed);
        QFETCH(int, earlierPhases);
        QTemporaryDir dir;
        ManualClock clock;
        XrayStartTimeline timeline(dir.path(), clock.clock());
        timeline.restart();
        // The same phase may be recorded repeatedly, which makes it a simple way to fill the list.
        for (int i = 0; i < earlierPhases; ++i)
            timeline.recordPhase("https_begin");
        const QByteArray before = [&] {
            QFile f(dir.filePath("ky-startup-last-attempt.json"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QJsonArray phasesBefore = timeline.phases();
        clock.now += elapsed;
        // A refusal must leave no trace: the list in memory and the bytes of the attempt file stay
        // the same, and no failure file appears.
        QVERIFY(!timeline.recordPhase(phase, code));
        QCOMPARE(timeline.phases(), phasesBefore);
        QFile after(dir.filePath("ky-startup-last-attempt.json"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QVERIFY(!QFile::exists(dir.filePath("ky-startup-last-failure.json")));
    }

    void contractFailureNeedsArmingAndAKnownPair()
    {
        QTemporaryDir dir;
        XrayContractRecord record(dir.path());
        QVERIFY(!record.recordFailure("dns_failed", 101));
        // An empty snapshot is enough to arm the record, so the refusals that follow are due to
        // the phase or the code.
        record.arm({});
        // A known phase that is not a failure is refused here, and so is the unsuitable code in
        // the next line.
        QVERIFY(!record.recordFailure("connected", 101));
        QVERIFY(!record.recordFailure("dns_failed", 804));
        QVERIFY(!QFile::exists(dir.filePath("ky-xray-contract-last-failure.json")));
        QVERIFY(record.recordFailure("core_start_timeout", 805)); // names and codes are not paired here
    }

    void shutdownLogIsBounded()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 40; ++i)
            QVERIFY(appendShutdownStageRecord(dir.path(), QString("stage-%1").arg(i), i % 2 == 0, i));
        QJsonArray log = readArray(dir.filePath("ky-shutdown-stages.json"));
        QCOMPARE(log.size(), 32);
        // Of stages 0 to 39 the newest 32 are kept, so the oldest one left is 40 - 32 = 8.
        QCOMPARE(log.first().toObject().value("stage"), QJsonValue("stage-8"));
        QCOMPARE(log.last().toObject().value("elapsedMs"), QJsonValue(39));

        QFile big(dir.filePath("ky-shutdown-stages.json"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Still valid JSON for an empty array, but padded to more than 40 KiB. The next append
        // must succeed and leave just its own stage.
        big.write("[" + QByteArray(40 * 1024, ' ') + "]");
        big.close();
        QVERIFY(appendShutdownStageRecord(dir.path(), "begin", false, 0));
        log = readArray(dir.filePath("ky-shutdown-stages.json"));
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().toObject().value("stage"), QJsonValue("begin"));

        QVERIFY(big.open(QIODevice::WriteOnly));
        // Content that cannot be parsed must not block the log: the append starts a new array.
        big.write("not json");
        big.close();
        QVERIFY(appendShutdownStageRecord(dir.path(), "safe-stop", true, 5));
        QCOMPARE(readArray(dir.filePath("ky-shutdown-stages.json")).size(), 1);
    }

    void exitRecord_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("category");

        // When several patterns were seen, one category wins: memory exhaustion goes before a
        // panic, and a closed channel before a fatal error.
        QTest::newRow("oom before panic") << QStringList{"out of memory", "panic:"} << "out-of-memory";
        // The network stack pattern does not change the category; it only sets its own flag in the
        // record.
        QTest::newRow("network stack panic") << QStringList{"panic:", "gvisor.dev/gvisor"} << "go-panic";
        QTest::newRow("closed channel") << QStringList{"close of closed channel", "fatal error:"} << "closed-channel";
        QTest::newRow("fatal") << QStringList{"fatal error:", "runtime error:"} << "go-fatal";
        QTest::newRow("nothing") << QStringList{} << "unclassified";
    }

    void exitRecord()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QString, category);
        QTemporaryDir dir;
        // The set forgets the order of the row's list, so the precedence has to come from the
        // writer. The second value is the number of output bytes seen.
        OwnedTunnelOutputSummary output{QSet<QString>(patterns.begin(), patterns.end()), 4096};
        QVERIFY(writeOwnedTunnelExitRecord(dir.path(), 2, true, false, 1, output));
        const QJsonObject record = readObject(dir.filePath("ky-owned-tunnel-last-exit.json"));
        QCOMPARE(record.size(), 12);
        QCOMPARE(record.value("event"), QJsonValue("OwnedTunnelExited"));
        QCOMPARE(record.value("exitStatus"), QJsonValue("CrashExit"));
        QCOMPARE(record.value("runtimeCategory").toString(), category);
        // The flags follow the patterns and not the category: the first row is "out-of-memory" and
        // still reports a panic.
        QCOMPARE(record.value("panicDetected").toBool(), patterns.contains("panic:"));
        QCOMPARE(record.value("gvisorFrameObserved").toBool(), patterns.contains("gvisor.dev/gvisor"));
        QCOMPARE(record.value("observedOutputBytes"), QJsonValue(4096));
    }

    void unwritableFolderWritesNothing()
    {
        QTemporaryDir dir;
        // A plain file stands where a folder is needed, so nothing can be created below it,
        // whatever rights the test runs with.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = dir.filePath("file/below");
        ManualClock clock;
        XrayStartTimeline timeline(folder, clock.clock());
        timeline.restart();
        // The writers must report the failure by returning false, without throwing or stopping the
        // program.
        QVERIFY(!timeline.recordPhase("core_ready"));
        QVERIFY(!appendShutdownStageRecord(folder, "begin", false, 0));
        QVERIFY(!writeOwnedTunnelExitRecord(folder, 0, false, false, 0, {}));
    }
};

QTEST_GUILESS_MAIN(TestXrayRecords)
#include "tst_xrayrecords.moc"
