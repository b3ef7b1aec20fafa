#include <QProcess>
#include <QTest>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"

// A test that crashes takes the helpers it started with it, so nothing is left
// holding CTest's output pipe.
class TestTestProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The crashed parent's orphans come to this test, which can then see
        // how they ended.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void helperDiesWithItsCrashedParent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("plain") << QStringLiteral("plain");
        QTest::newRow("child changes its user") << QStringLiteral("as-nobody");
    }

    void helperDiesWithItsCrashedParent()
    {
        QFETCH(QString, how);
        ky::test::TestProcess parent;
        parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        parent.start(ky::test::buildPath("KY_CRASHING_PARENT"), { how });
        QVERIFY(parent.waitForFinished(60000)); // hang guard
        QCOMPARE(parent.exitStatus(), QProcess::CrashExit);
        bool ok = false;
        const pid_t helper = pid_t(parent.readAllStandardOutput().trimmed().toLongLong(&ok));
        QVERIFY2(ok && helper > 0, "the parent did not start its helper");

        // The helper sleeps for ten minutes unless it was killed.
        int status = 0;
        pid_t reaped = 0;
        QVERIFY(QTest::qWaitFor([&] { return (reaped = ::waitpid(helper, &status, WNOHANG)) != 0; }, 60000));
        if (reaped != helper)
            ::kill(helper, SIGKILL);
        QCOMPARE(reaped, helper);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGKILL);
    }

    void executeReportsHowTheProgramEnded()
    {
        QCOMPARE(ky::test::execute(QStringLiteral("/bin/sh"), { "-c", "exit 3" }), 3);
        QCOMPARE(ky::test::execute(QStringLiteral("/bin/sh"), { "-c", "kill -9 $$" }), -1);
        QCOMPARE(ky::test::execute(QStringLiteral("/nonexistent/program")), -2);
    }
};

QTEST_GUILESS_MAIN(TestTestProcess)
#include "tst_testprocess.moc"
