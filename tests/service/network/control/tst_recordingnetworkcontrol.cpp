/*
 * Checks the recording double of the network control that other tests can lean on. Calls made on
 * it are kept with their arguments, and a JSON ledger shows what is still changed on the pretended
 * machine: undoing a step takes its entry out again. Scripted answers replace the usual results
 * and can delay a call.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"

using corvel::RecordingNetworkControl;

class TestRecordingNetworkControl : public QObject
{
    Q_OBJECT

private slots:
    void recordsCallsAndKeepsLedger();
    void answersFromScript();
    void delayServesEvents();
    void ownedDnsCommandRefusesFlush();
};

void TestRecordingNetworkControl::recordsCallsAndKeepsLedger()
{
    RecordingNetworkControl control;
    QCOMPARE(control.routeAddList("10.8.0.1", { "1.2.3.4", "5.6.0.0/16" }), 2);
    QCOMPARE(control.routeDeleteList("10.8.0.1", { "1.2.3.4" }), 1);
    QVERIFY(control.stopRoutingIpv6());
    QVERIFY(control.updateResolvers("tun0", { QHostAddress("10.8.0.1") }));
    QVERIFY(control.resetKillSwitchAllowedRange({ "10.0.0.0/8" }));
    QVERIFY(control.enableKillSwitch(QJsonObject { { "splitTunnelType", 0 } }, 7));

    QCOMPARE(control.calls().size(), 6);
    // Arguments are kept in call order, so index 1 is the 7 passed after the JSON object.
    QCOMPARE(control.calls("enableKillSwitch").first().arguments.at(1).toInt(), 7);
    const QJsonObject ledger = control.ledger();
    QCOMPARE(ledger["savedRoutes"].toObject()["10.8.0.1"].toArray(), QJsonArray { "5.6.0.0/16" });
    QCOMPARE(ledger["changedResolvers"].toObject()["tun0"].toArray(), QJsonArray { "10.8.0.1" });
    QCOMPARE(ledger["ipv6Blocked"].toBool(), true);
    QCOMPARE(ledger["killSwitch"].toString(), QStringLiteral("enabled"));
    QCOMPARE(ledger["allowedRanges"].toArray(), QJsonArray { "10.0.0.0/8" });

    QVERIFY(control.clearSavedRoutes());
    QVERIFY(control.restoreResolvers());
    QVERIFY(control.startRoutingIpv6());
    QVERIFY(control.disableKillSwitch());
    // The connection's block is held until the release.
    QCOMPARE(control.ledger()["killSwitch"].toString(), QStringLiteral("blockAll"));
    // The ledger goes from enabled to blockAll to off; disabling alone does not get it to off.
    QVERIFY(control.releaseKillSwitch());
    const QJsonObject after = control.ledger();
    QVERIFY(after["savedRoutes"].toObject().isEmpty());
    QVERIFY(after["changedResolvers"].toObject().isEmpty());
    QCOMPARE(after["ipv6Blocked"].toBool(), false);
    QCOMPARE(after["killSwitch"].toString(), QStringLiteral("off"));
    QCOMPARE(after["killSwitchHeld"].toBool(), false);
}

void TestRecordingNetworkControl::answersFromScript()
{
    RecordingNetworkControl control;
    control.setAnswer("routeDeleteList", { 0 });
    control.setAnswer("clearSavedRoutes", { false });
    // Only the scripted calls change their answer. This one has no script and still counts its
    // single route.
    QCOMPARE(control.routeAddList("10.8.0.1", { "1.2.3.4" }), 1);
    QCOMPARE(control.routeDeleteList("10.8.0.1", { "1.2.3.4" }), 0);
    QVERIFY(!control.clearSavedRoutes());
    // Nothing the script refused leaves the ledger.
    QCOMPARE(control.ledger()["savedRoutes"].toObject()["10.8.0.1"].toArray(), QJsonArray { "1.2.3.4" });
}

void TestRecordingNetworkControl::delayServesEvents()
{
    RecordingNetworkControl control;
    // The invalid first value leaves the usual result in place, so createTun still succeeds; the
    // second value is the delay.
    control.setAnswer("createTun", { QVariant(), 20 });
    bool served = false;
    // A zero timer fires only when events are processed. The test never returns to the event loop
    // itself, so served can only become true inside createTun.
    QTimer::singleShot(0, this, [&served] { served = true; });
    QVERIFY(control.createTun("tun0", "10.8.0.2/24"));
    QVERIFY(served);
}

void TestRecordingNetworkControl::ownedDnsCommandRefusesFlush()
{
    RecordingNetworkControl control;
    QSignalSpy finished(&control, &corvel::NetworkControl::ownedDnsCommandFinished);
    control.setOwnedDnsCommandRunning(true);
    QVERIFY(control.ownedDnsCommandRunning());
    QVERIFY(!control.flushDns());
    control.setOwnedDnsCommandRunning(false);
    // One signal in total: starting the command sends none, ending it sends one.
    QCOMPARE(finished.size(), 1);
    QVERIFY(control.flushDns());
    // The refused flush is recorded too, so both attempts count.
    QCOMPARE(control.calls("flushDns").size(), 2);
}

QTEST_GUILESS_MAIN(TestRecordingNetworkControl)
#include "tst_recordingnetworkcontrol.moc"
