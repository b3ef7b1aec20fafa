/*
 * Runs real child processes through KyOwnedUpdatePreflight, most of them one-line shell scripts,
 * and checks the Result its callback delivers. The helpers build a runner whose callback writes
 * into a Run, and the cases then turn the event loop until that result is there. A weak pointer to
 * the token shows when the runner has let go of it. The quit guard is shared between runs and
 * cases, so it is deleted after each case. The cases about quitting run their own exec() loop,
 * because a quit can only be held while a loop runs.
 */
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

#include "common/process/kyownedupdatepreflight.h"
#include "tests/support/ignoredtermination.h"

using namespace corvel;
using Result = KyOwnedUpdatePreflight::Result;

namespace {

// Bounds the waits for results and also sets the watchdogs that end a stuck exec(), so a hang
// becomes a failure.
constexpr int kWaitMs = 20000;
constexpr int kLongLimitMs = 20000;

// The shell runs each case's script; "$1" is a file the script may wait for.
const QString kShell = QStringLiteral("/bin/sh");

// The runner's callback writes here through a reference, so a Run must stay alive until its
// callback has come or can no longer come.
struct Run
{
    std::optional<Result> result;
    int callbacks = 0;
    // Weak, so that watching the token does not itself keep it alive.
    std::weak_ptr<void> token;
};

// Begins a runner whose token and result the test watches.
void begin(Run &run, QObject *owner, const QString &program, const QStringList &arguments, int limitMs)
{
    // This strong pointer goes when begin() returns; from then on the token lives only as long as
    // the runner's side holds it.
    auto token = std::make_shared<int>(0);
    run.token = token;
    auto *runner = new KyOwnedUpdatePreflight(
        owner, token,
        [&run](const Result &result) {
            run.result = result;
            ++run.callbacks;
        },
        limitMs);
    runner->begin(program, arguments);
}

void beginScript(Run &run, QObject *owner, const QString &script, const QString &holdFile = QString(),
                 int limitMs = kLongLimitMs)
{
    // With sh -c, the first argument after the script becomes $0 and the next one $1, so
    // "runner-case" is only a filler that puts holdFile in "$1".
    begin(run, owner, kShell, { QStringLiteral("-c"), script, QStringLiteral("runner-case"), holdFile }, limitMs);
}

// Waits for the file named by "$1", then exits 0.
const QString kWaitForFile = QStringLiteral("while [ ! -e \"$1\" ]; do sleep 0.01; done");


// Opening for writing creates the file, and the destructor closes it; the content stays empty
// because the scripts only test that the file exists.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestOwnedChildRunner : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir scratch;

    // The folder is shared by all cases, so each hold needs its own name: a file left by an
    // earlier case would let a waiting script end at once.
    QString holdFile(const QString &name) const { return scratch.filePath(name); }

private slots:
    void cleanup()
    {
        // A quit held by one case must not refuse the next case's runs.
        delete KyOwnedUpdatePreflight::quitGuard();
    }

    // The limit of 32768 bytes covers stdout and stderr together, while only stdout is kept. The
    // count stops one byte past the limit.
    void verdict_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<qint64>("countedBytes");

        // head yields zero bytes and tr turns each into the letter a; the doubled backslash
        // reaches the shell as '\0'.
        const QString a32768 = QStringLiteral("head -c 32768 /dev/zero | tr '\\0' a");
        const QByteArray limitOfA(32768, 'a');
        QTest::newRow("exactly the limit") << a32768 << true << 0 << false << limitOfA << qint64(32768);
        // 32768 + 1 = 32769 bytes: the run fails on size alone, though the script exits with 0,
        // and the kept text ends at the limit.
        QTest::newRow("one byte more on stdout")
            << a32768 + "; printf b" << false << 0 << true << limitOfA << qint64(32769);
        QTest::newRow("one byte more on stderr")
            << a32768 + "; printf b >&2" << false << 0 << true << limitOfA << qint64(32769);
        QTest::newRow("stderr counts, is not kept") << "printf 12345 >&2" << true << 0 << false << QByteArray() << qint64(5);
        QTest::newRow("stderr alone over the limit")
            << "head -c 32769 /dev/zero >&2" << false << 0 << true << QByteArray() << qint64(32769);
        // 300000 bytes are produced but 32769 counted. Exit code 0 also means that tr was neither
        // killed nor cut off by a closed pipe, so the child could write to its end.
        QTest::newRow("far more than the limit")
            << "head -c 300000 /dev/zero | tr '\\0' a" << false << 0 << true << limitOfA << qint64(32769);
        QTest::newRow("exit code 3") << "printf x; exit 3" << false << 3 << false << QByteArray("x") << qint64(1);
    }

    void verdict()
    {
        QFETCH(QString, script);
        QFETCH(bool, passed);
        QFETCH(int, exitCode);
        QFETCH(bool, tooLarge);
        QFETCH(QByteArray, kept);
        QFETCH(qint64, countedBytes);
        Run run;
        beginScript(run, this, script);
        QTRY_VERIFY_WITH_TIMEOUT(run.result.has_value(), kWaitMs);
        QCOMPARE(run.result->passed, passed);
        QVERIFY(run.result->started);
        QVERIFY(run.result->normalExit);
        QCOMPARE(run.result->exitCode, exitCode);
        QCOMPARE(run.result->outputTooLarge, tooLarge);
        QVERIFY(run.result->output == kept);
        QCOMPARE(run.result->outputBytes, countedBytes);
        QCOMPARE(run.callbacks, 1);
        // Checked without a further wait, so the token must be released along with the report, not
        // at some later time.
        QVERIFY(run.token.expired());
    }

    void killedOrMissingChildFails()
    {
        Run killed;
        // $$ is the shell's own pid, and signal 9 cannot be caught, so this child has no normal
        // exit.
        beginScript(killed, this, QStringLiteral("kill -9 $$"));
        Run missing;
        begin(missing, this, scratch.filePath("no-such-program"), {}, kLongLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(killed.result && missing.result, kWaitMs);
        QVERIFY(!killed.result->passed);
        QVERIFY(!killed.result->normalExit);
        QVERIFY(!missing.result->passed);
        QVERIFY(missing.result->processError);
        // No process ever ran, so there is no exit code to pass on and -1 stands in its place.
        QCOMPARE(missing.result->exitCode, -1);
    }

    // Past its limit a child is asked to end, and killed when it ignores that
    // for the grace; the report and the held quit wait for its real end.
    void lateChildIsEnded_data()
    {
        QTest::addColumn<bool>("ignoresTermination");
        QTest::addColumn<int>("graceMs");
        // For a child ended by a signal the result's exitCode holds the signal number, which tells
        // the request from the kill.
        QTest::addColumn<int>("endedBy");
        // A grace no run reaches: the child ended when asked.
        QTest::newRow("ends when asked") << false << 600000 << int(SIGTERM);
        // The limit is 50 ms and the grace another 50 ms, so the kill is due about 100 ms after
        // the start.
        QTest::newRow("ignores the request") << true << 50 << int(SIGKILL);
    }

    void lateChildIsEnded()
    {
        QFETCH(bool, ignoresTermination);
        QFETCH(int, graceMs);
        QFETCH(int, endedBy);
        Run run;
        // Set once begin() has returned and read by the callback later. If the callback came
        // first, kill(0, 0) would probe the test's own process group, succeed, and fail the case.
        qint64 pid = 0;
        bool goneAtCallback = false;
        bool quitHeldAtCallback = false;
        // Declared after the variables the timers refer to, so it is destroyed first and takes
        // unfired timers with it.
        QObject context;
        // Deferred into the loop, since a quit() before exec() has no effect.
        QTimer::singleShot(0, &context, [&] {
            auto token = std::make_shared<int>(0);
            run.token = token;
            auto *runner = new KyOwnedUpdatePreflight(
                this, token,
                [&](const Result &result) {
                    run.result = result;
                    ++run.callbacks;
                    // Signal 0 sends nothing and only looks the pid up. ESRCH means the child has
                    // been reaped too, as a zombie would still be found.
                    goneAtCallback = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
                    quitHeldAtCallback = KyOwnedUpdatePreflight::quitGuard()->quitHeld;
                },
                50, graceMs);
            {
                // Inherited by the child from its start, so it surely ignores the request.
                std::optional<IgnoredTermination> ignored;
                if (ignoresTermination)
                    ignored.emplace();
                // exec replaces the shell with sleep, so the signals reach the very process whose
                // pid is checked.
                runner->begin(kShell, { QStringLiteral("-c"), QStringLiteral("exec sleep 600") });
            }
            pid = runner->findChild<QProcess *>()->processId();
            QCoreApplication::quit();
        });
        // Unlike quit(), which the guard can hold back, exit() ends the loop directly; 99 then
        // fails the comparison with 0 below.
        QTimer::singleShot(kWaitMs, &context, [] { QCoreApplication::exit(99); });

        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(pid > 0);
        QVERIFY(run.result.has_value());
        QCOMPARE(run.callbacks, 1);
        QVERIFY(run.result->timedOut);
        QVERIFY(!run.result->passed);
        QVERIFY(!run.result->normalExit);
        QCOMPARE(run.result->exitCode, endedBy);
        QVERIFY(goneAtCallback);
        QVERIFY(quitHeldAtCallback);
        QVERIFY(KyOwnedUpdatePreflight::quitGuard()->quitReposted);
        QVERIFY(run.token.expired());
    }

    void destroyedOwnerGetsNoCallback()
    {
        const QString hold = holdFile("owner");
        auto *owner = new QObject;
        Run run;
        beginScript(run, owner, kWaitForFile, hold);
        // The run must be counted as active before the owner goes, so that the deletion falls in
        // the middle of it.
        QTRY_VERIFY(KyOwnedUpdatePreflight::quitGuard() && KyOwnedUpdatePreflight::quitGuard()->activeRuns == 1);
        delete owner;
        // Only now can the script end, which puts the child's end after the owner's.
        QVERIFY(touch(hold));
        // The run still ends: its token and its count go.
        QTRY_VERIFY_WITH_TIMEOUT(run.token.expired(), kWaitMs);
        QCOMPARE(KyOwnedUpdatePreflight::quitGuard()->activeRuns, 0);
        QCOMPARE(run.callbacks, 0);
    }

    // Each row spoils one of the program, the limit and the token and leaves the other two usable,
    // so the refusal has a single cause.
    void cannotBeginReportsBeforeBeginReturns_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("empty program") << QString() << kLongLimitMs << true;
        QTest::newRow("zero limit") << kShell << 0 << true;
        QTest::newRow("negative limit") << kShell << -1 << true;
        QTest::newRow("no token") << kShell << kLongLimitMs << false;
    }

    void cannotBeginReportsBeforeBeginReturns()
    {
        QFETCH(QString, program);
        QFETCH(int, limitMs);
        QFETCH(bool, withToken);
        std::optional<Result> reported;
        auto *runner = new KyOwnedUpdatePreflight(
            this, withToken ? std::make_shared<int>(0) : nullptr, [&reported](const Result &result) { reported = result; },
            limitMs);
        runner->begin(program, { QStringLiteral("-c"), QStringLiteral("exit 0") });
        // The event loop has not turned since begin(), so the report must have come from inside
        // that call.
        QVERIFY(reported.has_value());
        QVERIFY(reported->processError);
        QVERIFY(!reported->started);
        QCOMPARE(reported->exitCode, -1);
        QVERIFY(!reported->passed);
    }

    // The application's quit waits for the last of two overlapping runs;
    // nothing new starts meanwhile, and the quit then goes through.
    void quitWaitsForTheLastRun()
    {
        const QString firstHold = holdFile("first");
        const QString secondHold = holdFile("second");
        Run first;
        Run second;
        Run refused;
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            beginScript(first, this, kWaitForFile, firstHold);
            beginScript(second, this, kWaitForFile, secondHold);
            // Both children still wait for their files here, so two runs are active when the quit
            // arrives.
            QCoreApplication::quit();
            // Held: the loop is still running.
            QTimer::singleShot(0, &context, [&] {
                // Begun while the quit is held and before the first run is released, so it must be
                // refused rather than started.
                beginScript(refused, this, QStringLiteral("exit 0"));
                touch(firstHold);
            });
        });
        QTimer::singleShot(0, &context, [&] {
            // Once the first run ended the quit is still held for the second.
            auto *poll = new QTimer(&context);
            connect(poll, &QTimer::timeout, &context, [&, poll] {
                // Acts only in the gap between the two ends. Releasing the second run here proves
                // that the first one's end did not let the quit through.
                if (first.result && !second.result) {
                    poll->deleteLater();
                    touch(secondHold);
                }
            });
            poll->start(10);
        });
        QTimer::singleShot(kWaitMs, &context, [] { QCoreApplication::exit(99); });

        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(first.result && second.result && refused.result);
        // Both scripts exit with 0, yet neither run passes: a run that ends while a quit is held
        // does not count as passed.
        QVERIFY(!first.result->passed);
        QVERIFY(!second.result->passed);
        QCOMPARE(first.result->exitCode, 0);
        QVERIFY(refused.result->processError);
        QVERIFY(!refused.result->started);
        QVERIFY(KyOwnedUpdatePreflight::quitGuard()->quitReposted);
    }
};

QTEST_GUILESS_MAIN(TestOwnedChildRunner)
#include "tst_ownedchildrunner.moc"
