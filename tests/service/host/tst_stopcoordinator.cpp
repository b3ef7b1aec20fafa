#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include "service/host/stopcoordinator.h"

using namespace corvel;

Q_DECLARE_METATYPE(corvel::KyServiceStopCoordinator::Result)

namespace {

// A probe that answers from a script, one result per call; the last repeats.
struct ScriptedProbe
{
    QList<KyServiceStopCoordinator::Result> script;
    int calls = 0;
    std::function<void()> during;

    KyServiceStopCoordinator::Result operator()()
    {
        ++calls;
        if (during)
            during();
        return script.value(qMin(calls - 1, int(script.size()) - 1));
    }
};

constexpr quint64 step(quint32 s) { return serviceStopProgress(s, 0); }

} // namespace

class TestStopCoordinator : public QObject
{
    Q_OBJECT

private:
    QObject application;
    qint64 nowMs = 0;
    ScriptedProbe probe;
    ScriptedProbe giveUp;
    QList<quint64> reported;

    // Each lives as a child of the application object given, the test's own
    // unless said otherwise.
    KyServiceStopCoordinator *make(bool withGiveUp = true, QObject *app = nullptr)
    {
        KyServiceStopCoordinator::Probe ending;
        if (withGiveUp)
            ending = [this] { return giveUp(); };
        return new KyServiceStopCoordinator(
            app ? app : &application, [this] { return probe(); }, ending, [this](quint64 p) { reported.append(p); },
            250, 20000, [this] { return nowMs; });
    }

private slots:
    void init()
    {
        nowMs = 0;
        probe = {};
        giveUp = {};
        giveUp.script = { { true, step(10) } };
        reported.clear();
    }

    // A coordinator left polling would call the next test's probe.
    void cleanup() { qDeleteAll(application.children()); }

    void doneOnFirstPoll()
    {
        probe.script = { { true, step(9) } };
        auto coordinator = make();
        QVERIFY(coordinator->requestStop());
        QCOMPARE(probe.calls, 1);
        QCOMPARE(reported, QList<quint64>{ step(9) });
        QVERIFY(!coordinator->isTimerActive());
    }

    void doneBelowHighestDoesNotFinish()
    {
        probe.script = { { false, step(5) }, { true, step(3) } };
        auto coordinator = make();
        QVERIFY(!coordinator->requestStop());
        coordinator->pollOnce();
        QVERIFY(!coordinator->isFinished());
        QCOMPARE(reported, QList<quint64>{ step(5) });
    }

    void nudgeDuringPollGivesOneExtraPoll()
    {
        probe.script = { { false, step(2) } };
        auto coordinator = make();
        KyServiceStopCoordinator *raw = coordinator;
        probe.during = [raw] {
            raw->pollSoon();
            raw->pollSoon();
        };
        coordinator->requestStop();
        QCOMPARE(probe.calls, 1);
        probe.during = {};
        QCoreApplication::processEvents();
        QCOMPARE(probe.calls, 2);
        QCoreApplication::processEvents();
        QCOMPARE(probe.calls, 2);
    }

    // Under a service manager nothing may ever nudge a step that keeps
    // failing: the timer tries it again for as long as the budget lasts.
    void failingStepIsRetriedUntilTheBudgetIsSpent()
    {
        probe.script = { { false, step(2) } };
        auto coordinator = make();
        coordinator->requestStop();
        for (nowMs = 250; nowMs < 20000; nowMs += 250) {
            QVERIFY(coordinator->isTimerActive());
            coordinator->pollOnce();
        }
        QCOMPARE(probe.calls, 80);
        QCOMPARE(giveUp.calls, 0);
        QVERIFY(coordinator->isTimerActive());
        QCOMPARE(reported, QList<quint64>{ step(2) });
    }

    // Past the budget the first poll that is not done gives up, and the stop
    // ends with what the give-up reports; a give-up that cannot run yet is
    // tried again on the timer.
    void spentBudgetGivesUp_data()
    {
        QTest::addColumn<bool>("nudged");
        QTest::addColumn<QList<KyServiceStopCoordinator::Result>>("giveUpAnswers");
        QTest::addColumn<int>("pollsToFinish");
        QTest::newRow("timed poll") << false << QList<KyServiceStopCoordinator::Result>{ { true, step(10) } } << 1;
        QTest::newRow("nudge") << true << QList<KyServiceStopCoordinator::Result>{ { true, step(10) } } << 1;
        QTest::newRow("give-up busy once")
            << false << QList<KyServiceStopCoordinator::Result>{ { false, step(2) }, { true, step(10) } } << 2;
    }

    void spentBudgetGivesUp()
    {
        QFETCH(bool, nudged);
        QFETCH(QList<KyServiceStopCoordinator::Result>, giveUpAnswers);
        QFETCH(int, pollsToFinish);
        probe.script = { { false, step(2) } };
        giveUp.script = giveUpAnswers;
        auto coordinator = make();
        coordinator->requestStop();
        nowMs = 20000;
        for (int i = 0; i < pollsToFinish; ++i) {
            QVERIFY(!coordinator->isFinished());
            QVERIFY(coordinator->isTimerActive());
            if (nudged)
                coordinator->pollSoon();
            else
                coordinator->pollOnce();
        }
        QVERIFY(coordinator->isFinished());
        QVERIFY(!coordinator->isTimerActive());
        QCOMPARE(giveUp.calls, pollsToFinish);
        // Each give-up follows one more try of the step.
        QCOMPARE(probe.calls, 1 + pollsToFinish);
        QCOMPARE(reported, (QList<quint64>{ step(2), step(10) }));
    }

    // Without a give-up, a spent budget leaves the step to the nudges.
    void withoutGiveUpTheNudgesAloneRetry()
    {
        probe.script = { { false, step(1) } };
        auto coordinator = make(false);
        coordinator->requestStop();
        QVERIFY(coordinator->isTimerActive());
        nowMs = 20000;
        coordinator->pollOnce();
        QVERIFY(!coordinator->isTimerActive());
        probe.script = { { false, step(2) } };
        coordinator->pollSoon();
        QCOMPARE(probe.calls, 3);
        QVERIFY(!coordinator->isTimerActive());
        QVERIFY(!coordinator->isFinished());
    }

    // A quit swallowed while a step keeps failing goes through once the
    // budget is spent and the stop gave that step up.
    void swallowedQuitIsReissuedWhenFinished_data()
    {
        QTest::addColumn<bool>("stepSucceeds");
        QTest::newRow("step succeeds") << true;
        QTest::newRow("step given up") << false;
    }

    void swallowedQuitIsReissuedWhenFinished()
    {
        QFETCH(bool, stepSucceeds);
        probe.script = { { false, step(3) } };
        auto *coordinator = make(true, QCoreApplication::instance());
        bool quitSeen = false;
        QTimer::singleShot(0, [&] {
            QCoreApplication::quit(); // swallowed, starts the stop
            quitSeen = true;
            QCOMPARE(probe.calls, 1);
            if (stepSucceeds) {
                probe.script = { { true, step(9) } };
                coordinator->pollSoon(); // finishes, re-issues the quit
            } else {
                nowMs = 20000; // the next timed poll gives up
            }
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(quitSeen);
        QVERIFY(coordinator->isFinished());
        QCOMPARE(giveUp.calls, stepSucceeds ? 0 : 1);
        delete coordinator;
    }

    void throwingProbeCountsAsNotDone()
    {
        int calls = 0;
        KyServiceStopCoordinator coordinator(
            &application, [&calls]() -> KyServiceStopCoordinator::Result {
                ++calls;
                throw std::runtime_error("probe failed");
            },
            {}, [this](quint64 p) { reported.append(p); }, 250, 20000, [this] { return nowMs; });
        QVERIFY(!coordinator.requestStop());
        QCOMPARE(calls, 1);
        QVERIFY(reported.isEmpty());
        QVERIFY(!coordinator.isFinished());
    }
};

QTEST_GUILESS_MAIN(TestStopCoordinator)
#include "tst_stopcoordinator.moc"
