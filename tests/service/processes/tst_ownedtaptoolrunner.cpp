#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTest>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

#include "ownedtapstandin.h"
#include "service/processes/ownedtaptoolrunner.h"
#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

// Lets the waits travel through QVariant, which the data column and QFETCH in
// hangingToolIsKilled() need.
Q_DECLARE_METATYPE(corvel::OwnedTapWaits)

namespace {

const QString kGuid = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");

} // namespace

// The runner starts only the pinned tool, bounds every wait and accepts only
// a short answer of the tool's schema.
class TestOwnedTapToolRunner : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before every data row as well as every plain test, so a changed mode,
    // renamed tool or chosen scenario never reaches the next row. If it fails, the test body is
    // not run.
    void init()
    {
        m_standIn = std::make_unique<OwnedTapStandIn>();
        if (!m_standIn->error().isEmpty())
            QFAIL(qPrintable(m_standIn->error()));
    }
    void cleanup() { m_standIn.reset(); }

    // An empty errorWord marks a row that must succeed. The other rows name the exact word
    // expected, because each stage of checking the reply has its own.
    void answers_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("errorWord");

        QTest::newRow("query") << "ready" << "query" << "" << "";
        QTest::newRow("ensure") << "ready" << "ensure" << "" << "";
        QTest::newRow("remove by GUID") << "no-owner" << "remove-owned" << kGuid << "";
        QTest::newRow("remove by lease") << "no-owner" << "remove-owned-lease" << "0123456789abcdef0123456789abcdef" << "";
        // The size limit is inclusive: 1024 bytes pass and 1025 are refused. The refusal is
        // reported as a size error, not as a schema error.
        QTest::newRow("1024 bytes") << "size-1024" << "query" << "" << "";
        QTest::newRow("1025 bytes") << "size-1025" << "query" << "" << "helper reply size";
        QTest::newRow("exit 2") << "fail" << "ensure" << "" << "helper rejected request or failed";
        QTest::newRow("crash") << "crash" << "query" << "" << "helper rejected request or failed";
        QTest::newRow("wrong schema") << "wrong-schema" << "query" << "" << "helper reply schema";
        QTest::newRow("not an object") << "not-object" << "query" << "" << "helper reply schema";
        QTest::newRow("no output") << "empty" << "query" << "" << "helper reply schema";
        QTest::newRow("binary output") << "binary" << "query" << "" << "helper reply schema";
    }

    // Besides the answer, this checks that the tool ran exactly once, since runs() must equal a
    // list of one entry. A retry after a failure would therefore fail the test. With an argument,
    // the entry is the command, one space and the argument.
    void answers()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, command);
        QFETCH(QString, argument);
        QFETCH(QString, errorWord);
        m_standIn->setScenario(scenario);

        QString word;
        const QJsonObject answer = OwnedTapToolRunner(m_standIn->settings()).run(command, argument, &word);
        QCOMPARE(word, errorWord);
        // Answer and word exclude each other: a success has a non-empty answer and no word, a
        // failure an empty answer and a word.
        QCOMPARE(answer.isEmpty(), !errorWord.isEmpty());
        if (errorWord.isEmpty())
            QCOMPARE(answer.value("schema").toString(), QStringLiteral("ky.windows.owned-tap.v1"));
        // The argument goes only with the commands that have one.
        QCOMPARE(m_standIn->runs(), QStringList { argument.isEmpty() ? command : command + ' ' + argument });
    }

    void identityRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("another digest") << "digest";
        QTest::newRow("another file") << "file";
        QTest::newRow("symbolic link") << "symlink";
        QTest::newRow("folder writable by group") << "group";
        QTest::newRow("folder writable by others") << "others";
        QTest::newRow("no digest built in") << "no digest";
        QTest::newRow("another test-build digest") << "test digest";
        QTest::newRow("no digest, none for a test build") << "no digests";
    }

    // Every setup must end in the same word and leave runs() empty. The empty list matters most:
    // it shows that the refusal comes before the tool is started, not after.
    void identityRefusals()
    {
        QFETCH(QString, setup);
        OwnedTapToolRunner::Settings settings = m_standIn->settings();
        const QByteArray folder = QFile::encodeName(m_standIn->folder());
        if (setup == "digest") {
            // A SHA-256 digest is 32 bytes, so 64 hex digits. This one has the right form and only
            // the wrong value, so the refusal comes from the comparison and not from a malformed
            // digest.
            settings.pinnedDigest = QByteArray(64, 'a');
        } else if (setup == "file") {
            // One byte more is another program.
            QFile tool(settings.toolPath);
            // Append keeps the old content. The extra byte may sit in QFile's buffer until the
            // destructor closes the file at the end of this branch, so the object must not outlive
            // the branch and still be open when run() is called.
            QVERIFY(tool.open(QIODevice::Append));
            tool.write("\n");
        } else if (setup == "symlink") {
            // The content behind the link is unchanged and would still match the digest, so only
            // the link itself can cause the refusal.
            QVERIFY(QFile::rename(settings.toolPath, settings.toolPath + "-real"));
            QVERIFY(QFile::link(settings.toolPath + "-real", settings.toolPath));
        } else if (setup == "group") {
            // 0775 is 0755 plus the write bit of the group; 0757 below is 0755 plus the write bit
            // of others. Each row thus tests one bit alone.
            QVERIFY(::chmod(folder.constData(), 0775) == 0);
        } else if (setup == "others") {
            QVERIFY(::chmod(folder.constData(), 0757) == 0);
        } else if (setup == "no digest") {
            settings.pinnedDigest.clear();
        } else if (setup == "test digest") {
            // Both digests are well formed and neither matches, so having a second digest must not
            // loosen the check.
            settings.pinnedDigest = QByteArray(64, 'a');
            settings.testBuildDigest = QByteArray(64, 'b');
        } else if (setup == "no digests") {
            // An empty digest must mean that no file matches, not that the comparison is skipped.
            settings.pinnedDigest.clear();
            settings.testBuildDigest.clear();
        }

        QString word;
        QVERIFY(OwnedTapToolRunner(settings).run("query", {}, &word).isEmpty());
        QCOMPARE(word, QStringLiteral("helper identity check"));
        QVERIFY(m_standIn->runs().isEmpty());
    }

    // Removing the execute bits leaves the content, and so the digest, as it was. The owner can
    // still read the file, so the identity check passes and the failure gets the word for
    // starting.
    void startFailureIsReported()
    {
        // The right file, but the system will not start it.
        QVERIFY(QFile::setPermissions(m_standIn->toolPath(), QFile::ReadOwner | QFile::WriteOwner));
        QString word;
        QVERIFY(OwnedTapToolRunner(m_standIn->settings()).run("query", {}, &word).isEmpty());
        QCOMPARE(word, QStringLiteral("helper start"));
    }

    // Proves that runningCount() can see a hanging copy at all. Without it, the tests that expect
    // 0 after a kill would also pass with a counter that finds nothing.
    void runningCopiesAreSeen()
    {
        m_standIn->setScenario("hang");
        ky::test::TestProcess hanging;
        hanging.start(m_standIn->toolPath(), { "query" });
        QVERIFY(hanging.waitForStarted(30000));
        QCOMPARE(m_standIn->runningCount(), 1);
        hanging.kill();
        // Waiting also reaps the child, so no dead process entry is left when the count is taken.
        QVERIFY(hanging.waitForFinished(30000));
        QCOMPARE(m_standIn->runningCount(), 0);
    }

    // Each row shortens one wait, in milliseconds, and leaves the others at their defaults. The
    // query row, for example, has 300 instead of 10000.
    void hangingToolIsKilled_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<OwnedTapWaits>("waits");
        OwnedTapWaits query;
        query.query = 300;
        OwnedTapWaits ensure;
        ensure.ensure = 300;
        OwnedTapWaits removal;
        removal.removalDeadline = 400; // the deadline bounds the end wait
        QTest::newRow("query") << "query" << "" << query;
        QTest::newRow("ensure") << "ensure" << "" << ensure;
        QTest::newRow("removal") << "remove-owned" << kGuid << removal;
    }

    void hangingToolIsKilled()
    {
        QFETCH(QString, command);
        QFETCH(QString, argument);
        QFETCH(OwnedTapWaits, waits);
        m_standIn->setScenario("hang");
        QString word;
        QVERIFY(OwnedTapToolRunner(m_standIn->settings(waits)).run(command, argument, &word).isEmpty());
        QCOMPARE(word, QStringLiteral("helper timeout"));
        // The count is taken straight after run() returns, so the runner must have ended the tool
        // by then and not leave the kill to finish later.
        QCOMPARE(m_standIn->runningCount(), 0);
    }

    // The service stops, or the caller goes: the thread the run waits on is
    // asked to end, and the tool goes at once, long before its own bound.
    void aRunWhoseThreadIsAskedToEndEndsTheTool()
    {
        m_standIn->setScenario("hang");
        QString word;
        // Filled beforehand so that the later isEmpty() check proves run() returned an empty
        // object, not that nothing was assigned.
        QJsonObject answer { { "unanswered", true } };
        // The lambda writes word and answer by reference. This thread may read them only after
        // wait() has returned true, which is what orders the accesses.
        std::unique_ptr<QThread> caller(QThread::create([this, &word, &answer] {
            answer = OwnedTapToolRunner(m_standIn->settings()).run("ensure", {}, &word);
        }));
        caller->start();
        // The interruption must come while the tool runs; sent earlier, it could end the run
        // before there was a process to kill.
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn->runningCount(), 1, 30000);
        caller->requestInterruption();
        // A hang guard far below the 120 s the tool is given for an ensure.
        QVERIFY(caller->wait(30000));
        QVERIFY(answer.isEmpty());
        QCOMPARE(word, QStringLiteral("helper stopped with the service"));
        QCOMPARE(m_standIn->runningCount(), 0);
    }

    // A caller's limit bounds every wait, below the tool's own bounds.
    void limitBoundsEveryWait_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("argument");
        QTest::newRow("query") << "query" << "";
        QTest::newRow("ensure") << "ensure" << "";
        QTest::newRow("removal") << "remove-owned" << kGuid;
    }

    void limitBoundsEveryWait()
    {
        QFETCH(QString, command);
        QFETCH(QString, argument);
        OwnedTapWaits waits;
        // All these bounds are 120 s, so the 300 ms limit passed to run() is what should end the
        // wait. If it were ignored, the run would last past the 60 s checked below.
        waits.query = waits.ensure = waits.removalDeadline = waits.removalEnd = 120000;
        m_standIn->setScenario("hang");
        QString word;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(OwnedTapToolRunner(m_standIn->settings(waits)).run(command, argument, &word, QDeadlineTimer(300)).isEmpty());
        QCOMPARE(word, QStringLiteral("helper timeout"));
        // A hang guard, far below the tool's own bounds.
        QVERIFY(elapsed.elapsed() < 60000);
        QCOMPARE(m_standIn->runningCount(), 0);
    }

    // With a deadline of 0 the time is up before the start. Whether the process came up first is a
    // race, so either word is accepted, but no copy may remain.
    void expiredRemovalDeadlineStartsNothingThatLasts()
    {
        OwnedTapWaits waits;
        waits.removalDeadline = 0;
        m_standIn->setScenario("hang");
        QString word;
        QVERIFY(OwnedTapToolRunner(m_standIn->settings(waits)).run("remove-owned", kGuid, &word).isEmpty());
        QVERIFY(word == QLatin1String("helper start") || word == QLatin1String("helper timeout"));
        QCOMPARE(m_standIn->runningCount(), 0);
    }

    void defaultsAreTheToolsBounds()
    {
        const OwnedTapWaits waits;
        QCOMPARE(waits.start, 5000);
        QCOMPARE(waits.query, 10000);
        QCOMPARE(waits.ensure, 120000);
        QCOMPARE(waits.removalDeadline, 95000);
        QCOMPARE(waits.removalEnd, 90000);
        const OwnedTapToolRunner runner;
        QCOMPARE(runner.settings().toolPath, QCoreApplication::applicationDirPath() + "/ky-owned-tap");
        // The service ships pinned to the tool built with it, not to a stand-in.
        QFile tool(ky::test::buildPath("KY_OWNED_TAP_DELIVERABLE"));
        QVERIFY(tool.open(QIODevice::ReadOnly));
        QCryptographicHash digest(QCryptographicHash::Sha256);
        QVERIFY(digest.addData(&tool));
        // toHex() writes lower-case digits and the byte arrays are compared exactly, so the pinned
        // digest must be lower-case hex too.
        QCOMPARE(runner.settings().pinnedDigest, digest.result().toHex());
        // Only the test build also runs the tool's test build.
        QFile testBuild(ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
        QVERIFY(testBuild.open(QIODevice::ReadOnly));
        QCryptographicHash testDigest(QCryptographicHash::Sha256);
        QVERIFY(testDigest.addData(&testBuild));
        // Without KY_ACCEPTANCE_HOOKS this digest must be empty, leaving the pinned one as the
        // only match. The test build's file is opened in both cases, so it must exist either way.
        QCOMPARE(runner.settings().testBuildDigest,
                 KY_ACCEPTANCE_HOOKS ? testDigest.result().toHex() : QByteArray());
    }

    // The tool's test build runs under the digest pinned for it, in place of the deliverable's.
    void runsTheFileOfTheTestBuildDigest()
    {
        OwnedTapToolRunner::Settings settings = m_standIn->settings();
        settings.testBuildDigest = settings.pinnedDigest;
        settings.pinnedDigest = QByteArray(64, 'a');
        m_standIn->setScenario("ready");
        QString word;
        QVERIFY(!OwnedTapToolRunner(settings).run("query", {}, &word).isEmpty());
        QCOMPARE(word, QString());
    }

private:
    std::unique_ptr<OwnedTapStandIn> m_standIn;
};

QTEST_GUILESS_MAIN(TestOwnedTapToolRunner)
#include "tst_ownedtaptoolrunner.moc"
