#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

#include "tests/support/ignoredtermination.h"

#include "service/network/dns/owneddnscommand.h"
#include "service/network/router/linuxrouter.h"
#include "tests/doubles/platform/network/scriptedresolvercache.h"
#include "support/commandstandins.h"

using namespace corvel;

namespace {

constexpr int kGenerousBudgetMs = 20000;

const QString kIpconfig = QStringLiteral("ipconfig");

} // namespace

class TestOwnedDnsCommand : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CommandStandIns> tools;

    QString ipconfig() const { return tools->systemDirectory() + QStringLiteral("/ipconfig"); }

    // A held command must end before the next test starts one.
    static bool waitUntilReleased() { return QTest::qWaitFor([] { return !OwnedDns::ownedDnsCommandPending(); }, kGenerousBudgetMs); }

private slots:
    void init()
    {
        tools = std::make_unique<CommandStandIns>();
        if (!tools->isReady())
            KY_FIXTURE_UNAVAILABLE("cannot lay out the system folder with the tool stand-ins");
    }

    void cleanup()
    {
        tools.reset();
        QVERIFY(waitUntilReleased());
    }

    void refusedWithNothingStarted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("budgetMs");
        QTest::newRow("budget 0") << kIpconfig << 0;
        QTest::newRow("negative budget") << kIpconfig << -5;
        QTest::newRow("empty program") << QString() << kGenerousBudgetMs;
    }

    void refusedWithNothingStarted()
    {
        QFETCH(QString, program);
        QFETCH(int, budgetMs);
        const QString path = program.isEmpty() ? QString() : ipconfig();
        QVERIFY(!OwnedDns::runOwnedDnsCommand(path, { "x" }, budgetMs));
        QVERIFY(!OwnedDns::ownedDnsCommandPending());
        QVERIFY(tools->calls(kIpconfig).isEmpty());
    }

    void exitCodeDecides_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("expected");
        QTest::newRow("exit 0") << "* exit=0" << true;
        QTest::newRow("exit 1") << "* exit=1" << false;
        // No exit code is scripted here: 32768 on stdout and 1 on stderr, 32769 together, must be
        // enough for a false answer.
        QTest::newRow("too much output") << "* stdout=32768 stderr=1" << false;
    }

    void exitCodeDecides()
    {
        QFETCH(QString, script);
        QFETCH(bool, expected);
        tools->script(kIpconfig, { script });
        QCOMPARE(OwnedDns::runOwnedDnsCommand(ipconfig(), { "a", "b c" }, kGenerousBudgetMs), expected);
        // The child ended before the answer, and with it the command.
        QVERIFY(!OwnedDns::ownedDnsCommandPending());
        // The record joins arguments with spaces, so "a" and "b c" read back as "a b c". A single
        // entry also shows that the tool was started once.
        QCOMPARE(tools->calls(kIpconfig), QStringList{ "a b c" });
    }

    void secondCommandRefusedWhileOneRuns()
    {
        // The child holds until the nested call has been made, so that call
        // surely comes while the first command runs.
        tools->script(kIpconfig, { "* sleep=hold" });
        // Starts as true, so the check below also fails if the timer never fired.
        bool nested = true;
        QTimer::singleShot(0, this, [&] {
            nested = OwnedDns::runOwnedDnsCommand(ipconfig(), { "nested" }, kGenerousBudgetMs);
            // Must follow the nested call: releasing earlier could let the first command end, and
            // the nested one would then be accepted.
            tools->release(kIpconfig);
        });
        QVERIFY(OwnedDns::runOwnedDnsCommand(ipconfig(), { "first" }, kGenerousBudgetMs));
        QVERIFY(!nested);
        QCOMPARE(tools->calls(kIpconfig), QStringList{ "first" });
    }

    // The tool ignores the request to end and is never released by the test:
    // the kill after the grace ends it, and only then the flag clears and the
    // queued hooks run.
    void childPastTheBudgetEndsAfterTheGrace()
    {
        constexpr int budgetMs = 100;
        constexpr int graceMs = 1000;
        tools->script(kIpconfig, { "* sleep=hold" });
        QElapsedTimer clock;
        clock.start();
        {
            const IgnoredTermination ignored;
            QVERIFY(!OwnedDns::runOwnedDnsCommand(ipconfig(), { "slow" }, budgetMs, graceMs));
        }
        QVERIFY(clock.elapsed() >= budgetMs);
        // The call has already answered false, yet the child still runs out its grace, so the
        // command stays pending.
        QVERIFY(OwnedDns::ownedDnsCommandPending());

        auto *kept = new QObject(this);
        auto *gone = new QObject(this);
        int keptRuns = 0;
        int goneRuns = 0;
        OwnedDns::pendingCompletionHooks().append({ kept, [&keptRuns] { ++keptRuns; } });
        OwnedDns::pendingCompletionHooks().append({ gone, [&goneRuns] { ++goneRuns; } });
        // Deleted after its hook is queued and before the release, so the hook must be dropped
        // because its context object is gone.
        delete gone;
        // Queued, not called from inside the release.
        int runsAtRelease = -1;
        // With -1 as the start value, a release signal that never came fails both checks below.
        qint64 releasedAfterMs = -1;
        // Declared after the variables the lambda captures, so it is destroyed first and the
        // connection ends before they do.
        QObject releaseWatch;
        connect(&OwnedDns::ownedDnsCommandEvents(), &OwnedDns::OwnedDnsCommandEvents::released, &releaseWatch,
                [&] {
                    runsAtRelease = keptRuns;
                    releasedAfterMs = clock.elapsed();
                });

        QVERIFY(waitUntilReleased());
        // The clock started before the command, so the release can come no earlier than 100 + 1000
        // = 1100 ms.
        QVERIFY(releasedAfterMs >= budgetMs + graceMs);
        QCOMPARE(runsAtRelease, 0);
        QVERIFY(OwnedDns::pendingCompletionHooks().isEmpty());
        // The list is already empty here, but the hook's call is still queued; this retries while
        // events are processed until it has run.
        QTRY_COMPARE(keptRuns, 1);
        QCOMPARE(goneRuns, 0);
        delete kept;
    }

    void otherThreadIsRefused()
    {
        bool result = true;
        QThread *thread = QThread::create([&] { result = OwnedDns::runOwnedDnsCommand(ipconfig(), { "x" }, kGenerousBudgetMs); });
        thread->start();
        // Once the wait succeeds the thread has ended, so result can be read here without a lock.
        QVERIFY(thread->wait(kGenerousBudgetMs));
        delete thread;
        QVERIFY(!result);
        QVERIFY(tools->calls(kIpconfig).isEmpty());
    }

    void flushDnsAnswersTheResolverCacheAlone_data()
    {
        // The cache's answer: flushed, nothing cached, or the flush refused.
        QTest::addColumn<QString>("cache");
        QTest::addColumn<bool>("expected");
        QTest::newRow("flushed") << "flushed" << true;
        QTest::newRow("flush fails") << "refused" << false;
        QTest::newRow("nothing cached") << "nothing cached" << true;
    }

    // The cache's own flush is the whole job: no system tool starts, even
    // when the flush fails.
    void flushDnsAnswersTheResolverCacheAlone()
    {
        QFETCH(QString, cache);
        QFETCH(bool, expected);
        ScriptedResolverCache resolverCache;
        // "flushed" sets true and "nothing cached" sets false, yet both rows expect flushDns to
        // succeed; only a Failure makes it answer false.
        if (cache == "refused")
            resolverCache.setResult(platform::Failure::refused("resolved FlushCaches", "org.freedesktop.DBus.Error.Failed"));
        else
            resolverCache.setResult(cache == "flushed");
        RouterPlatform platform;
        // A plain pointer: the cache is declared before the router and so outlives it.
        platform.resolverCache = &resolverCache;
        LinuxRouter router(platform);
        tools->script(kIpconfig, { "* exit=0" });

        QCOMPARE(router.flushDns(), expected);
        QCOMPARE(resolverCache.flushCount(), 1);
        QVERIFY(!OwnedDns::ownedDnsCommandPending());
        QVERIFY(tools->calls(kIpconfig).isEmpty());
    }

    void flushDnsIsRefusedWhileACommandRuns()
    {
        ScriptedResolverCache resolverCache;
        RouterPlatform platform;
        platform.resolverCache = &resolverCache;
        LinuxRouter router(platform);
        tools->script(kIpconfig, { "* sleep=hold" });
        bool nested = true;
        QTimer::singleShot(0, this, [&] {
            nested = router.flushDns();
            tools->release(kIpconfig);
        });
        QVERIFY(OwnedDns::runOwnedDnsCommand(ipconfig(), { "first" }, kGenerousBudgetMs));
        QVERIFY(!nested);
        // Zero flushes shows that the refusal came before the cache was asked, not from the
        // cache's answer.
        QCOMPARE(resolverCache.flushCount(), 0);
    }

    // Linux keeps no IP-stack or socket-catalogue state to reset: no tool starts.
    void resetIpStackStartsNothing()
    {
        LinuxRouter router(RouterPlatform {});
        router.resetIpStack();
        QVERIFY(!OwnedDns::ownedDnsCommandPending());
        // Looks at the whole record folder, so a start of any recorded tool would show, not just
        // ipconfig.
        QCOMPARE(QDir(tools->recordDirectory()).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestOwnedDnsCommand)
#include "tst_owneddnscommand.moc"
