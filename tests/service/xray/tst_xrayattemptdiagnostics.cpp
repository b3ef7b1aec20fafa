/*
 * Exercises XrayAttemptDiagnostics through its return values, its in-memory record() and the two
 * JSON files it writes, one for the attempt and one for failures. Each test begins an attempt,
 * takes the generation number from it and passes that number with every report, because reports
 * carrying another generation are refused. The attempt file exists from the start of an attempt,
 * while the failure file appears only once something counts as a failure. The tests also pin the
 * limits of sixteen entries, the handling of duplicates, and what survives when no file can be
 * written.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

#include <cerrno>

#include "service/xray/xrayattemptdiagnostics.h"
#include "tests/service/xray/jsonfilecheck.h"
#include "tests/support/fixtureunavailable.h"

using corvel::SocketBindingObservation;
using corvel::XrayAttemptDiagnostics;

// Qt Test runs all the slots on one object, so the temporary directory is shared between tests and
// init() has to empty it before each of them.
class TestXrayAttemptDiagnostics : public QObject
{
    Q_OBJECT

    QString folder() const { return base.filePath(QStringLiteral("log/nested")); }
    // Both paths are worked out on each call from folder(), which lies two levels below the base
    // and does not exist after init(), so beginAttempt() has to create both levels.
    QString attemptFile() const { return QDir(folder()).filePath(corvel::kXrayCoreAttemptFile); }
    QString failureFile() const { return QDir(folder()).filePath(corvel::kXrayCoreFailureFile); }

    QTemporaryDir base;

private slots:
    void init()
    {
        // A failed QVERIFY returns from init() at once. That matters here: an invalid
        // QTemporaryDir has an empty path, QDir reads an empty path as the current directory, and
        // the next line would delete that recursively.
        QVERIFY(base.isValid());
        QDir(base.path()).removeRecursively();
        // removeRecursively() deletes the base directory itself as well as its contents, so it has
        // to be made again.
        QDir().mkpath(base.path());
    }

    void beginAttemptCreatesTheFolderAndWritesOnlyTheAttempt()
    {
        XrayAttemptDiagnostics diagnostics;
        QVERIFY(diagnostics.beginAttempt(folder()));
        QCOMPARE(diagnostics.generation(), quint64(1));
        QVERIFY(QFile::exists(attemptFile()));
        QVERIFY(!QFile::exists(failureFile()));
        const QJsonObject record = readJsonObject(attemptFile());
        QCOMPARE(record.value("schemaVersion").toInt(), 1);
        QCOMPARE(record.value("generation").toInt(), 1);
        QVERIFY(record.value("startedAtUTC").toString().endsWith(u'Z'));
        QCOMPARE(record.value("socketBindingsRecorded").toInt(), 0);
    }

    void stagesAreCappedAndKeptOncePerName()
    {
        XrayAttemptDiagnostics diagnostics;
        diagnostics.beginAttempt(folder());
        // The generation must be read after beginAttempt(), since that call sets the number which
        // reports are matched against.
        const quint64 g = diagnostics.generation();
        QVERIFY(diagnostics.recordCoreEvent("stage_tcp_dial_started", g));
        // A stage name is accepted once per attempt, so the repeat returns false and the count
        // below is four after five calls.
        QVERIFY(!diagnostics.recordCoreEvent("stage_tcp_dial_started", g));
        QVERIFY(diagnostics.recordCoreEvent("stage_vless_request_started", g));
        QVERIFY(diagnostics.recordCoreEvent("stage_dns_query_started", g));
        QVERIFY(diagnostics.recordCoreEvent("stage_dns_response_received", g));
        const QJsonArray stages = readJsonObject(attemptFile()).value("stages").toArray();
        QCOMPARE(stages.size(), 4);
        QCOMPARE(stages.first().toObject().value("category").toString(), QStringLiteral("stage_tcp_dial_started"));
        QVERIFY(stages.first().toObject().contains("elapsedMs"));
        QVERIFY(!QFile::exists(failureFile()));
    }

    void failuresAreCappedAtSixteenAndWriteTheFailureRecord()
    {
        XrayAttemptDiagnostics diagnostics;
        diagnostics.beginAttempt(folder());
        const quint64 g = diagnostics.generation();
        // This category is refused and takes no place in the list; otherwise the sixteen accepted
        // events below would not all fit.
        QVERIFY(!diagnostics.recordCoreEvent("core_event", g));
        QVERIFY(!QFile::exists(failureFile()));
        // A cancelled attempt is stored as an event but does not by itself create the failure
        // file.
        QVERIFY(diagnostics.recordCoreEvent("core_attempt_cancelled", g));
        QVERIFY(!QFile::exists(failureFile()));
        // One cancellation plus fifteen refusals makes sixteen, so the next event finds the list
        // full and is dropped. The cancellation is then also among the sixteen events in the
        // failure file.
        for (int i = 0; i < 15; ++i)
            QVERIFY(diagnostics.recordCoreEvent("core_connection_refused", g));
        QVERIFY(QFile::exists(failureFile()));
        QVERIFY(!diagnostics.recordCoreEvent("core_peer_reset", g));
        QCOMPARE(diagnostics.record().value("events").toArray().size(), 16);
        QCOMPARE(readJsonObject(failureFile()).value("events").toArray().size(), 16);
    }

    void reportsOfAnotherGenerationChangeNothing()
    {
        XrayAttemptDiagnostics diagnostics;
        QVERIFY(!diagnostics.recordCoreEvent("core_connection_refused", 0)); // before any attempt
        diagnostics.beginAttempt(folder());
        diagnostics.beginAttempt(QString()); // keeps the folder
        QCOMPARE(diagnostics.directory(), folder());
        // Two attempts have begun, so one less than the current generation names the first of
        // them, whose late reports must leave the second untouched.
        const quint64 old = diagnostics.generation() - 1;
        QVERIFY(!diagnostics.recordCoreEvent("core_connection_refused", old));
        QVERIFY(!diagnostics.recordPhaseEvent("phase_tcp_connect_failed", "deadline", old));
        QVERIFY(!diagnostics.recordSocketBinding(SocketBindingObservation(), old));
        const QJsonObject record = diagnostics.record();
        QCOMPARE(record.value("events").toArray().size(), 0);
        QCOMPARE(record.value("phaseEvents").toArray().size(), 0);
        QCOMPARE(record.value("socketBindingsObserved").toInt(), 0);
        QVERIFY(!QFile::exists(failureFile()));
    }

    void phaseEvents()
    {
        XrayAttemptDiagnostics diagnostics;
        diagnostics.beginAttempt(folder());
        const quint64 g = diagnostics.generation();
        QVERIFY(diagnostics.recordPhaseEvent("phase_tcp_dial_started", "none", g));
        QVERIFY(!QFile::exists(failureFile()));
        QVERIFY(diagnostics.recordPhaseEvent("phase_tcp_connect_failed", "deadline", g));
        QVERIFY(QFile::exists(failureFile()));
        // The pair of phase and failure class is the key, so an exact repeat is refused, while the
        // same phase with a different class is accepted further down.
        QVERIFY(!diagnostics.recordPhaseEvent("phase_tcp_connect_failed", "deadline", g));
        // Phase and class must agree: a failed phase needs a real failure class, a started phase
        // accepts only "none", and an unknown phase is refused whatever its class.
        QVERIFY(!diagnostics.recordPhaseEvent("phase_tcp_connect_failed", "none", g));
        QVERIFY(!diagnostics.recordPhaseEvent("phase_tcp_dial_started", "eof", g));
        QVERIFY(!diagnostics.recordPhaseEvent("phase_unknown", "none", g));
        // Index 1, because the failure file also carries the earlier "phase_tcp_dial_started"
        // entry at index 0.
        const QJsonObject entry = readJsonObject(failureFile()).value("phaseEvents").toArray().at(1).toObject();
        QCOMPARE(entry.value("category").toString(), QStringLiteral("phase_tcp_connect_failed"));
        QCOMPARE(entry.value("failureClass").toString(), QStringLiteral("deadline"));
        QCOMPARE(entry.value("originBound").toBool(), true);
        QVERIFY(entry.contains("elapsedMs"));

        const QStringList classes = { "deadline", "eof", "connection_reset", "connection_refused",
                                      "socket_access_denied", "network_unreachable", "tls_error", "reality_rejected",
                                      "other" };
        // Two entries are already stored. Nine handshake failures bring them to eleven, and the
        // connect failures add eight new pairs, "deadline" being a repeat. That would make
        // nineteen, so the list stops at sixteen.
        for (const QString &failureClass : classes)
            diagnostics.recordPhaseEvent("phase_reality_handshake_failed", failureClass, g);
        for (const QString &failureClass : classes)
            diagnostics.recordPhaseEvent("phase_tcp_connect_failed", failureClass, g);
        QCOMPARE(diagnostics.record().value("phaseEvents").toArray().size(), 16);
    }

    void socketBindings()
    {
        XrayAttemptDiagnostics diagnostics;
        diagnostics.beginAttempt(folder());
        const quint64 g = diagnostics.generation();
        SocketBindingObservation bound;
        bound.selectedIdx = 3;
        bound.peerBestIdx = 3;
        bound.peerLookedUp = true;
        // A default-constructed Status stands for success, which is why the set results below are
        // 0.
        bound.bind = corvel::platform::Status();
        bound.family = AF_INET;
        bound.boundIndex = 3;
        QVERIFY(diagnostics.recordSocketBinding(bound, g));
        QJsonObject entry = diagnostics.record().value("socketBindings").toArray().first().toObject();
        QCOMPARE(entry.value("selectedMatchesPeerBest").toBool(), true);
        // The record's own numbers: IPv4 is family 2, a call that worked is 0.
        QCOMPARE(entry.value("socketFamily").toInt(), 2);
        QCOMPARE(entry.value("peerBestLookupStatus").toInt(), 0);
        QCOMPARE(entry.value("ipv4SetResult").toInt(), 0);
        QCOMPARE(entry.value("ipv6SetResult").toInt(), 0);
        // One observation fills the fields of both IP versions, so the IPv6 readback shows 3 too,
        // although the socket is AF_INET.
        QCOMPARE(entry.value("ipv4ReadbackIdx").toInt(), 3);
        QCOMPARE(entry.value("ipv6ReadbackIdx").toInt(), 3);
        QCOMPARE(entry.value("applicableBindFailed").toBool(), false);
        QVERIFY(!QFile::exists(failureFile()));

        SocketBindingObservation failed = bound;
        // The lookup still counts as made, since peerLookedUp is copied as true, but it has no
        // index. The record then leaves out the comparison with the selected index and stores a
        // non-zero lookup status.
        failed.peerBestIdx = -1;
        failed.family = AF_INET6;
        failed.bind = corvel::platform::Failure::system("setsockopt SO_BINDTODEVICE", EPERM);
        failed.boundIndex = corvel::platform::Failure::system("getsockopt SO_BINDTODEVICE", EBADF);
        QVERIFY(diagnostics.recordSocketBinding(failed, g));
        entry = diagnostics.record().value("socketBindings").toArray().at(1).toObject();
        QVERIFY(!entry.contains("selectedMatchesPeerBest"));
        QCOMPARE(entry.value("peerBestLookupStatus").toInt(), 1168);
        QCOMPARE(entry.value("socketFamily").toInt(), 23);
        QCOMPARE(entry.value("ipv6SetResult").toInt(), -1);
        // Despite their names, the WSAError fields carry the errno of the failed call unchanged.
        QCOMPARE(entry.value("ipv6SetWSAError").toInt(), EPERM);
        QCOMPARE(entry.value("ipv6GetResult").toInt(), -1);
        QCOMPARE(entry.value("ipv6GetWSAError").toInt(), EBADF);
        QVERIFY(!entry.contains("ipv6ReadbackIdx"));
        QCOMPARE(entry.value("applicableBindFailed").toBool(), true);
        QVERIFY(QFile::exists(failureFile()));
        // No core event was reported here; recordSocketBinding() itself adds this one when an
        // applicable bind fails.
        QCOMPARE(readJsonObject(failureFile()).value("events").toArray().first().toObject().value("category").toString(),
                 QStringLiteral("core_socket_bind_option_failed"));

        // A socket of another family, and one whose family is not known,
        // keep their binds' failures out of the failure record.
        SocketBindingObservation unix = failed;
        unix.family = AF_UNIX;
        QVERIFY(!unix.applicableBindFailed());
        unix.family = corvel::platform::Failure::system("getsockopt SO_DOMAIN", EBADF);
        QVERIFY(!unix.applicableBindFailed());

        // Two bindings are stored already, since the unix copies were never recorded, so fourteen
        // more reach the limit of sixteen.
        for (int i = 2; i < 16; ++i)
            QVERIFY(diagnostics.recordSocketBinding(bound, g));
        // With the file gone, any write by the next call would bring it back, which shows that a
        // binding over the limit raises the observed count in memory without rewriting the file.
        QFile::remove(attemptFile());
        QVERIFY(!diagnostics.recordSocketBinding(bound, g)); // the seventeenth
        QVERIFY(!QFile::exists(attemptFile()));
        const QJsonObject record = diagnostics.record();
        QCOMPARE(record.value("socketBindingsObserved").toInt(), 17);
        QCOMPARE(record.value("socketBindingsRecorded").toInt(), 16);
    }

    void configShapeAndRegistrationCalls()
    {
        XrayAttemptDiagnostics diagnostics;
        diagnostics.beginAttempt(folder());
        corvel::XrayConfigShape shape;
        shape.vlessOutboundCount = 1;
        shape.muxEnabled = true;
        QVERIFY(diagnostics.recordConfigShape(shape));
        QVERIFY(diagnostics.setControllerRegistrationCalls(1));
        const QJsonObject record = readJsonObject(attemptFile());
        QCOMPARE(record.value("configShape").toObject().value("vlessOutboundCount").toInt(), 1);
        QCOMPARE(record.value("configShape").toObject().value("muxEnabled").toBool(), true);
        QCOMPARE(record.value("controllerRegistrationCalls").toInt(), 1);
        // A new attempt clears the config shape but carries the registration call count over.
        diagnostics.beginAttempt(folder());
        QVERIFY(diagnostics.record().value("configShape").toObject().isEmpty());
        QCOMPARE(diagnostics.record().value("controllerRegistrationCalls").toInt(), 1);
    }

    void withoutAFolderEverythingStaysInMemory()
    {
        XrayAttemptDiagnostics diagnostics;
        QVERIFY(!diagnostics.beginAttempt(QString()));
        // False here means that nothing reached the disk, not that the event was refused: the next
        // check finds it in memory. Callers cannot tell the two cases apart from the return value
        // alone.
        QVERIFY(!diagnostics.recordCoreEvent("core_connection_refused", diagnostics.generation()));
        QCOMPARE(diagnostics.record().value("events").toArray().size(), 1);
        QVERIFY(QDir(base.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void aFolderThatCannotBeMadeKeepsTheChangeInMemory()
    {
        QFile blocker(base.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XrayAttemptDiagnostics diagnostics;
        // "file" is a regular file, so no directory can be created beneath it, whatever rights the
        // user running the test has.
        QVERIFY(!diagnostics.beginAttempt(base.filePath("file/log")));
        QVERIFY(!diagnostics.recordCoreEvent("core_peer_eof", diagnostics.generation()));
        QCOMPARE(diagnostics.record().value("events").toArray().size(), 1);
    }

    void everyRecordParsesWithJq()
    {
        if (jqProgram().isEmpty())
            KY_FIXTURE_UNAVAILABLE("jq is not installed");
        XrayAttemptDiagnostics diagnostics;
        diagnostics.beginAttempt(folder());
        const quint64 g = diagnostics.generation();
        diagnostics.recordCoreEvent("stage_tcp_dial_started", g);
        // The stage event above goes into its own "stages" array, so this is entry 0 of
        // phaseEvents, the one the second jq filter reads.
        diagnostics.recordPhaseEvent("phase_tcp_connect_failed", "connection_refused", g);
        SocketBindingObservation observation;
        observation.bind = corvel::platform::Failure::system("setsockopt SO_BINDTODEVICE", EPERM);
        observation.family = AF_INET;
        diagnostics.recordSocketBinding(observation, g);
        QCOMPARE(jqExitCode(attemptFile(), ".generation == 1 and (.socketBindings | length) == 1"), 0);
        QCOMPARE(jqExitCode(failureFile(), ".phaseEvents[0].failureClass == \"connection_refused\""), 0);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXrayAttemptDiagnostics)
#include "tst_xrayattemptdiagnostics.moc"
