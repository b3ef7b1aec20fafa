#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include "service/host/stopcoordinator.h"

using namespace corvel;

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
    QList<quint64> reported;

    // Each lives as a child of the test's own application object.
    KyServiceStopCoordinator *make()
    {
        return new KyServiceStopCoordinator(
            &application, [this] { return probe(); }, [this](quint64 p) { reported.append(p); }, 250, 20000,
            [this] { return nowMs; });
    }

private slots:
    void init()
    {
        nowMs = 0;
        probe = {};
        reported.clear();
    }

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

    void timedPollingStops_data()
    {
        QTest::addColumn<qint64>("elapsedAtSecondPoll");
        QTest::addColumn<int>("pollsUntilTimerStops");
        QTest::newRow("three fruitless polls") << qint64(0) << 3;
        QTest::newRow("budget spent") << qint64(20000) << 1;
    }

    void timedPollingStops()
    {
        QFETCH(qint64, elapsedAtSecondPoll);
        QFETCH(int, pollsUntilTimerStops);
        probe.script = { { false, step(1) }, { false, step(1) } };
        auto coordinator = make();
        coordinator->requestStop(); // raises progress: timer armed
        QVERIFY(coordinator->isTimerActive());
        nowMs = elapsedAtSecondPoll;
        for (int i = 0; i < pollsUntilTimerStops; ++i) {
            QVERIFY(coordinator->isTimerActive());
            coordinator->pollOnce();
        }
        QVERIFY(!coordinator->isTimerActive());
        // A nudge polls once; progress re-arms the timer only within the budget.
        probe.script = { { false, step(2) } };
        probe.calls = 0;
        coordinator->pollSoon();
        QCOMPARE(probe.calls, 1);
        QCOMPARE(coordinator->isTimerActive(), elapsedAtSecondPoll < 20000);
    }

    void swallowedQuitIsReissuedWhenFinished()
    {
        QObject *app = QCoreApplication::instance();
        probe.script = { { false, step(3) } };
        auto *coordinator = new KyServiceStopCoordinator(
            app, [this] { return probe(); }, [this](quint64 p) { reported.append(p); }, 250, 20000,
            [this] { return nowMs; });
        bool quitSeen = false;
        QTimer::singleShot(0, [&] {
            QCoreApplication::quit(); // swallowed, starts the stop
            quitSeen = true;
            QCOMPARE(probe.calls, 1);
            probe.script = { { true, step(9) } };
            coordinator->pollSoon(); // finishes, re-issues the quit
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(quitSeen);
        QVERIFY(coordinator->isFinished());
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
            [this](quint64 p) { reported.append(p); }, 250, 20000, [this] { return nowMs; });
        QVERIFY(!coordinator.requestStop());
        QCOMPARE(calls, 1);
        QVERIFY(reported.isEmpty());
        QVERIFY(!coordinator.isFinished());
    }
};

QTEST_GUILESS_MAIN(TestStopCoordinator)
#include "tst_stopcoordinator.moc"
