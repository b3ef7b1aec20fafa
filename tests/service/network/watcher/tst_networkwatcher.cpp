/*
 * Checks that NetworkWatcher creates its platform watcher through the factory it is given, starts
 * it, passes its two signals on separately and stays active when the start throws. Watching
 * supplies a factory that builds a ScriptedWatcher. A test calls initialize() first, as the
 * platform pointer is null until then, feeds events through report() and counts what comes out
 * with the two spies.
 */
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "service/network/watcher/networkwatcher.h"
#include "service/network/watcher/networkwatcherimpl.h"
#include "tests/service/network/support/logcollector.h"

using namespace corvel;

namespace {

// A platform watcher whose reports the test makes; it reports only while
// started, as the Linux watcher does.
class ScriptedWatcher : public NetworkWatcherImpl
{
public:
    enum class Start { Plain, ThrowsError, ThrowsOther };

    ScriptedWatcher(Start start, QObject *parent) : NetworkWatcherImpl(parent), startBehaviour(start) {}

    void initialize() override { ++initialized; }
    void start() override
    {
        // The base start runs before the throw, so the watcher is already active when the
        // exception leaves; the failed-start test needs that, as report() is silent otherwise.
        NetworkWatcherImpl::start();
        if (startBehaviour == Start::ThrowsError)
            throw std::runtime_error("no netlink socket");
        // An int does not derive from std::exception, so only a catch-all handler can take it.
        if (startBehaviour == Start::ThrowsOther)
            throw 7;
    }

    // 'n' stands for a network change and 'w' for a wake-up; other characters do nothing.
    void report(char event)
    {
        if (!isActive())
            return;
        if (event == 'n')
            emit networkChanged();
        else if (event == 'w')
            emit wakeup();
    }

    int initialized = 0;

private:
    Start startBehaviour;
};

struct Watching
{
    // The factory captures this and fills in platform when it is called, so the object must stay
    // where it was built.
    explicit Watching(ScriptedWatcher::Start start = ScriptedWatcher::Start::Plain)
        : watcher([this, start](QObject *owner) {
              platform = new ScriptedWatcher(start, owner);
              return platform;
          })
    {
    }

    // Not owned here: the watcher is its parent and deletes it. The spies are declared after the
    // watcher because they connect to it as they are constructed.
    ScriptedWatcher *platform = nullptr;
    NetworkWatcher watcher;
    QSignalSpy changed { &watcher, &NetworkWatcher::networkChanged };
    QSignalSpy wakeups { &watcher, &NetworkWatcher::wakeup };
};

} // namespace

// Lets the enum be a test data column; the macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(ScriptedWatcher::Start)

class TestNetworkWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initializeMakesAndStartsThePlatformWatcher()
    {
        // Made before the watcher, so that nothing it logs is missed.
        LogCollector log({ "NetworkWatcher" });
        Watching watching;
        QVERIFY(!watching.watcher.isActive());
        QVERIFY(!watching.platform);

        watching.watcher.initialize();
        QVERIFY(watching.watcher.isActive());
        QVERIFY(watching.platform);
        QCOMPARE(watching.platform->parent(), &watching.watcher);
        QCOMPARE(watching.platform->initialized, 1);
        QVERIFY(watching.platform->isActive());
        // Compares the whole list, so an additional line under this tag or a changed order fails
        // too.
        QCOMPARE(log.lines(), (QStringList { "NetworkWatcher: Initialize NetworkWatcher",
                                             "NetworkWatcher: Starting NetworkWatcher for sleep/wake monitoring" }));
    }

    void reportsPassOn_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("wakeups");
        QTest::newRow("nothing") << QByteArray() << 0 << 0;
        QTest::newRow("one change") << QByteArray("n") << 1 << 0;
        QTest::newRow("every change counts") << QByteArray("nnn") << 3 << 0;
        QTest::newRow("wake-up") << QByteArray("w") << 0 << 1;
        // Two of each, interleaved: a signal wired to the wrong output would change the counts.
        QTest::newRow("both, each on its own signal") << QByteArray("nwnw") << 2 << 2;
    }

    void reportsPassOn()
    {
        QFETCH(QByteArray, events);
        QFETCH(int, changes);
        QFETCH(int, wakeups);

        Watching watching;
        watching.watcher.initialize();
        for (const char event : events)
            watching.platform->report(event);
        QCOMPARE(watching.changed.size(), changes);
        QCOMPARE(watching.wakeups.size(), wakeups);
    }

    void stoppedPlatformWatcherReportsNothing()
    {
        Watching watching;
        watching.watcher.initialize();
        // Stops the platform watcher itself, not the outer one; the silence then comes from the
        // isActive() check in report().
        watching.platform->stop();
        watching.platform->report('n');
        watching.platform->report('w');
        QCOMPARE(watching.changed.size(), 0);
        QCOMPARE(watching.wakeups.size(), 0);
    }

    void failedStartIsLoggedAndWatchingGoesOn_data()
    {
        QTest::addColumn<ScriptedWatcher::Start>("start");
        QTest::addColumn<QString>("logged");
        QTest::newRow("standard exception")
            << ScriptedWatcher::Start::ThrowsError << "NetworkWatcher: Exception in m_impl->start(): no netlink socket";
        QTest::newRow("anything else") << ScriptedWatcher::Start::ThrowsOther
                                       << "NetworkWatcher: Unknown exception in m_impl->start()";
    }

    void failedStartIsLoggedAndWatchingGoesOn()
    {
        QFETCH(ScriptedWatcher::Start, start);
        QFETCH(QString, logged);

        LogCollector log({ "NetworkWatcher" });
        Watching watching(start);
        watching.watcher.initialize();
        // Looks for one line among several, since initialization logs its own; on failure the
        // whole log is printed.
        QVERIFY2(log.lines().contains(logged), qPrintable(log.lines().join('\n')));
        QVERIFY(watching.watcher.isActive());
        // An event after the failed start shows that the signals are still connected, beyond what
        // isActive() says.
        watching.platform->report('w');
        QCOMPARE(watching.wakeups.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNetworkWatcher)
#include "tst_networkwatcher.moc"
