/*
 * Drives the adapter client through prepare, query, ensure and release while a child process
 * answers as the tool and an in-memory table holds the interface metrics. Tests choose the answers
 * by scenario, make the calls, and check the returned map or flag, the pin, the table row, the
 * logged runs and the messages. A successful prepare sets metric 1 and leaves the earlier setting
 * in the pin; a confirmed removal of the pinned owner drops the pin, and a failed one writes the
 * setting back. The fixtures are built anew for each test and data row.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <thread>

#include "ownedtapstandin.h"
#include "service/processes/ownedtapadapterclient.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"

using namespace corvel;
using Fault = InMemoryRouteTable::Fault;

// Lets a Fault travel through the test data columns as a QVariant; the macro has to stand at
// global scope, hence the full name.
Q_DECLARE_METATYPE(corvel::InMemoryRouteTable::Fault)

namespace {

const QString kGuid = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");
const QString kLease = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOtherLease = QStringLiteral("fedcba9876543210fedcba9876543210");
// The stand-in's answers name this link.
const QString kLink = QStringLiteral("kytap0003");
constexpr quint32 kIndex = 7;

// The log lines of the code under test, as written.
QStringList g_messages;

// Replaces the earlier message handler, so messages are collected instead of printed. Tests look
// for whole entries in the list, so a change to one word of a logged message breaks them.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

// The service's workers over the tool's stand-in and in-memory tables.
class TestOwnedTapAdapterClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qInstallMessageHandler(captureMessage); }

    void init()
    {
        g_messages.clear();
        m_standIn = std::make_unique<OwnedTapStandIn>();
        if (!m_standIn->error().isEmpty())
            QFAIL(qPrintable(m_standIn->error()));
        m_table = std::make_unique<InMemoryRouteTable>();
        // The starting point for the tests is an automatic metric of 35, so a manual metric of 1
        // can come only from a later set.
        addAdapter(true, 35);
        // The client works on this very table, not on a copy: tests read its changes through
        // m_table.
        m_client = std::make_unique<OwnedTapAdapterClient>(OwnedTapToolRunner(m_standIn->settings()), *m_table);
    }

    void cleanup()
    {
        m_client.reset();
        m_standIn.reset();
    }

    void prepare_data()
    {
        QTest::addColumn<QJsonObject>("scenarios");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("manualMetricOne");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("metricOneAfter");

        // A "query" answer carries a key of its own so the map shows whose it is.
        const QJsonObject ready { { "ensure", "ready" }, { "query", "size-1024" } };
        // The columns after the scenarios are the fault, whether the test sets metric 1
        // beforehand, the expected status, the expected success flag and whether the row ends at a
        // manual metric of 1.
        QTest::newRow("applied") << ready << Fault::None << false << "applied" << true << true;
        QTest::newRow("already metric 1") << ready << Fault::None << true << "applied" << true << true;
        // In this row and the next two the adapter is ready but its metric could not be set, so
        // prepare still succeeds and the status alone tells the caller that the priority is
        // missing.
        QTest::newRow("set fails") << ready << Fault::SetFails << false << "safely-not-applied" << true << false;
        QTest::newRow("set ignored") << ready << Fault::SetIgnored << false << "safely-not-applied" << true << false;
        QTest::newRow("transient lookup failure") << ready << Fault::Transient << false << "safely-not-applied" << true
                                                  << false;
        // Here the client cannot tell what state the adapter is in, so the status is "uncertain"
        // and success is false.
        QTest::newRow("mismatch") << ready << Fault::Mismatch << false << "uncertain" << false << false;
        // Ensure answers with the default lease and the later query with another one, so the owner
        // changed in between. No fault is set, yet the result must be uncertain and the metric
        // must end up automatic again.
        QTest::newRow("another owner by now")
                << QJsonObject { { "ensure", "ready" },
                                 { "query", QJsonObject { { "scenario", "size-1024" }, { "leaseId", kOtherLease } } } }
                << Fault::None << false << "uncertain" << false << false;
        QTest::newRow("owned, not ready") << QJsonObject { { "ensure", "owned-not-ready" }, { "query", "size-1024" } }
                                          << Fault::None << false << "uncertain" << false << false;
        QTest::newRow("ready without GUID") << QJsonObject { { "ensure", "ready-without-guid" }, { "query", "size-1024" } }
                                            << Fault::None << false << "uncertain" << false << false;
        // A value of the wrong JSON type is refused, not converted, even though its text might
        // read as true.
        QTest::newRow("hasOwner as text") << QJsonObject { { "ensure", "text-has-owner" }, { "query", "size-1024" } }
                                          << Fault::None << false << "uncertain" << false << false;
        // Leases are compared as lower-case hex, so an answer in upper case is treated as invalid;
        // GUIDs differ, as the release rows show.
        QTest::newRow("upper-case lease") << QJsonObject { { "ensure", "upper-lease" }, { "query", "size-1024" } }
                                          << Fault::None << false << "uncertain" << false << false;
        QTest::newRow("ensure fails") << QJsonObject { { "ensure", "fail" }, { "query", "size-1024" } } << Fault::None
                                      << false << "uncertain" << false << false;
    }

    void prepare()
    {
        QFETCH(QJsonObject, scenarios);
        QFETCH(Fault, fault);
        QFETCH(bool, manualMetricOne);
        QFETCH(QString, status);
        QFETCH(bool, succeeded);
        QFETCH(bool, metricOneAfter);
        m_standIn->setScenarios(scenarios);
        // The fault is in place before the client runs. The one row that sets metric 1 by hand has
        // no fault, so the test's own set goes through.
        m_table->setFault(kIndex, fault);
        if (manualMetricOne)
            QVERIFY(m_table->setIpv4InterfaceMetric(kIndex, false, 1));

        const QVariantMap map = m_client->prepareOwnedTapAdapter();
        QCOMPARE(map.value("ipv4PriorityStatus").toString(), status);
        // The "padding" key appears in the query answer of these scenarios. Finding it in the map
        // therefore shows that prepare fell back to a query, and its absence shows that the map
        // came from ensure.
        QCOMPARE(map.value("prepareSucceeded").toBool(), succeeded);
        // Unless it succeeded, the caller gets what a fresh query says.
        QCOMPARE(map.contains("padding"), !succeeded);
        if (succeeded)
            QCOMPARE(map.value("guid").toString(), kGuid);

        // The row as the table holds it: a fault hides it from look-ups.
        m_table->setFault(kIndex, Fault::None);
        const std::optional<Ipv4InterfaceRow> found = m_table->ipv4InterfaceRow(kIndex);
        QVERIFY(found);
        const Ipv4InterfaceRow row = *found;
        // Both parts count: the starting row, automatic with metric 35, gives false, and a manual
        // metric of 1 gives true.
        QCOMPARE(!row.automaticMetric && row.metric == 1, metricOneAfter);
        // Wherever metric 1 did not stick, the automatic setting must have survived; the mismatch
        // row is left out of this claim.
        if (!metricOneAfter && fault != Fault::Mismatch)
            QVERIFY(row.automaticMetric);
    }

    // Traces one pin over two prepares. The first saves "automatic" and sets 1, the test then sets
    // 9, and the second prepare sets 1 again without saving the 9. The failed removal therefore
    // brings back "automatic", not 9.
    void pinKeepsTheFirstSettingAcrossPrepares()
    {
        m_standIn->setScenarios({ { "*", "ready" }, { "remove-owned", "fail" } });
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        QVERIFY(m_client->pin().held());
        QVERIFY(m_client->pin().saved().automaticMetric);

        // Someone changes the metric between two connections.
        QVERIFY(m_table->setIpv4InterfaceMetric(kIndex, false, 9));
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        // A second save would have stored the manual 9 and made this flag false.
        QVERIFY(m_client->pin().saved().automaticMetric);
        QCOMPARE(m_table->ipv4InterfaceRow(kIndex)->metric, 1u);

        // The removal fails: the setting from before the first prepare is back.
        QVERIFY(!m_client->releaseOwnedTapAdapterByGuid(kGuid));
        QVERIFY(m_table->ipv4InterfaceRow(kIndex)->automaticMetric);
        // The adapter still has its owner after a failed removal, so the pin stays although the
        // metric was given back.
        QVERIFY(m_client->pin().held());
        QVERIFY(g_messages.contains("Owned UDP adapter release: helper rejected request or failed"));
    }

    // The metric is already 1 before the first prepare, so the pin has to save a manual 1 as the
    // original. A later restore must then bring back 1 and not switch to automatic.
    void metricOneSavedOnlyForANewOwner()
    {
        QVERIFY(m_table->setIpv4InterfaceMetric(kIndex, false, 1));
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        QVERIFY(!m_client->pin().saved().automaticMetric);
        QCOMPARE(m_client->pin().saved().metric, 1u);
        // The count covers the test's own set above, so a value of 1 means that the client wrote
        // nothing when the metric was already right.
        QCOMPARE(m_table->ipv4SetCount(), 1); // only the test's own
    }

    void releases_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("removal");
        QTest::addColumn<bool>("released");
        QTest::addColumn<bool>("pinHeld");
        QTest::addColumn<QString>("message");
        // The removal column is the scenario for the remove command. A removal counts as confirmed
        // when the answer says there is no owner left, not merely because the tool ran.
        QTest::newRow("by GUID") << "guid" << kGuid << "no-owner" << true << false
                                 << "Owned UDP adapter release: pinned helper confirmed removal";
        // The same adapter in other letter case must still match the pinned owner, or the pin
        // would stay held.
        QTest::newRow("by upper-case GUID") << "guid" << kGuid.toUpper() << "no-owner" << true << false
                                            << "Owned UDP adapter release: pinned helper confirmed removal";
        QTest::newRow("by lease") << "lease" << kLease << "no-owner" << true << false
                                  << "Owned UDP adapter release: pinned helper confirmed removal";
        // The tool confirms this removal, so the call succeeds, but the pin belongs to the default
        // lease and has to stay.
        QTest::newRow("of another lease") << "lease" << kOtherLease << "no-owner" << true << true
                                          << "Owned UDP adapter release: pinned helper confirmed removal";
        // The tool runs without error here but answers with an owner, so the release counts as
        // failed.
        QTest::newRow("still owned") << "guid" << kGuid.toUpper() << "ready" << false << true
                                     << "Owned UDP adapter release: helper still reports owner";
        QTest::newRow("invalid reply") << "lease" << kLease << "text-has-owner" << false << true
                                       << "Owned UDP adapter release: helper reply invalid";
        QTest::newRow("tool fails") << "guid" << kGuid << "crash" << false << true
                                    << "Owned UDP adapter release: helper rejected request or failed";
    }

    void releases()
    {
        QFETCH(QString, by);
        QFETCH(QString, argument);
        QFETCH(QString, removal);
        QFETCH(bool, released);
        QFETCH(bool, pinHeld);
        QFETCH(QString, message);
        // Both remove commands get the same answer because the "by" column decides which of them
        // runs. The "*" entry serves the other commands, so prepare succeeds first.
        m_standIn->setScenarios({ { "*", "ready" }, { "remove-owned", removal }, { "remove-owned-lease", removal } });
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        QVERIFY(m_client->pin().held());

        const bool result = by == "guid" ? m_client->releaseOwnedTapAdapterByGuid(argument)
                                         : m_client->releaseOwnedTapAdapterByLease(argument);
        QCOMPARE(result, released);
        QCOMPARE(m_client->pin().held(), pinHeld);
        QVERIFY2(g_messages.contains(message), qPrintable(g_messages.join(" | ")));
        // A failed removal of the pinned owner's adapter gives the metric back.
        if (!released)
            QVERIFY(m_table->ipv4InterfaceRow(kIndex)->automaticMetric);
    }

    void releaseOfAVanishedAdapterDropsThePin()
    {
        m_standIn->setScenarios({ { "*", "ready" }, { "remove-owned", "fail" } });
        m_client->prepareOwnedTapAdapter();
        // With the interface gone there is no metric to give back. The release still returns false
        // because the tool failed, but the pin is dropped and the log has no complaint about the
        // metric.
        m_table->removeInterface(kIndex);
        QVERIFY(!m_client->releaseOwnedTapAdapterByGuid(kGuid));
        QVERIFY(!m_client->pin().held());
        QVERIFY(!g_messages.contains("Owned UDP adapter release: original IPv4 metric not confirmed after failed removal"));
    }

    // The backend's GUID names an owner through the tool's answer: a GUID
    // that is not the pinned owner's, whose removal the tool refuses, leaves
    // the pinned adapter's metric as the prepare set it.
    void failedReleaseOfAnotherGuidLeavesThePin()
    {
        m_standIn->setScenarios({ { "*", "ready" }, { "remove-owned", "fail" } });
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        // Prepare has runs of its own, so the count taken here lets the check below look at the
        // runs of the release alone.
        const qsizetype runsBefore = m_standIn->runs().size();
        const QString otherGuid = QStringLiteral("{aaaaaaaa-4f89-41d3-9a0c-0305e82c3301}");
        QVERIFY(!m_client->releaseOwnedTapAdapterByGuid(otherGuid));
        // A release by GUID asks who the owner is before it removes; that answer, not the caller's
        // GUID, decides whether the pin is concerned.
        QCOMPARE(m_standIn->runs().mid(runsBefore), (QStringList { "query", "remove-owned " + otherGuid }));
        QVERIFY(m_client->pin().held());
        const Ipv4InterfaceRow row = *m_table->ipv4InterfaceRow(kIndex);
        QVERIFY(!row.automaticMetric);
        QCOMPARE(row.metric, 1u);
    }

    void restoreThatFailsIsLogged()
    {
        m_standIn->setScenarios({ { "*", "ready" }, { "remove-owned", "fail" } });
        m_client->prepareOwnedTapAdapter();
        // Set after prepare, so the pin exists and metric 1 is in place; what fails is the write
        // that should bring the old setting back.
        m_table->setFault(kIndex, Fault::SetFails);
        QVERIFY(!m_client->releaseOwnedTapAdapterByGuid(kGuid));
        QVERIFY(g_messages.contains("Owned UDP adapter release: original IPv4 metric not confirmed after failed removal"));
    }

    void anotherOwnerTakesThePinOnlyWhenTheOldAdapterIsGone()
    {
        m_client->prepareOwnedTapAdapter();
        const QString otherGuid = QStringLiteral("{aaaaaaaa-4f89-41d3-9a0c-0305e82c3301}");
        const QString otherLink = QStringLiteral("kytap0008");
        // A second adapter at index 8 stands beside the pinned one at index 7, so the prepare
        // below finds a valid target and is held back by the old pin alone.
        addAdapter(true, 20, otherLink, kIndex + 1);
        const QJsonObject other { { "scenario", "ready" }, { "guid", otherGuid }, { "leaseId", kOtherLease },
                                  { "link", otherLink } };
        m_standIn->setScenarios({ { "*", other } });

        // The adapter at index 7 still exists and its saved setting is still needed, so the new
        // owner may not take over the pin yet.
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("uncertain"));
        QCOMPARE(m_client->pin().owner().leaseId, kLease.toUtf8());

        // Once index 7 is gone, nothing remains to be restored there, and the same prepare now
        // pins the second adapter.
        m_table->removeInterface(kIndex);
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        QCOMPARE(m_client->pin().owner().leaseId, kOtherLease.toUtf8());
    }

    void malformedReleaseRunsNothing_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("argument");
        // Cuts off both braces: of the 38 characters, mid(1, 36) keeps the 36 between them.
        QTest::newRow("GUID without braces") << "guid" << kGuid.mid(1, 36);
        QTest::newRow("empty GUID") << "guid" << "";
        // The GUID ends up on the tool's command line, so text in the form of an option has to be
        // refused before a run starts.
        QTest::newRow("GUID with an option") << "guid" << "--help";
        // With the next row this brackets the required length: 31 and 33 digits are refused, while
        // the 32 of the default lease are accepted elsewhere.
        QTest::newRow("lease of 31 digits") << "lease" << kLease.left(31);
        QTest::newRow("lease of 33 digits") << "lease" << kLease + "0";
        // Unlike a GUID, a lease in upper case is refused outright and not matched without regard
        // to case.
        QTest::newRow("upper-case lease") << "lease" << kLease.toUpper();
        QTest::newRow("empty lease") << "lease" << "";
    }

    void malformedReleaseRunsNothing()
    {
        QFETCH(QString, by);
        QFETCH(QString, argument);
        m_client->prepareOwnedTapAdapter();
        const int runsBefore = int(m_standIn->runs().size());
        // Drops what prepare logged, so the empty list below speaks for the release alone.
        g_messages.clear();
        const bool result = by == "guid" ? m_client->releaseOwnedTapAdapterByGuid(argument)
                                         : m_client->releaseOwnedTapAdapterByLease(argument);
        QVERIFY(!result);
        // The argument is checked before the tool is started: not even the query that opens a
        // release by GUID is run.
        QCOMPARE(m_standIn->runs().size(), runsBefore);
        QVERIFY(g_messages.isEmpty());
        QVERIFY(m_client->pin().held());
        QCOMPARE(m_table->ipv4InterfaceRow(kIndex)->metric, 1u);
    }

    void releaseDuringPrepareIsBusy()
    {
        // The ensure run waits at the gate and keeps the prepare unfinished for as long as the
        // test needs.
        m_standIn->setScenarios({ { "ensure", "gate" }, { "*", "ready" } });
        QVariantMap prepared;
        std::thread preparing([this, &prepared] { prepared = m_client->prepareOwnedTapAdapter(); });
        // The "started" file shows that the ensure run is under way, so the releases below surely
        // meet a prepare in progress.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_standIn->gateFolder() + "/started"), 30000);

        // Both releases must return at once. If they waited for the prepare, the test would hang,
        // because this same thread opens the gate further down.
        QVERIFY(!m_client->releaseOwnedTapAdapterByGuid(kGuid));
        QVERIFY(!m_client->releaseOwnedTapAdapterByLease(kLease));
        QCOMPARE(g_messages.count("Owned UDP adapter release: busy"), 2);

        // Has to come before the join, since the prepare cannot end while the gate is shut.
        m_standIn->openGate();
        preparing.join();
        QCOMPARE(prepared.value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        QVERIFY(!m_standIn->runs().join(' ').contains("remove-owned"));
    }

    // At the service's stop the adapter goes by the lease its owner holds,
    // whoever that is; the pinned metric goes with a confirmed removal.
    void releaseHeldAdapter_data()
    {
        QTest::addColumn<QJsonObject>("scenarios");
        QTest::addColumn<bool>("released");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<bool>("pinHeld");
        // Whether the adapter's metric is the one from before the prepare.
        QTest::addColumn<bool>("metricBack");
        const QStringList queryThenRemove { "query", "remove-owned-lease " + kLease };
        // A confirmed removal drops the pin, and the last column is then not looked at.
        QTest::newRow("held") << QJsonObject { { "query", "ready" }, { "remove-owned-lease", "no-owner" } } << true
                              << queryThenRemove << false << false;
        QTest::newRow("held, not ready yet")
            << QJsonObject { { "query", "owned-not-ready" }, { "remove-owned-lease", "no-owner" } } << true
            << queryThenRemove << false << false;
        // With no owner there is nothing to remove, which counts as released after a single query.
        // The pin stays, and so does the metric that prepare set.
        QTest::newRow("none held") << QJsonObject { { "*", "no-owner" } } << true << QStringList { "query" } << true
                                   << false;
        // An answer that cannot be read does not show whether an adapter is held, so the call
        // reports failure and starts no removal.
        QTest::newRow("query unusable") << QJsonObject { { "*", "text-has-owner" } } << false << QStringList { "query" }
                                        << true << false;
        // After a query that the owner is still the same.
        QTest::newRow("removal fails") << QJsonObject { { "query", "ready" }, { "remove-owned-lease", "fail" } } << false
                                       << queryThenRemove + QStringList { "query" } << true << true;
    }

    void releaseHeldAdapter()
    {
        QFETCH(QJsonObject, scenarios);
        QFETCH(bool, released);
        QFETCH(QStringList, runs);
        QFETCH(bool, pinHeld);
        QFETCH(bool, metricBack);
        m_standIn->setScenario("ready");
        QCOMPARE(m_client->prepareOwnedTapAdapter().value("ipv4PriorityStatus").toString(), QStringLiteral("applied"));
        const qsizetype runsBefore = m_standIn->runs().size();
        // Switched after the prepare, so each row begins with the same pinned adapter and differs
        // only in how the stop goes.
        m_standIn->setScenarios(scenarios);

        QCOMPARE(m_client->releaseHeldOwnedTapAdapter(30000), released);
        QCOMPARE(m_standIn->runs().mid(runsBefore), runs);
        QCOMPARE(m_client->pin().held(), pinHeld);
        // The metric is compared just in the rows that keep the pin; in the others the expected
        // value is a filler.
        if (pinHeld)
            QCOMPARE(m_table->ipv4InterfaceRow(kIndex)->automaticMetric, metricBack);
    }

    // A tool that hangs holds the stop no longer than it was given.
    void releaseHeldAdapterKeepsItsTime()
    {
        OwnedTapWaits waits;
        // All three waits are raised to 120000, so the 300 passed to the release is what ends the
        // hanging run.
        waits.query = waits.removalDeadline = waits.removalEnd = 120000;
        // A client of its own is needed because the one from init was built with the default
        // waits.
        OwnedTapAdapterClient client(OwnedTapToolRunner(m_standIn->settings(waits)), *m_table);
        m_standIn->setScenarios({ { "query", "ready" }, { "remove-owned-lease", "hang" } });
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!client.releaseHeldOwnedTapAdapter(300));
        QVERIFY(g_messages.contains("Owned UDP adapter release: helper timeout"));
        // A hang guard, far below the tool's own bounds.
        QVERIFY(elapsed.elapsed() < 60000);
        // The hung process must have been ended by the time the call returns, not left running
        // behind it.
        QCOMPARE(m_standIn->runningCount(), 0);
    }

    // Without its tool the service can have made no adapter.
    void releaseHeldAdapterWithoutTheTool()
    {
        QVERIFY(QFile::remove(m_standIn->toolPath()));
        QVERIFY(m_client->releaseHeldOwnedTapAdapter(30000));
    }

    void badOutputIsNotTrusted_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("empty") << "empty";
        QTest::newRow("binary") << "binary";
        QTest::newRow("not an object") << "not-object";
        // The prepare rows accept "size-1024", so the two scenarios lie on either side of the
        // accepted length.
        QTest::newRow("too long") << "size-1025";
    }

    void badOutputIsNotTrusted()
    {
        QFETCH(QString, scenario);
        m_standIn->setScenario(scenario);
        const QVariantMap prepared = m_client->prepareOwnedTapAdapter();
        // The whole map is compared, so a key taken over from the bad answer would fail the test
        // as well.
        QCOMPARE(prepared, (QVariantMap { { "ipv4PriorityStatus", "uncertain" }, { "prepareSucceeded", false } }));
        QVERIFY(m_client->queryOwnedTapAdapter().isEmpty());
        QVERIFY(m_client->ownedTapAdapterList().isEmpty());
        QVERIFY(m_client->readyOwnedTapAdapterLink().isEmpty());
        QVERIFY(!m_client->ensureOwnedTapAdapter());
        QVERIFY(!m_client->pin().held());
        // The row must not be touched at all; setting the metric and then restoring it would also
        // raise the count.
        QCOMPARE(m_table->ipv4SetCount(), 0);
    }

    void ensureListAndQuery_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("ready");
        QTest::newRow("ready") << "ready" << true;
        QTest::newRow("owned, not ready") << "owned-not-ready" << false;
        QTest::newRow("no owner") << "no-owner" << false;
        // Prepare calls this same answer uncertain, but the simpler calls tested here accept it:
        // they go by readiness and do not reject the answer for its owner field.
        QTest::newRow("ready as text") << "text-has-owner" << true;
    }

    void ensureListAndQuery()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, ready);
        m_standIn->setScenario(scenario);
        // The same readiness decides all three results: the flag, a list with one GUID or none,
        // and the link name or an empty string.
        QCOMPARE(m_client->ensureOwnedTapAdapter(), ready);
        QCOMPARE(m_client->ownedTapAdapterList(), ready ? QStringList { kGuid } : QStringList());
        QCOMPARE(m_client->readyOwnedTapAdapterLink(), ready ? kLink : QString());
        // The query answer goes to the caller as it is; the caller validates.
        QCOMPARE(m_client->queryOwnedTapAdapter().value("schema").toString(), QStringLiteral("ky.windows.owned-tap.v1"));
    }

private:
    // The name has to equal the link in the tool's answer, and both rows must carry the same
    // index, because tests and client reach the metric by that index.
    void addAdapter(bool automatic, quint32 metric, const QString &link = kLink, quint32 index = kIndex)
    {
        NetworkInterfaceRow row;
        row.index = index;
        row.name = link;
        row.type = iftype::kPropVirtual;
        Ipv4InterfaceRow ipv4;
        ipv4.index = index;
        ipv4.automaticMetric = automatic;
        ipv4.metric = metric;
        m_table->addInterface(row, ipv4);
    }

    std::unique_ptr<OwnedTapStandIn> m_standIn;
    std::unique_ptr<InMemoryRouteTable> m_table;
    std::unique_ptr<OwnedTapAdapterClient> m_client;
};

QTEST_GUILESS_MAIN(TestOwnedTapAdapterClient)
#include "tst_ownedtapadapterclient.moc"
