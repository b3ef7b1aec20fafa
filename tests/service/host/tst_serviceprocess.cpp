/*
 * Runs the built service program as a real process from one test installation folder and judges it
 * from outside: by exit codes, printed text, the socket file, the filter table and the replies a
 * client program gets. The test functions share that installation, which ready() creates on first
 * use, so files and environment changes made by one are seen by the next. A typical test starts
 * the service, sends commands through the driver program, which yields one JSON reply per command
 * in order, then ends the service with a signal and reads how it exited.
 */
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

#include "serviceinstallation.h"
#include "tests/support/process/testprocess.h"

class TestServiceProcess : public QObject
{
    Q_OBJECT

private:
    ServiceInstallation installation;

    // An empty folder name means nothing has been laid out yet, so the first caller creates the
    // installation and later ones reuse it. When that fails, a CI run aborts as a whole; elsewhere
    // the false fails the calling test at its QVERIFY.
    bool ready()
    {
        if (installation.folder.isEmpty() && !installation.create()) {
            if (qEnvironmentVariableIsSet("CI"))
                qFatal("cannot create the test installation folder");
            return false;
        }
        return true;
    }

    // Waits after the signal because the exit code and status mean something only once the process
    // has ended. The service must be running: without a process processId() is 0, and kill() with
    // 0 signals the test's own process group.
    static void stop(QProcess &service, int signal)
    {
        ::kill(pid_t(service.processId()), signal);
        service.waitForFinished(ServiceInstallation::kWaitMs);
    }

private slots:
    // Qt Test calls this before each test function and each data row, so a filter table found
    // afterwards was written by that run and not left by an earlier one.
    void init()
    {
        QFile::remove(installation.filterTablePath());
    }

    void commandForms_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("runtime check") << QStringList{ "--ky-runtime-check" } << 0;
        // The check takes no further argument: one extra word turns its 0 into 64, the same code
        // an unknown word gets.
        QTest::newRow("runtime check with more") << QStringList{ "--ky-runtime-check", "x" } << 64;
        QTest::newRow("tunnel daemon") << QStringList{ "tunneldaemon" } << 78;
        QTest::newRow("tunnel daemon with more") << QStringList{ "tunneldaemon", "a", "b" } << 78;
        QTest::newRow("unknown") << QStringList{ "bogus" } << 64;
        // The lower-case -e runs the service, so matching without regard to case would start it
        // here instead of ending with 64.
        QTest::newRow("case matters") << QStringList{ "-E" } << 64;
        QTest::newRow("help") << QStringList{ "-h" } << 0;
    }

    void commandForms()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QVERIFY(ready());
        QCOMPARE(installation.runService(arguments), exitCode);
        // No channel, no firewall change.
        QVERIFY(!QFile::exists(installation.socketPath()));
        QVERIFY(!QFile::exists(installation.filterTablePath()));
    }

    void helpPrintsUsage()
    {
        QVERIFY(ready());
        ky::test::TestProcess process;
        process.start(installation.servicePath(), { "-h" });
        QVERIFY(process.waitForFinished(ServiceInstallation::kWaitMs));
        const QString usage = QString::fromLocal8Bit(process.readAllStandardOutput());
        QVERIFY2(usage.contains(installation.servicePath() + " -[i|u|e|t|p|r|c|v|h]"), qPrintable(usage));
        QVERIFY(usage.contains("-e(xec)"));
    }

    // A run that fails or does not end in time gives a text that holds neither of the phrases
    // looked for, so a broken -v cannot pass for "not running".
    QString status(const QString &program) const
    {
        ky::test::TestProcess process;
        process.setProcessEnvironment(installation.environment());
        process.start(program, { QStringLiteral("-v") });
        if (!process.waitForFinished(ServiceInstallation::kWaitMs) || process.exitCode() != 0)
            return QStringLiteral("-v failed");
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    // A service in its console form serves its socket: -v counts it as
    // running when this very program answers there, as the client does.
    void statusSeesTheConsoleRun()
    {
        QVERIFY(ready());
        const QString copy = installation.root.filePath("copy/KestrelYard-service");
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        // QFile::copy does not overwrite and returns false for an existing target, hence the look
        // for the file first. The core library is put beside the copy as well.
        QVERIFY(QFile::exists(copy) || QFile::copy(installation.servicePath(), copy));
        QVERIFY(QFile::exists(installation.root.filePath("copy/libKYCore.so"))
                || QFile::copy(installation.coreLibraryPath(), installation.root.filePath("copy/libKYCore.so")));

        // The state before the start is checked too, so the later "running" can only come from the
        // service started here.
        QVERIFY2(status(installation.servicePath()).contains(" and not running\n"),
                 qPrintable(status(installation.servicePath())));
        ky::test::TestProcess service;
        QVERIFY(installation.startService(service));
        const QString running = status(installation.servicePath());
        QVERIFY2(running.contains(" and running in its console form\n"), qPrintable(running));
        // The same program at another path does not serve it.
        QVERIFY2(status(copy).contains(" and not running\n"), qPrintable(status(copy)));
        stop(service, SIGTERM);
        QCOMPARE(service.exitCode(), 0);
        QVERIFY2(status(installation.servicePath()).contains(" and not running\n"),
                 qPrintable(status(installation.servicePath())));
    }

    void clientIsServedAndStopUndoesEverything()
    {
        QVERIFY(ready());
        ky::test::TestProcess service;
        QVERIFY(installation.startService(service));

        const QList<QJsonObject> replies = installation.drive(installation.driverPath(), { "connect", "deleteTun", "create" });
        QCOMPARE(replies.size(), 3);
        QVERIFY(replies[0].value("ok").toBool());
        QVERIFY(replies[1].value("ok").toBool());
        // A missing number reads as 0, so this also fails when the reply carries none.
        QVERIFY(replies[2].value("number").toInt() >= 1);

        // The same program at another path is not the client.
        const QString elsewhere = installation.root.filePath("elsewhere/KestrelYard");
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
        QVERIFY(QFile::copy(installation.driverPath(), elsewhere));
        const QList<QJsonObject> refused = installation.drive(elsewhere, { "connect" });
        // One reply shows that the copied driver did run and report; the missing ok then means its
        // connection was turned down.
        QCOMPARE(refused.size(), 1);
        QVERIFY(!refused[0].value("ok").toBool());

        stop(service, SIGTERM);
        // Checked before the exit code, which is meaningful only for a process that was not ended
        // by a signal.
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
        // The stop steps act on the machine; the route, resolver and
        // kill-switch service tests check what each of them does.
    }

    // Earlier versions kept their filter engine's book in the machine data
    // folder or in root's per-user one. The kill switch needs nothing of it
    // (its held block and strict mode are machine settings), so the
    // service's start removes every copy, whether it runs with -e as root (a
    // HOME) or under its unit (none). A test build's data folder lies beside
    // its run-time folder, its per-user folder in its HOME.
    void earlierFilterBookIsRemoved()
    {
        QVERIFY(ready());
        const QString home = installation.root.filePath(QStringLiteral("home"));
        const QString earlier = home + QStringLiteral("/.local/share/KestrelYard-service");
        const QString data = installation.tmp + QStringLiteral("/kestrelyard-data");
        const QString book = QStringLiteral("/filter-engine-sublayers.json");
        const QByteArray earlierBook = R"({"sublayers":[{"key":"{0B1A1A1A-0000-4000-8000-000000000001}","name":"earlier",)"
                                       R"("description":"left by an earlier build","weight":7}]})";
        // True only when the folder exists and every byte of the book was written; otherwise a
        // later "file is gone" check would prove nothing.
        const auto place = [&](const QString &folder) {
            QFile file(folder + book);
            return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(earlierBook) == earlierBook.size();
        };
        QVERIFY(QDir(data).removeRecursively());
        QVERIFY(place(earlier) && place(data));
        // The environment belongs to the shared installation. The guard puts it back even when a
        // QVERIFY leaves the function early, so later tests do not start their service with this
        // HOME or without one.
        const auto restore = qScopeGuard([this] {
            installation.extraEnvironment.remove(QStringLiteral("HOME"));
            installation.unsetEnvironment.clear();
        });

        // -e as root.
        installation.extraEnvironment.insert(QStringLiteral("HOME"), home);
        ky::test::TestProcess console;
        QVERIFY(installation.startService(console));
        stop(console, SIGTERM);
        QCOMPARE(console.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(earlier + book));
        // The per-user folder itself has to go with its book, while for the data folder only the
        // book is checked.
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(!QFileInfo::exists(data + book));

        // Under the unit, without HOME: the same data folder.
        QVERIFY(place(data));
        // The first run removed the book, so it has been placed again. HOME leaves the extra
        // variables before it is listed as unset, so the two settings never contradict each other.
        installation.extraEnvironment.remove(QStringLiteral("HOME"));
        installation.unsetEnvironment = { QStringLiteral("HOME") };
        ky::test::TestProcess unit;
        QVERIFY(installation.startService(unit));
        stop(unit, SIGTERM);
        QCOMPARE(unit.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(data + book));
    }

    void secondInstanceFailsWhileTheFirstListens()
    {
        QVERIFY(ready());
        ky::test::TestProcess first;
        QVERIFY(installation.startService(first));
        // Taken once the first instance is up, so a difference after the second run can only come
        // from that run.
        const QByteArray tableBefore = installation.filterTable();
        QVERIFY(installation.runService({ "-e" }) != 0);
        // The second instance changed nothing on the machine either.
        QCOMPARE(installation.filterTable(), tableBefore);
        // A client still gets through, so the failed start did not take the socket away from the
        // first instance.
        const QList<QJsonObject> replies = installation.drive(installation.driverPath(), { "connect" });
        QVERIFY(!replies.isEmpty() && replies[0].value("ok").toBool());
        stop(first, SIGINT);
        QCOMPARE(first.exitCode(), 0);
    }

    void staleSocketIsReplacedAfterACrash()
    {
        QVERIFY(ready());
        ky::test::TestProcess crashed;
        QVERIFY(installation.startService(crashed));
        // SIGKILL cannot be caught, so the service has no chance to remove its socket file; the
        // next check makes sure the stale file is really there.
        stop(crashed, SIGKILL);
        QVERIFY(QFile::exists(installation.socketPath()));

        ky::test::TestProcess next;
        // A Unix socket cannot be bound to a path that already exists, so this start succeeds only
        // if the service clears the stale file first.
        QVERIFY(installation.startService(next));
        const QList<QJsonObject> replies = installation.drive(installation.driverPath(), { "connect", "deleteTun" });
        QCOMPARE(replies.size(), 2);
        QVERIFY(replies[1].value("ok").toBool());
        stop(next, SIGTERM);
        QCOMPARE(next.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceProcess)
#include "tst_serviceprocess.moc"
